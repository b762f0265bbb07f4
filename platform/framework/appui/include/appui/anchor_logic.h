#pragma once
// CAnchorLogic keeps a resizable dialog's controls attached to its edges.
//
// Each anchored control remembers, per edge, either its distance from the
// client area's left/top side or its offset from the right/bottom side, as
// its flags choose:
//   ANCHOR_LEFT   (1) left edge keeps its distance from the left side, else from the right
//   ANCHOR_TOP    (2) top edge keeps its distance from the top side, else from the bottom
//   ANCHOR_RIGHT  (4) right edge keeps its distance from the right side, else from the left
//   ANCHOR_BOTTOM (8) bottom edge keeps its distance from the bottom side, else from the top
// 15 stretches both ways, 12 sticks to the bottom right corner. A control whose
// width or height would not be positive, or that would reach past the client
// area, is hidden until the dialog is large enough again.
#include <vector>

#include <wx/gdicmn.h>

#include "win32/types.h"

class wxWindow;

inline constexpr UINT ANCHOR_LEFT = 1;
inline constexpr UINT ANCHOR_TOP = 2;
inline constexpr UINT ANCHOR_RIGHT = 4;
inline constexpr UINT ANCHOR_BOTTOM = 8;

struct CAnchorInfo {
    UINT nID = 0;
    UINT nFlags = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // per edge: distance or offset (see above)
};

class CAnchorLogic {
public:
    int m_cxInitial = 0;
    int m_cyInitial = 0;
    std::vector<CAnchorInfo> m_anchors;
    wxWindow* m_hDlg = nullptr;

    void SetWindow(wxWindow* hDlg) { m_hDlg = hDlg; }
    // Records the control's current rectangle; nothing without the dialog
    // window or without the control.
    void AddAnchor(UINT nID, UINT nFlags);
    // Moves (and shows or hides) every recorded control for the current client size.
    void RepositionAnchors();
    // The dialog's child with that id, or null.
    wxWindow* GetControlHandle(UINT nID) const;

    // The geometry on its own (no windows): what AddAnchor records for a control
    // rectangle in a client area of w x h, and where it goes in one of w x h.
    static CAnchorInfo MakeAnchor(UINT nID, UINT nFlags, const wxRect& control, int w, int h);
    struct Placement {
        wxRect rect;
        bool visible = false;
    };
    static Placement PlaceAnchor(const CAnchorInfo& info, int w, int h);
};
