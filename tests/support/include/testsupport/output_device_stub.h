#pragma once
// A base for the fake playback devices of tests: IAudioOutputDevice as an
// idle device that accepts every setting and plays nothing (Play answers
// E_NOTIMPL, IsBusy and IsPlaying false, positions 0, no status text). A
// fake lists it among its interfaces in place of IAudioOutputDevice and
// writes only the members whose calls it records or answers differently.
#include "enginedevices/audio_devices.h"

struct COutputDeviceStub : IAudioOutputDevice {
    HRESULT SetRegistryRoot(BSTR) override { return S_OK; }
    HRESULT SelectDevice(LONG) override { return S_OK; }
    HRESULT IsBusy(VARIANT_BOOL* busy) override { *busy = VARIANT_FALSE; return S_OK; }
    HRESULT SetFormat(LONG, SHORT, SHORT) override { return S_OK; }
    HRESULT SetPosition(LONGLONG) override { return S_OK; }
    HRESULT GetPosition(LONGLONG* position) override { *position = 0; return S_OK; }
    HRESULT GetStartPosition(LONGLONG* position) override { *position = 0; return S_OK; }
    HRESULT SetLatency(LONG) override { return S_OK; }
    HRESULT AddAnalyzer(IAnalyzer*) override { return S_OK; }
    HRESULT RemoveAnalyzer(IAnalyzer*) override { return S_OK; }
    HRESULT Play(IUnknown*, LONGLONG, LONGLONG, LONG) override { return E_NOTIMPL; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT IsPlaying(VARIANT_BOOL* playing) override { *playing = VARIANT_FALSE; return S_OK; }
    HRESULT WaitUntilIdle(DWORD, VARIANT_BOOL* idle) override { *idle = VARIANT_TRUE; return S_OK; }
    HRESULT GetStatusText(BSTR* text) override { *text = nullptr; return S_OK; }

protected:
    ~COutputDeviceStub() = default;
};
