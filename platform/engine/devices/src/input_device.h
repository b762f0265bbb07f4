#pragma once
// The recording device class behind the default and the virtual input
// drivers. See IAudioInputDevice for the contract.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver_device.h"
#include "enginedevices/audio_devices.h"
#include "input_backend.h"

namespace devices {

class CInputDevice final : public CDriverDevice<CInputDevice, IAudioInputDevice, IAudioSource, IAudioDriver>,
                           public IDeviceSettings {
public:
    using Base = CDriverDevice<CInputDevice, IAudioInputDevice, IAudioSource, IAudioDriver>;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return Base::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
    // IDeviceSettings, answered only while a virtual input is selected and
    // the program installed the dialog.
    HRESULT QueryExtraInterface(REFIID riid, void** ppv);
    HRESULT ShowSettings(BSTR registryRoot, void* ownerWindow) override;

    explicit CInputDevice(DriverKind driver);
    ~CInputDevice() override;

    static HRESULT CreateDefault(IUnknown* outer, REFIID riid, void** ppv);
    static HRESULT CreateVirtual(IUnknown* outer, REFIID riid, void** ppv);

    // IAudioInputDevice
    HRESULT SelectDevice(LONG index) override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) override;
    HRESULT GetStatusText(BSTR* text) override;

    // IAudioSource
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override;
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override;
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;
    HRESULT GetLength(LONGLONG* frames) override;
    HRESULT OpenReader(AUDIOREADER* reader) override;
    HRESULT CloseReader(AUDIOREADER reader) override;

private:
    static constexpr AUDIOREADER kReader = 1;

    // m_mutex guards the configuration; m_readMutex is held through a Read
    // (which waits for the frames) and orders it against CloseReader.
    std::mutex m_readMutex;
    LONG m_rate = 44100;
    SHORT m_channels = 2;
    std::unique_ptr<CInputBackend> m_input; // while a reader is open
    SHORT m_openChannels = 0;
    LONGLONG m_captured = 0;
};

} // namespace devices
