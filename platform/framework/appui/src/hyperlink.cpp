/*
 * Turns a static text into a link that changes colour under the pointer, opens its address on a
 * click and remembers that it was visited. SubclassDlgItem swaps in a suitable window, and
 * PreSubclassWindow then prepares fonts, size, cursor and mouse handlers. Mouse, timer and setter
 * code changes a few state flags, and ApplyLook turns these into font and colours. The first
 * motion over the control starts a timer, which polls until the pointer has left.
 */
#include "appui/hyperlink.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>
#include <wx/utils.h>

#include "framework/msgbox.h"
#include "win32/paths.h"

namespace {
constexpr int kOpened = 33;   // greater than 32: success
constexpr int kNoHandler = 31; // no application for the address
} // namespace

CHyperLink::CHyperLink() : m_crBackground(RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))) {}

CHyperLink::~CHyperLink() { KillTimer(m_nTimerID); }

bool CHyperLink::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    wxWindow* old = pParent ? pParent->GetDlgItem(int(nID)) : nullptr;
    if (!old)
        return false;
    // A static text is replaced by the generic version that wxWidgets draws itself. Pointers to
    // the old window obtained before this call are dangling afterwards.
    if (dynamic_cast<wxStaticText*>(old)) {
        wxWindow* parent = old->GetParent();
        // Of the old style only alignment and the no-resize flag are kept; PositionWindow reads
        // the alignment later.
        auto* link = new wxGenericStaticText(parent, old->GetId(), old->GetLabel(), old->GetPosition(), old->GetSize(),
                                             old->GetWindowStyle() & (wxALIGN_MASK | wxST_NO_AUTORESIZE));
        // Tab position, font and visibility are read from the old window, so this must come before
        // its Destroy.
        link->MoveAfterInTabOrder(old);
        link->SetFont(old->GetFont());
        link->Show(old->IsShown());
        old->Destroy();
        old = link;
    }
    return SubclassWindow(old);
}

void CHyperLink::PreSubclassWindow()
{
    // Address and label stand in for each other: an empty address takes the label, and an empty
    // label shows the address.
    if (m_strURL.empty())
        m_strURL = m_hWnd->GetLabel();
    else if (m_hWnd->GetLabel().empty())
        m_hWnd->SetLabel(m_strURL);
    wxFont font = m_hWnd->GetFont();
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_StdFont = font;
    m_UnderlineFont = font;
    m_UnderlineFont.SetUnderlined(true);
    // Comes after the fonts are set, because the size is measured with the underlined one.
    PositionWindow();
    m_hWnd->SetCursor(wxCursor(wxCURSOR_HAND));
    m_hWnd->SetToolTip(m_strURL);
    SetUnderline(-1);
    ApplyLook();
    // Events: the pointer and clicks of the control itself.
    wxWindow* w = m_hWnd;
    w->Bind(wxEVT_MOTION, [this, w](wxMouseEvent& e) {
        e.Skip();
        // The binding belongs to the window and may outlast its link with this object; the
        // comparison ignores events once the window is no longer attached here.
        if (FromHandlePermanent(w) == this)
            OnMouseMove();
    });
    w->Bind(wxEVT_LEFT_UP, [this, w](wxMouseEvent& e) {
        e.Skip();
        if (FromHandlePermanent(w) == this)
            OnClicked();
    });
}

void CHyperLink::ApplyLook()
{
    if (!m_hWnd)
        return;
    m_hWnd->SetFont(m_bUnderlinedNow ? m_UnderlineFont : m_StdFont);
    m_hWnd->SetForegroundColour(ColourFromRef(GetTextColour()));
    m_hWnd->SetBackgroundColour(ColourFromRef(m_crBackground));
    m_hWnd->Refresh();
}

// Hover wins over visited, and visited over the plain link colour.
COLORREF CHyperLink::GetTextColour() const { return m_bOverControl ? m_crHover : m_bVisited ? m_crVisited : m_crLink; }
bool CHyperLink::IsUnderlined() const { return m_bUnderlinedNow; }

