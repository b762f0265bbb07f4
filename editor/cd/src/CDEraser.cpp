/*
 * Erases a rewritable disc on a worker thread while the dialog stays responsive. OnOK opens the
 * chosen drive, waits for a medium through the small wait dialog, then starts the thread; OnTimer
 * polls progress, joins the thread and closes the dialog. The thread and the timer share the
 * device, m_bDone and m_bResult, so the device must stay open until the join.
 */
#include "cdproject/CDEraser.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>

#include <algorithm>
#include <cmath>

#include "cdproject/CDDrives.h"
#include "framework/msgbox.h"

namespace {
constexpr UINT IDS_INSERT_RW = 587;
constexpr UINT IDS_ERASE_FAILED = 36603;
} // namespace

CWaitForMediumDlg::CWaitForMediumDlg(sv::cd::IEngine* engine, int nDevice, const wxString& text, Wait wait,
                                     CWnd* pParent)
    : CDialog(IDD, pParent), m_pEngine(engine), m_nDevice(nDevice), m_strText(text), m_wait(wait)
{
}

BOOL CWaitForMediumDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strText.empty())
        SetDlgItemText(IDC_TEXT, m_strText);
    SetTimer(kTimer, 100);
    return TRUE;
}

bool CWaitForMediumDlg::IsSatisfied()
{
    // A drive that cannot be opened counts as not ready yet, so the dialog keeps waiting. The
    // device is opened anew on each tick and released on return.
    auto device = m_pEngine ? m_pEngine->OpenDevice(m_nDevice) : nullptr;
    if (!device)
        return false;
    return m_wait == Wait::Writable ? device->GetFreeBlocks() != 0 : device->IsMediumReady();
}

void CWaitForMediumDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer || !IsSatisfied())
        return;
    // Stopped first so that no further tick ends the dialog a second time.
    KillTimer(kTimer);
    EndDialog(IDOK);
}

CCDEraserDlg::CCDEraserDlg(CWnd* pParent) : CBaseDialog(IDD, pParent), m_pEngine(CreateCDEngine()) {}

CCDEraserDlg::~CCDEraserDlg()
{
    // The thread uses the device through a raw pointer, so it is joined before the device is
    // released, and the device goes before the engine shuts down.
    if (m_thread.joinable())
        m_thread.join();
    m_pDevice.reset();
    m_pEngine->Shutdown();
}

BOOL CCDEraserDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES))) {
        for (const CDDriveItem& item : ListCDDrives(*m_pEngine, true))
            drives->Append(wxString::FromUTF8(item.name), reinterpret_cast<void*>(intptr_t(item.index)));
        if (drives->GetCount() > 0) {
            drives->SetSelection(0);
            m_nDevice = int(reinterpret_cast<intptr_t>(drives->GetClientData(0)));
        }
    }
    AddNotify(IDC_DRIVES, CBN_SELCHANGE, [this] {
        auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES));
        if (drives && drives->GetSelection() >= 0)
            m_nDevice = int(reinterpret_cast<intptr_t>(drives->GetClientData(unsigned(drives->GetSelection()))));
    });
    if (auto* quick = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_QUICK)))
        quick->SetValue(true);
    return TRUE;
}

void CCDEraserDlg::OnOK()
{
    // The thread stays joinable from its start until OnTimer joins it, so this refuses a second OK
    // during an erase.
    if (m_thread.joinable())
        return;
    auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES));
    if (!drives || drives->GetCount() == 0) {
        AfxMessageBox(NoCDWriterText(), MB_OK | MB_ICONERROR);
        return;
    }
    m_pDevice = m_pEngine->OpenDevice(m_nDevice);
    if (!m_pDevice) {
        AfxMessageBox(CannotOpenDriveText(*m_pEngine), MB_OK | MB_ICONERROR);
        return;
    }
    while (!m_pDevice->IsMediumReady()) {
        // The wait dialog opens the same drive itself, so this handle is let go first and taken
        // again afterwards; the loop then tests the medium afresh.
        m_pDevice.reset();
        CWaitForMediumDlg wait(m_pEngine.get(), m_nDevice, LoadFrameworkString(IDS_INSERT_RW),
                               CWaitForMediumDlg::Wait::Medium, this);
        if (wait.DoModal() != IDOK)
            return;
        m_pDevice = m_pEngine->OpenDevice(m_nDevice);
        if (!m_pDevice) {
            AfxMessageBox(CannotOpenDriveText(*m_pEngine), MB_OK | MB_ICONERROR);
            return;
        }
    }
    m_bDone = false;
    if (auto* quick = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_QUICK)))
        m_bQuick = quick->GetValue();
    for (int id : {int(IDOK), int(IDCANCEL)})
        if (wxWindow* w = GetDlgItem(id))
            w->Enable(false);
    SetTimer(kTimer, 50);
    sv::cd::ICDDevice* device = m_pDevice.get();
    const bool quick = m_bQuick;
    m_thread = std::thread([this, device, quick] {
        // The result is stored before m_bDone is set, because OnTimer reads it after seeing that
        // flag.
        m_bResult = device->Erase(quick);
        m_bDone = true;
    });
}

void CCDEraserDlg::OnCancel()
{
    if (m_thread.joinable())
        return; // an erase cannot be stopped
    EndDialog(IDCANCEL);
}

void CCDEraserDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer || !m_pDevice)
        return;
    if (auto* gauge = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
        gauge->SetValue(int(std::lround(std::clamp(m_pDevice->GetProgress(), 0.0, 100.0))));
    if (!m_bDone)
        return;
    // The message box below runs its own message loop; with the timer still going, another tick
    // could enter this method and join again.
    KillTimer(kTimer);
    m_thread.join();
    if (!m_bResult)
        AfxMessageBox(wxString::Format(LoadFrameworkString(IDS_ERASE_FAILED),
                                       wxString::FromUTF8(m_pDevice->GetLastErrorText())),
                      MB_OK | MB_ICONERROR);
    EndDialog(IDOK);
}
