#include "appui/anchor_logic.h"

#include <algorithm>

#include <wx/window.h>

// Which edge a stored coordinate is measured from follows the flags, not the
// sign of the value: a control flush with the right or bottom side stores an
// offset of 0, which is still an offset from that side.
CAnchorInfo CAnchorLogic::MakeAnchor(UINT nID, UINT nFlags, const wxRect& c, int w, int h)
{
    CAnchorInfo a;
    a.nID = nID;
    a.nFlags = nFlags;
    int right = c.x + c.width, bottom = c.y + c.height;
    a.left = (nFlags & ANCHOR_LEFT) ? c.x : c.x - w;
    a.top = (nFlags & ANCHOR_TOP) ? c.y : c.y - h;
    a.right = (nFlags & ANCHOR_RIGHT) ? right - w : right;
    a.bottom = (nFlags & ANCHOR_BOTTOM) ? bottom - h : bottom;
    return a;
}

CAnchorLogic::Placement CAnchorLogic::PlaceAnchor(const CAnchorInfo& a, int w, int h)
{
    int left = (a.nFlags & ANCHOR_LEFT) ? a.left : a.left + w;
    int top = (a.nFlags & ANCHOR_TOP) ? a.top : a.top + h;
    int right = (a.nFlags & ANCHOR_RIGHT) ? a.right + w : a.right;
    int bottom = (a.nFlags & ANCHOR_BOTTOM) ? a.bottom + h : a.bottom;
    Placement p;
    p.rect = wxRect(left, top, right - left, bottom - top);
    p.visible = right - left > 0 && bottom - top > 0 && right <= w && bottom <= h;
    return p;
}

wxWindow* CAnchorLogic::GetControlHandle(UINT nID) const
{
    if (!m_hDlg)
        return nullptr;
    for (wxWindow* child : m_hDlg->GetChildren())
        if (child->GetId() == int(nID))
            return child;
    return nullptr;
}

void CAnchorLogic::AddAnchor(UINT nID, UINT nFlags)
{
    wxWindow* ctl = GetControlHandle(nID);
    if (!ctl)
        return;
    wxSize client = m_hDlg->GetClientSize();
    m_anchors.push_back(MakeAnchor(nID, nFlags, ctl->GetRect(), client.x, client.y));
}

void CAnchorLogic::RepositionAnchors()
{
    if (!m_hDlg)
        return;
    wxSize client = m_hDlg->GetClientSize();
    for (const CAnchorInfo& a : m_anchors) {
        wxWindow* ctl = GetControlHandle(a.nID);
        if (!ctl)
            continue;
        Placement p = PlaceAnchor(a, client.x, client.y);
        ctl->Show(p.visible);
        // A hidden control keeps its place with no size; the toolkit takes no negative sizes.
        wxRect r = p.rect;
        r.width = std::max(0, r.width);
        r.height = std::max(0, r.height);
        ctl->SetSize(r);
        ctl->Refresh();
    }
}
