/*
 * Lets the user choose a recording and a playback device and stores each as a driver class id and
 * a device index in its own profile section. FillDevices creates the drivers named in the registry
 * and adds one combo item per device; the item's client data is an index into m_devices, which
 * both lists share. A selection runs DeviceChanged, which creates the device again to learn
 * whether it has settings to show. The choice is written to the profile in OnOK alone, and
 * GetAudioDeviceSettings reads it back.
 */
#include "options/DeviceDlg.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "appservices/product.h"
#include "com/com.h"
#include "common/Registry.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "enginedevices/stand_in.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"
#include "win32/profile.h"

namespace {

constexpr int IDC_NO_HARDWARE_NOTE = 1226;
constexpr UINT IDS_NO_HARDWARE_NOTE = 48476;

// Null when the control is missing or is not a combo box; the callers test for it.
wxComboBox* Combo(const CWnd& dlg, int id) { return dynamic_cast<wxComboBox*>(dlg.GetDlgItem(id)); }

// Reading and writing share these names, so changing one would lose sight of choices already
// stored.
const char* Section(bool bRecording) { return bRecording ? "Recording Device" : "Playback Device"; }

} // namespace

// Starts from the default driver and replaces it only by a stored class id of exactly 16 bytes,
// the size of a GUID. A missing index reads as 0, the driver's first device.
void GetAudioDeviceSettings(CLSID& driver, BOOL bRecording, int& deviceIndex)
{
    const char* section = Section(bRecording != FALSE);
    driver = bRecording ? CLSID_DefaultInputDriver : CLSID_DefaultOutputDriver;
    std::vector<BYTE> data;
    if (GetProfileBinary(section, "DriverCLSID", data) && data.size() == 16)
        driver = GuidFromBytes(data.data());
    deviceIndex = int(GetProfileInt(section, "DeviceIndex", 0));
}

CDeviceDlg::CDeviceDlg(CWnd* pParent) : CBaseDialog(IDD, pParent)
{
    AddNotify(IDC_RECORDING, CBN_SELCHANGE, [this] { OnRecordingDeviceChanged(); });
    AddNotify(IDC_PLAYBACK, CBN_SELCHANGE, [this] { OnPlaybackDeviceChanged(); });
    AddNotify(IDC_RECORDING_SETTINGS, BN_CLICKED, [this] { OnRecordingSettings(); });
    AddNotify(IDC_PLAYBACK_SETTINGS, BN_CLICKED, [this] { OnPlaybackSettings(); });
}

CDeviceDlg::~CDeviceDlg() = default;

// Leaves the list empty if the registry key does not open. A driver or device that fails is passed
// over, so one bad entry does not hide the others.
void CDeviceDlg::FillDevices(bool bRecording)
{
    wxComboBox* combo = Combo(*this, bRecording ? IDC_RECORDING : IDC_PLAYBACK);
    if (!combo)
        return;
    CLSID current{};
    int currentIndex = 0;
    GetAudioDeviceSettings(current, bRecording ? TRUE : FALSE, currentIndex);

    CRegistry key;
    std::vector<std::string> names, data;
    const std::string list = std::string(kProductKey) + (bRecording ? "\\Audio Input Drivers" : "\\Audio Output Drivers");
    if (key.Open(HKEY_LOCAL_MACHINE, list, TRUE) != ERROR_SUCCESS)
        return;
    key.EnumValues(names, data);
    for (const std::string& text : data) {
        // The class id is in the value's data, not its name; text that does not parse as a GUID is
        // passed over.
        const std::optional<GUID> clsid = ParseGuid(text);
        if (!clsid)
            continue;
        CComPtr<IAudioDriver> driver;
        if (FAILED(CoCreateInstance(*clsid, driver, CLSCTX_ALL)) || !driver)
            continue; // not installed: left out
        LONG count = 0;
        if (FAILED(driver->GetDeviceCount(&count)))
            continue;
        for (LONG m = 0; m < count; ++m) {
            BSTR name = nullptr;
            if (FAILED(driver->GetDeviceName(m, &name)))
                continue;
            const wxString text8 = wxString::FromUTF8(BstrToUtf8(name));
            // The name returned by the driver belongs to the caller and is freed once converted.
            SysFreeString(name);
            auto entry = std::make_unique<AUDIODEVICEDATA>();
            entry->nDeviceIndex = int32_t(m);
            entry->clsidDriver = *clsid;
            // The index counts within one driver, so both parts must match: two drivers can each
            // have a device 0.
            const bool isCurrent = entry->clsidDriver == current && m == currentIndex;
            m_devices.push_back(std::move(entry));
            // The index goes on through both lists: after three recording devices the first
            // playback item carries 3, although it is item 0 of its combo.
            const int item = combo->Append(text8, reinterpret_cast<void*>(m_devices.size() - 1));
            if (isCurrent)
                combo->SetSelection(item);
        }
    }
}

