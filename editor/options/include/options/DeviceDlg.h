#pragma once
// "Device Settings" (dialog 315): one recording and one playback device
// chosen among the devices of every registered driver
// (HKEY_LOCAL_MACHINE\<product key>\Audio Input Drivers and \Audio Output
// Drivers, in registry order; a driver that cannot be created is left out).
// Settings... opens the selected device's own dialog when it has one
// (IDeviceSettings). OK stores the choice in the profile
// (DeviceSettings.h); Cancel stores nothing.
#include <memory>
#include <vector>

#include "appui/base_dialog.h"
#include "com/unknown.h"
#include "enginedevices/audio_devices.h"
#include "options/DeviceSettings.h"

struct AUDIODEVICEDATA {
    int32_t nDeviceIndex = 0; // the index within its driver
    CLSID clsidDriver{};
};

class CDeviceDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 315;
    enum : int {
        IDC_RECORDING = 1082,
        IDC_PLAYBACK = 1083,
        IDC_PLAYBACK_SETTINGS = 1224,
        IDC_RECORDING_SETTINGS = 1225,
    };
    explicit CDeviceDlg(CWnd* pParent = nullptr);
    ~CDeviceDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    void FillDevices(bool bRecording);
    void OnRecordingDeviceChanged();
    void OnPlaybackDeviceChanged();
    void OnRecordingSettings();
    void OnPlaybackSettings();

    // The entry of a combo's item (null for none).
    const AUDIODEVICEDATA* GetEntry(bool bRecording, int item) const;
    bool HasSettings(bool bRecording) const { return bRecording ? bool(m_pRecordingSettings) : bool(m_pPlaybackSettings); }

private:
    void DeviceChanged(bool bRecording);
    // Every listed device of both combos, owned here; each combo item holds
    // its entry's position in this list as client data.
    std::vector<std::unique_ptr<AUDIODEVICEDATA>> m_devices;
    CComPtr<IDeviceSettings> m_pPlaybackSettings;
    CComPtr<IDeviceSettings> m_pRecordingSettings;
};
