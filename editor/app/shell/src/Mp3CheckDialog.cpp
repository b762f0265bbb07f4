/*
 * Decides whether to ask the user about the MP3 codec and carries out the answer. ShouldShow is
 * the test to make beforehand: it gives up on a stored "don't show" flag or a registered codec,
 * and otherwise leaves the answer to the probe. OnOK registers the codec if that was chosen and
 * stores the flag.
 */
#include "appshell/Mp3CheckDialog.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include <wx/artprov.h>
#include <wx/statbmp.h>

#include "appshell/SonavelleApp.h"
#include "common/Registry.h"
#include "framework/ddx.h"
#include "win32/profile.h"

namespace {

// Empty until SetCodecProbe is called, and with an empty probe ShouldShow returns false.
CMp3CheckDialog::CodecProbe& Probe()
{
    static CMp3CheckDialog::CodecProbe probe;
    return probe;
}

} // namespace

// Hands back the previous probe, so that a caller can restore it later.
CMp3CheckDialog::CodecProbe CMp3CheckDialog::SetCodecProbe(CodecProbe probe)
{
    return std::exchange(Probe(), std::move(probe));
}

CMp3CheckDialog::CMp3CheckDialog(CWnd* pParent)
    : CBaseDialog(IDD, pParent), m_bDontShow(int(GetProfileInt("Warnings", "Mp3Association", 0)))
{
}

bool CMp3CheckDialog::ShouldShow()
{
    if (GetProfileInt("Warnings", "Mp3Association", 0) == 1)
        return false;
    CRegistry drivers;
    std::string driver;
    if (drivers.Open(HKEY_LOCAL_MACHINE, kDrivers32Key, TRUE) == ERROR_SUCCESS)
        driver = drivers.ReadString(kDriverValue, "");
    // Lower case makes the search below independent of how the registry value is written.
    std::transform(driver.begin(), driver.end(), driver.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (driver.find(kCodecFile) != std::string::npos)
        return false;
    return Probe() ? Probe()() : false;
}

BOOL CMp3CheckDialog::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // The picture beside the text: the desktop's warning sign.
    if (m_hWnd) {
        const wxPoint at = m_hWnd->ConvertDialogToPixels(wxPoint(8, 8));
        new wxStaticBitmap(m_hWnd, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MESSAGE_BOX), at);
    }
    return result;
}

void CMp3CheckDialog::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_ASSOCIATE, m_nChoice);
    DDX_Check(pDX, IDC_DONT_SHOW, m_bDontShow);
}

void CMp3CheckDialog::OnOK()
{
    // Has to come first: it copies the controls into m_nChoice and m_bDontShow.
    UpdateData(TRUE);
    if (m_nChoice == 0) {
        CRegistry drivers;
        bool saved = drivers.Open(HKEY_LOCAL_MACHINE, kDrivers32Key, FALSE) == ERROR_SUCCESS;
        if (saved) {
            drivers.WriteString(kDriverValue, kCodecFile);
            // Reading the value back shows whether the write took effect.
            saved = drivers.ReadString(kDriverValue, "") == kCodecFile;
        }
        if (!saved)
            AppMessageBox(IDS_NO_ADMIN_RIGHTS);
    }
    // Stored with either choice, also after a registration that failed.
    WriteProfileInt("Warnings", "Mp3Association", m_bDontShow);
    EndDialog(IDOK);
}