void CHyperLink::SetURL(const CString& url)
{
    m_strURL = url;
    if (m_hWnd) {
        PositionWindow();
        m_hWnd->SetToolTip(url);
    }
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover, COLORREF background)
{
    m_crLink = link;
    m_crVisited = visited;
    m_crHover = hover;
    m_crBackground = background;
    ApplyLook();
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    ApplyLook();
}

void CHyperLink::SetUnderline(int mode)
{
    // Changing the mode drops the current underline; in mode -1 the next entry of the pointer
    // brings it back.
    if (mode != m_nUnderline && m_hWnd) {
        m_bUnderlinedNow = false;
        ApplyLook();
    }
    m_nUnderline = mode;
}

// Results follow the ShellExecute convention, where values above 32 mean success. ShellOpen
// reports only yes or no, so each failure becomes 31 and gets the text about a missing
// application.
int CHyperLink::GotoURL(const CString& url) { return ShellOpen(url.utf8_string()) ? kOpened : kNoHandler; }

CString CHyperLink::ErrorText(int code)
{
    switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return wxString::Format("Unknown Error (%d) occurred.", code);
    }
}

void CHyperLink::ReportError(int code)
{
    AfxMessageBox("Unable to open hyperlink:\n\n" + ErrorText(code), MB_ICONEXCLAMATION);
}

void CHyperLink::PositionWindow()
{
    if (!m_hWnd || !m_bAdjustToFit)
        return;
    wxRect rect = m_hWnd->GetRect();
    wxSize client = m_hWnd->GetClientSize();
    // The difference between outer and client size is the border, which is added back to the
    // measured text.
    int borderX = rect.width - client.x, borderY = rect.height - client.y;
    wxClientDC dc(m_hWnd);
    dc.SetFont(m_UnderlineFont.IsOk() ? m_UnderlineFont : m_hWnd->GetFont());
    wxSize text = dc.GetMultiLineTextExtent(m_hWnd->GetLabel());
    int height = text.y + borderY;
    rect.height = height;
    int width = text.x + borderX;
    long style = m_hWnd->GetWindowStyle();
    if (style & wxALIGN_CENTRE_HORIZONTAL) {
        // The text keeps its centre: a window 100 wide shrinking to 60 moves right by 20. Right
        // alignment moves it by the full 40, so the right edge stays put.
        int diff = rect.width - width;
        rect.x += diff / 2;
    } else if (style & wxALIGN_RIGHT) {
        rect.x = rect.x + rect.width - width;
    }
    // The new width may be stored only now, since both alignment cases need the old one.
    rect.width = width;
    m_hWnd->SetSize(rect);
}

void CHyperLink::OnMouseMove()
{
    // Motion events keep coming while the pointer is inside; only the first one changes the look
    // and starts the timer.
    if (m_bOverControl)
        return;
    m_bOverControl = true;
    if (m_nUnderline == -1)
        m_bUnderlinedNow = true;
    ApplyLook();
    SetTimer(m_nTimerID, 100);
}

wxPoint CHyperLink::GetPointerPosition() const { return wxGetMousePosition(); }

void CHyperLink::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != m_nTimerID || !m_hWnd)
        return;
    // Both sides are in screen coordinates. Leaving is noticed by this poll, so the hover look can
    // last up to about one timer interval too long.
    if (!m_hWnd->GetScreenRect().Contains(GetPointerPosition())) {
        m_bOverControl = false;
        KillTimer(m_nTimerID);
        if (m_nUnderline != 1)
            m_bUnderlinedNow = false;
        ApplyLook();
    }
}

void CHyperLink::OnClicked()
{
    // Clearing the hover flag lets the visited colour show at once, though the pointer is still
    // over the link. The timer runs on until it finds the pointer outside.
    m_bOverControl = false;
    int result = GotoURL(m_strURL);
    if (result > 32) {
        SetVisited(true);
    } else {
        wxBell();
        ReportError(result);
        // SetVisited refreshes the look on success; here it has to be done explicitly because the
        // hover flag has changed.
        ApplyLook();
    }
}

BOOL CHyperLink::DestroyWindow()
{
    // The timer is stopped while the window still exists.
    KillTimer(m_nTimerID);
    return CWnd::DestroyWindow();
}
