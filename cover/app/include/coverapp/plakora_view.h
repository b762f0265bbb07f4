#pragma once
// The window that shows one canvas of the cover and forwards mouse and keys
// to the editing logic. It paints through one off-screen image no larger
// than its client area.
#include <wx/scrolwin.h>

#include "coveredit/cover_editor.h"

class CPlakoraView : public wxScrolledCanvas {
public:
    CPlakoraView(wxWindow* parent, CPlakoraDoc& doc);

    CCoverEditor& Editor() { return m_editor; }
    // After a document change: canvas fallback, scroll sizes, repaint.
    void OnUpdate();
    void UpdateScrollSizes();
    // The client area as the window shows it right now (for checks).
    wxImage RenderClient();

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void SyncScroll();
    void UpdateCursor(CoverPoint p);

    CCoverEditor m_editor;
};
