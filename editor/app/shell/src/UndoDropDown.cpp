/*
 * Drops a list of undo or redo steps from a tool bar button and lets the user pick how many to run
 * at once. Install hooks the button's arrow, and OpenPopup then builds a CUndoMenu holding a
 * CUndoBar, which holds the CUndoListBox, and has the installed callback fill it before it shows.
 * Moving the pointer selects the rows from the top down to it and updates the count in the label.
 * Releasing the button sends that count back through the bar, which closes the popup and calls the
 * button's m_onChoose.
 */
#include "appshell/UndoDropDown.h"

#include <algorithm>

#include <wx/aui/auibar.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "framework/command_ids.h"
#include "framework/msgbox.h"

namespace {

constexpr UINT IDS_UNDO_ACTIONS = 268; // "Undo %d Actions"
constexpr UINT IDS_REDO_ACTIONS = 269; // "Redo %d Actions"
constexpr UINT IDS_UNDO_ONE_ACTION = 48470; // "Undo 1 Action"
constexpr UINT IDS_REDO_ONE_ACTION = 48471; // "Redo 1 Action"

// Red sits in the lowest byte: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
wxColour FromColorRef(DWORD c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

// ---- list ----------------------------------------------------------------

CUndoListBox::CUndoListBox(CUndoBar* bar, wxWindow* parent)
    : wxVListBox(parent, 1, wxDefaultPosition, wxDefaultSize, kStyle | wxVSCROLL), m_pBar(bar)
{
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        PointAt(VirtualHitTest(e.GetPosition().y));
    });
    // A press must not change the selection the pointer made.
    Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) {});
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { ClickAt(VirtualHitTest(e.GetPosition().y)); });
}

void CUndoListBox::SetNames(const std::vector<wxString>& names)
{
    m_names = names;
    // The old selection goes before the item count changes, so no selected row carries over to the
    // new names.
    DeselectAll();
    SetItemCount(m_names.size());
    Refresh();
}

// Steps can only be taken in order from the newest, so row i stands for all rows up to it: i = 2
// selects rows 0, 1 and 2 and labels the bar with 3. Outside the rows the last selection stays.
// Select needs a multiple-selection list, which kStyle has to provide.
void CUndoListBox::PointAt(int i)
{
    const int n = int(m_names.size());
    if (i < 0 || i >= n)
        return;
    for (int k = 0; k < n; ++k)
        Select(size_t(k), k <= i);
    if (m_pBar)
        m_pBar->SetLabelCount(i + 1);
    Refresh();
    Update();
}

void CUndoListBox::ClickAt(int i)
{
    if (i < 0 || i >= int(m_names.size()) || !m_pBar)
        return;
    // The count comes from the selection, not from i, so it matches what is highlighted. With
    // nothing selected yet it is 0, which closes the popup without running anything.
    m_pBar->OnChoose(GetSelectedCount());
}

void CUndoListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (n >= m_names.size())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    dc.DrawText(m_names[n], rect.x + 3, rect.y + 1);
}

// OnDrawItem starts the text one pixel down, which leaves two pixels below it.
wxCoord CUndoListBox::OnMeasureItem(size_t) const { return GetCharHeight() + 3; }

// ---- bar -------------------------------------------------------------------

CUndoBar::CUndoBar(CUndoButton* button, wxWindow* parent)
    : wxWindow(parent, 1, wxDefaultPosition, wxSize(kWidth, kHeight)), m_pButton(button)
{
    // The paint handler covers the whole client area, so the system need not erase it first, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth, kHeight));
    // LayoutBar depends on this height, so it is set before the first layout.
    m_nLabelHeight = GetCharHeight() + 2;
    m_pList = new CUndoListBox(this, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutBar();
    });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.SetBrush(wxBrush(FromColorRef(kBackColour)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(GetClientRect());
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
        dc.DrawLabel(m_strLabel, m_rcLabel.Deflate(1), wxALIGN_CENTER);
    });
    LayoutBar();
}