// Null for no selection (-1) or an item out of range. The entry stays owned by m_devices.
const AUDIODEVICEDATA* CDeviceDlg::GetEntry(bool bRecording, int item) const
{
    wxComboBox* combo = Combo(*this, bRecording ? IDC_RECORDING : IDC_PLAYBACK);
    if (!combo || item < 0 || item >= int(combo->GetCount()))
        return nullptr;
    const auto index = reinterpret_cast<size_t>(combo->GetClientData(unsigned(item)));
    return index < m_devices.size() ? m_devices[index].get() : nullptr;
}

BOOL CDeviceDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // Without capture hardware the lists hold the virtual stand-ins; the
    // note says what that means and how to record a file instead.
    if (auto* note = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_NO_HARDWARE_NOTE))) {
        if (EngineDevicesStandInInput(0) != EngineStandInInput::None) {
            note->SetLabel(LoadFrameworkString(IDS_NO_HARDWARE_NOTE));
            // Comes after SetLabel, since Wrap breaks the label the control holds at that moment.
            note->Wrap(note->GetSize().x);
        } else {
            note->SetLabel(wxString());
        }
    }
    FillDevices(true);
    FillDevices(false);
    // A list whose stored device was not found falls back to its first item.
    for (int id : {IDC_RECORDING, IDC_PLAYBACK})
        if (wxComboBox* combo = Combo(*this, id); combo && combo->GetSelection() < 0 && combo->GetCount() > 0)
            combo->SetSelection(0);
    // Selecting an item from code raises no selection event, so the Settings buttons are brought
    // up to date by hand.
    OnPlaybackDeviceChanged();
    OnRecordingDeviceChanged();
    return TRUE;
}

// Drops the old settings object first, so a failure on the way leaves the pointer null and the
// button off.
void CDeviceDlg::DeviceChanged(bool bRecording)
{
    CComPtr<IDeviceSettings>& settings = bRecording ? m_pRecordingSettings : m_pPlaybackSettings;
    settings = nullptr;
    wxComboBox* combo = Combo(*this, bRecording ? IDC_RECORDING : IDC_PLAYBACK);
    if (const AUDIODEVICEDATA* entry = combo ? GetEntry(bRecording, combo->GetSelection()) : nullptr) {
        if (bRecording) {
            CComPtr<IAudioInputDevice> device;
            if (SUCCEEDED(CoCreateInstance(entry->clsidDriver, device, CLSCTX_ALL)) && device) {
                // The index is selected before the settings interface is taken, so the settings
                // shown belong to the chosen device and not just to its driver.
                device->SelectDevice(entry->nDeviceIndex);
                // Null if the device does not offer this interface. Otherwise the reference keeps
                // the device alive after the local pointer is gone.
                settings = device.As<IDeviceSettings>();
            }
        } else {
            CComPtr<IAudioOutputDevice> device;
            if (SUCCEEDED(CoCreateInstance(entry->clsidDriver, device, CLSCTX_ALL)) && device) {
                device->SelectDevice(entry->nDeviceIndex);
                settings = device.As<IDeviceSettings>();
            }
        }
    }
    if (wxWindow* button = GetDlgItem(bRecording ? IDC_RECORDING_SETTINGS : IDC_PLAYBACK_SETTINGS))
        button->Enable(bool(settings));
}

void CDeviceDlg::OnRecordingDeviceChanged() { DeviceChanged(true); }
void CDeviceDlg::OnPlaybackDeviceChanged() { DeviceChanged(false); }

void CDeviceDlg::OnRecordingSettings()
{
    // The driver gets the product's registry key and this dialog as the owner of its window.
    if (m_pRecordingSettings)
        m_pRecordingSettings->ShowSettings(CComBSTR(std::string(kProductKey)), m_hWnd);
}

void CDeviceDlg::OnPlaybackSettings()
{
    if (m_pPlaybackSettings)
        m_pPlaybackSettings->ShowSettings(CComBSTR(std::string(kProductKey)), m_hWnd);
}

void CDeviceDlg::OnOK()
{
    for (bool recording : {true, false}) {
        wxComboBox* combo = Combo(*this, recording ? IDC_RECORDING : IDC_PLAYBACK);
        const AUDIODEVICEDATA* entry = combo ? GetEntry(recording, combo->GetSelection()) : nullptr;
        if (!entry)
            continue; // an empty list leaves the section as it was
        WriteProfileInt(Section(recording), "DeviceIndex", entry->nDeviceIndex);
        // Gives the 16 bytes that GetAudioDeviceSettings expects when it reads the value back.
        const auto bytes = GuidToBytes(entry->clsidDriver);
        WriteProfileBinary(Section(recording), "DriverCLSID", bytes.data(), UINT(bytes.size()));
    }
    // Releases the device objects before the dialog closes, so they are not held until the dialog
    // object itself is destroyed.
    m_pRecordingSettings = nullptr;
    m_pPlaybackSettings = nullptr;
    CBaseDialog::OnOK();
}
