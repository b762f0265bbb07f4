/*
 * Holds the view options in members between the stored profile and the page's controls. The
 * constructor loads them, the data exchange moves them to and from the controls and checks the
 * grid line range, and OnOK writes them back. After the write, two process-wide hooks let the
 * application follow: one when the skin setting changed, one whenever it is set. Either hook may
 * be empty, so each is tested before its call.
 */
#include "options/ViewPage.h"

#include <utility>

#include "framework/ddx.h"
#include "win32/profile.h"

namespace {

CViewPage::SkinSwitcher& Switcher()
{
    // Built on first use, so a hook can be set during static initialisation in another source
    // file.
    static CViewPage::SkinSwitcher switcher;
    return switcher;
}

CViewPage::DocumentNotifier& Notifier()
{
    static CViewPage::DocumentNotifier notifier;
    return notifier;
}

int ProfileCheck(const char* entry, int defaultValue) { return GetProfileInt("General", entry, defaultValue) != 0 ? 1 : 0; }

} // namespace

CViewPage::SkinSwitcher CViewPage::SetSkinSwitcher(SkinSwitcher switcher)
{
    // The previous hook is returned, so a caller can put it back later.
    return std::exchange(Switcher(), std::move(switcher));
}

CViewPage::DocumentNotifier CViewPage::SetDocumentNotifier(DocumentNotifier notifier)
{
    return std::exchange(Notifier(), std::move(notifier));
}

CViewPage::CViewPage()
    : CPropertyPage(IDD),
      m_bDBVerticalAxis(ProfileCheck("DBVerticalAxis", 1)),
      m_bUseSkin(ProfileCheck("UseSkin", 1)),
      m_bShowSelectionGrid(ProfileCheck("ShowSelectionGrid", 0)),
      m_nGridLineCount(UINT(GetProfileInt("General", "GridLineCount", 4)))
{
    for (int id : {IDC_DB_VERTICAL_AXIS, IDC_SHOW_SELECTION_GRID, IDC_USE_SKIN})
        AddNotify(UINT(id), BN_CLICKED, [this] { SetModified(TRUE); });
    AddNotify(IDC_GRID_LINE_COUNT, EN_CHANGE, [this] {
        if (!m_bLoading)
            SetModified(TRUE);
    });
}

void CViewPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, IDC_DB_VERTICAL_AXIS, m_bDBVerticalAxis);
    DDX_Check(pDX, IDC_USE_SKIN, m_bUseSkin);
    DDX_Check(pDX, IDC_SHOW_SELECTION_GRID, m_bShowSelectionGrid);
    DDX_Text(pDX, IDC_GRID_LINE_COUNT, m_nGridLineCount);
    DDV_MinMaxUInt(pDX, m_nGridLineCount, kMinGridLines, kMaxGridLines);
}

BOOL CViewPage::OnInitDialog()
{
    // Filling the edit is no change of the user's.
    m_bLoading = true;
    const BOOL result = CPropertyPage::OnInitDialog();
    m_bLoading = false;
    return result;
}

BOOL CViewPage::OnApply()
{
    // Without a window there are no controls to read, and the members keep what the constructor
    // loaded.
    if (m_hWnd && !UpdateData(TRUE))
        return FALSE;
    return CPropertyPage::OnApply();
}

void CViewPage::OnOK()
{
    // Must be read before the new value is written below; read afterwards, it would match the
    // member and the skin switch would not run.
    const bool wasSkinned = GetProfileInt("General", "UseSkin", 1) != 0;
    if (m_hWnd && !UpdateData(TRUE))
        return;
    WriteProfileInt("General", "DBVerticalAxis", m_bDBVerticalAxis);
    WriteProfileInt("General", "UseSkin", m_bUseSkin);
    WriteProfileInt("General", "ShowSelectionGrid", m_bShowSelectionGrid);
    WriteProfileInt("General", "GridLineCount", int(m_nGridLineCount));
    if ((m_bUseSkin != 0) != wasSkinned && Switcher())
        Switcher()(m_bUseSkin != 0);
    if (Notifier())
        Notifier()();
    CPropertyPage::OnOK();
}