void CUndoBar::LayoutBar()
{
    const wxRect client(wxPoint(0, 0), GetClientSize());
    // GetBottom is the last row inside the rectangle, hence the + 1. With a client height of 100
    // and a label height of 18 the label starts at 82 and the list takes the 82 rows above.
    m_rcLabel = wxRect(client.x, client.GetBottom() + 1 - m_nLabelHeight, client.width, m_nLabelHeight);
    if (m_pList)
        m_pList->SetSize(client.x, client.y, client.width, std::max(0, client.height - m_nLabelHeight));
}

void CUndoBar::SetLabelCount(int count)
{
    const bool redo = m_pButton && m_pButton->IsRedo();
    if (count == 1)
        m_strLabel = LoadFrameworkString(redo ? IDS_REDO_ONE_ACTION : IDS_UNDO_ONE_ACTION);
    else
        m_strLabel = wxString::Format(LoadFrameworkString(redo ? IDS_REDO_ACTIONS : IDS_UNDO_ACTIONS), count);
    RefreshRect(m_rcLabel);
    // Paints at once, so the number keeps up with the pointer.
    Update();
}

void CUndoBar::FillList()
{
    if (m_pList && m_pButton)
        m_pList->SetNames(m_pButton->GetNames());
}

void CUndoBar::OnChoose(int count)
{
    // Everything needed later is copied to locals before the popup closes. If the command runs its
    // own event loop, the pending destruction can take this bar with it, so no member may be used
    // after the call.
    CUndoButton* button = m_pButton;
    std::function<void(int)> choose = button ? button->m_onChoose : nullptr;
    // The popup goes first; the command then runs at once in the document
    // that was listed, with the count chosen.
    if (auto* menu = dynamic_cast<CUndoMenu*>(GetParent()))
        menu->Close();
    if (choose && count > 0)
        choose(count);
}

// ---- popup -----------------------------------------------------------------

CUndoMenu::CUndoMenu(CUndoButton* button, wxWindow* parent)
    : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), m_pBar(new CUndoBar(button, this))
{
    SetClientSize(m_pBar->GetSize());
}

void CUndoMenu::Close()
{
    // Dismiss called from code only hides the popup and does not notify, so OnDismiss is called
    // here to get it destroyed.
    Dismiss();
    OnDismiss();
}

void CUndoMenu::OnDismiss()
{
    // The popup is destroyed once the event that closed it is over.
    wxWindowRef self(this);
    // The weak reference turns null if the window is deleted first, and the queued call then does
    // nothing.
    CallAfter([self] {
        if (self)
            self->Destroy();
    });
}

// ---- button ----------------------------------------------------------------

CUndoButton::CUndoButton(UINT nID, bool bRedo) : m_nID(nID), m_bRedo(bRedo) {}

void CUndoButton::Install(wxAuiToolBar* bar, std::function<void(CUndoMenu*)> fill)
{
    m_fill = std::move(fill);
    if (!bar)
        return;
    const int id = CommandToWxId(m_nID);
    if (!bar->FindTool(id))
        return;
    // Set on every call, since a rebuilt bar has new tools without the drop-down flag.
    bar->SetToolDropDown(id, true);
    if (m_pInstalledOn == bar)
        return; // a rebuilt bar keeps its handler
    m_pInstalledOn = bar;
    // The handler captures this button object, which must therefore outlive the bar.
    bar->Bind(
        wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
        [this, bar, id](wxAuiToolBarEvent& e) {
            // A press on the main part of the tool raises the same event; skipping it lets the bar
            // carry on with the plain click.
            if (!e.IsDropDownClicked()) {
                e.Skip();
                return;
            }
            const wxRect r = bar->GetToolRect(id);
            OpenPopup(bar, bar->ClientToScreen(r.GetBottomLeft()));
        },
        id);
}

CUndoMenu* CUndoButton::OpenPopup(wxWindow* parent, const wxPoint& at)
{
    if (m_pOpen)
        m_pOpen->Destroy();
    auto* menu = new CUndoMenu(this, parent);
    // Recorded before the callback runs, so GetOpenPopup already finds the new popup from inside
    // it.
    m_pOpen = menu;
    if (m_fill)
        m_fill(menu);
    menu->Position(at, wxSize(0, 0));
    menu->Popup();
    return menu;
}

CUndoMenu* CUndoButton::GetOpenPopup() const { return dynamic_cast<CUndoMenu*>(m_pOpen.get()); }
