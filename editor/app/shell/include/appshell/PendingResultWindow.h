#pragma once
// A result window made while its analysis still runs (see
// CSonavelleApp::PrepareResultWindow): its document, frame and view exist,
// the frame hidden and without a tab, so that when the result arrives only
// the view's data, the tab and the paint remain. Destroying it unshown
// closes the frame, and its document with it: a failed or cancelled
// analysis shows no window. User-interface thread only.
#include <functional>

#include <wx/weakref.h>
#include <wx/window.h>

#include "framework/docview.h"
#include "framework/frames.h"

class CPendingResultWindow {
public:
    // doc is not yet one of tmpl's documents; frame was made with its tab
    // deferred, on doc.
    CPendingResultWindow(CDocTemplate* tmpl, CDocument* doc, CMDIChildWnd* frame, const wxString& title);
    ~CPendingResultWindow();
    CPendingResultWindow(const CPendingResultWindow&) = delete;
    CPendingResultWindow& operator=(const CPendingResultWindow&) = delete;

    // Offers each view of the window to fill, which answers true once it
    // has handed that view its result; the window then joins the template's
    // documents, gets its tab (titled like the source) and becomes the
    // active one. False, the window closed, when no view took the result or
    // the window is gone (its main frame closed). Once only.
    bool Show(const std::function<bool(CView&)>& fill);

private:
    // The frame, when its window still exists.
    CMDIChildWnd* Frame() const;

    CDocTemplate* m_pTemplate;
    CDocument* m_pDoc;
    CMDIChildWnd* m_pFrame;
    wxWeakRef<wxWindow> m_window;
    wxString m_strTitle;
    bool m_bDone = false;
};
