#pragma once
// Stand-ins for the capture thread's partners: an input driver that plays a
// script (and fails when told), a target that fails after n blocks, an
// analyzer that counts, and a way to watch the monitoring output.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "enginedevices/audio_devices.h"
#include "record/RecordingData.h"

// Class of the scripted input driver (registered by RegisterCaptureFakes).
inline constexpr CLSID CLSID_ScriptedInputDriver = MakeGuid("{7A0D4C21-5E8B-4F3A-9C61-2B7E0F4D8A13}");
// A null output whose devices the test can look at.
inline constexpr CLSID CLSID_WatchedNullOutput = MakeGuid("{1C9E5B73-0A4D-4E62-8F17-6D3B2A9C5E08}");

// What the scripted input delivers: the value of every sample of block n
// (from 0), and the block at which Read starts failing (-1: never).
struct InputScript {
    std::function<float(long block, int channel)> value = [](long, int) { return 0.0f; };
    long failAtBlock = -1;
    std::atomic<long> reads{0};
};
InputScript& CurrentScript();

// While one of these lives, the scripted input's OpenReader waits. The
// input delivers blocks as fast as they are asked for, so a capture started
// before the take is armed would otherwise read as many blocks outside the
// take as the test's own thread happens to be late; held, the capture reads
// nothing until the test has armed it. Made after the page or capture it
// holds up, so it lets go before they are stopped.
class ScriptedInputHold {
public:
    ScriptedInputHold();
    ~ScriptedInputHold() { Release(); }
    ScriptedInputHold(const ScriptedInputHold&) = delete;
    ScriptedInputHold& operator=(const ScriptedInputHold&) = delete;
    void Release();

private:
    bool m_held = true;
};
void RegisterCaptureFakes();
// The output devices made through CLSID_WatchedNullOutput, newest last.
std::vector<CComPtr<IAudioOutputDevice>> WatchedOutputs();
void ClearWatchedOutputs();

// Forwards to an inner sink and answers `failure` from write number
// `failAt` (0-based) on, without forwarding it.
class CFailingSink final : public CComObject<CFailingSink, IAudioSink> {
public:
    CFailingSink(IAudioSink* inner, long failAt, HRESULT failure) : m_inner(inner), m_failAt(failAt), m_failure(failure) {}
    HRESULT Write(SAFEARRAY* block) override;
    HRESULT Begin() override;
    HRESULT End() override;
    HRESULT SetFormat(LONG rate, SHORT channels) override;
    std::atomic<long> writes{0};
    std::atomic<long> begins{0};
    std::atomic<long> ends{0};

private:
    CComPtr<IAudioSink> m_inner;
    long m_failAt;
    HRESULT m_failure;
};

class CCountingAnalyzer final : public CComObject<CCountingAnalyzer, IAnalyzer> {
public:
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override;
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override;
    std::atomic<long> blocks{0};
    std::atomic<LONGLONG> lastPosition{-1};
};
