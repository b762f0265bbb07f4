#pragma once
// The settings dialog of the engine's virtual inputs (the test tone's
// frequency and the file played in a loop), installed for the device
// settings' Settings button (EngineDevicesSetVirtualInputDialog).
#include "appui/base_dialog.h"
#include "win32/types.h"

class CVirtualInputDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 48320;
    enum : int { IDC_FREQUENCY = 1001, IDC_FILE = 1002, IDC_BROWSE = 1003 };
    // settingsKey: the HKEY_CURRENT_USER key holding "ToneFrequency" and "File".
    CVirtualInputDlg(const char* settingsKey, wxWindow* pParent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnBrowse();

    int m_nFrequency = 1000;
    wxString m_strFile;

private:
    std::string m_strKey;
};

// The function EngineDevicesSetVirtualInputDialog takes.
HRESULT ShowVirtualInputSettings(const char* settingsKey, void* ownerWindow);
