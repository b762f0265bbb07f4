/*
 * Hosts the record page in a dialog of its own instead of in the wizard. OnInitDialog creates the
 * page over the panel and calls its OnShow, which starts capturing; OnDestroy makes the matching
 * OnHide call.
 */
#include "record/RecordDlg.h"

#include <wx/button.h>

#include "controls/buttons.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

namespace {
constexpr UINT IDS_CONSOLE = 37013;
// The page sits this far inside the panel, below the panel's caption.
constexpr int kPanelInset = 4;
constexpr int kCaptionHeight = 20;
} // namespace

CRecordDlg::CRecordDlg(CAudioDoc* pDoc, wxWindow* pParent) : CBaseDialog(IDD, pParent), m_page(pDoc, this) {}

void CRecordDlg::DoDataExchange(CDataExchange* pDX)
{
    CBaseDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PANEL, m_wndPanel);
}

BOOL CRecordDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_hWnd->SetBackgroundColour(ColourFromRef(kBackColour));
    if (auto panel = m_wndPanel.GetControl<IPanelCtrl>())
        panel->SetCaption(CComBSTR(LoadResStringApp(IDS_CONSOLE)));

    wxRect area = m_wndPanel.m_hWnd ? m_wndPanel.m_hWnd->GetRect() : wxRect(0, 0, 0, 0);
    area.Deflate(kPanelInset);
    if (m_page.CreatePage(m_hWnd)) {
        // A panel at (10, 10) puts the page at (14, 34): the inset on both axes, then the caption
        // height.
        m_page.m_hWnd->Move(area.x, area.y + kCaptionHeight);
        // Above the panel, which is drawn behind it.
        m_page.m_hWnd->Raise();
        m_page.m_hWnd->Show();
        m_page.OnShow();
        m_bPageShown = true;
    }
    UpdateButtons();
    return TRUE;
}

void CRecordDlg::OnDestroy()
{
    // OnHide joins the capture thread and saves the settings, so it has to run before the base
    // class tears the windows down.
    if (m_bPageShown) {
        m_page.OnHide();
        m_bPageShown = false;
    }
    CBaseDialog::OnDestroy();
}

void CRecordDlg::UpdateButtons()
{
    bool previous = false, next = false;
    m_page.GetButtonStates(previous, next);
    // The page's Next state decides whether OK can be pressed.
    if (wxWindow* keep = GetDlgItem(IDOK))
        keep->Enable(next);
}
