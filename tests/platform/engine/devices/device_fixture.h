#pragma once
// Shared set-up of the device tests: the engine's and the devices' classes
// registered, a fast clock for the virtual devices, and a recording analyzer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "com/com.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"

namespace devicetest {

// The virtual devices run this many times as fast as real time in the tests.
inline constexpr double kFastClock = 40.0;
// Generous limit for anything the tests wait for.
inline constexpr DWORD kWaitMs = 20000;

class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

// A ramp that tells every frame and channel apart: frame f, channel c holds
// (f * channels + c) / 2^20, exact in a float for the lengths used here.
std::vector<float> Ramp(LONGLONG frames, SHORT channels);
float RampValue(LONGLONG frame, SHORT channel, SHORT channels);

// An engine audio object holding the samples as floats.
CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, LONG rate, SHORT channels);

SAFEARRAY* MakeBlock(const std::vector<float>& values);

// Sign changes of one channel of interleaved samples.
int ZeroCrossings(const std::vector<float>& samples, SHORT channels, SHORT channel = 0);

// An analyzer that keeps everything it is given. It can signal when it has
// received a number of frames, and it asks the device for its position at
// every block so tests can check how positions move.
class CRecordingAnalyzer final : public CComObject<CRecordingAnalyzer, IAnalyzer> {
public:
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override;

    // The device whose GetPosition is sampled at each block (not held).
    void WatchDevice(IAudioOutputDevice* device) { m_device = device; }
    // Waits until at least `frames` frames have arrived.
    bool WaitForFrames(size_t frames, DWORD milliseconds = kWaitMs);

    struct Snapshot {
        std::vector<float> samples;
        std::vector<LONGLONG> blockPositions;
        std::vector<size_t> blockFrames;
        std::vector<LONGLONG> devicePositions;
        std::vector<std::pair<LONG, SHORT>> formats;
    };
    Snapshot Take();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Snapshot m_data;
    SHORT m_channels = 1;
    IAudioOutputDevice* m_device = nullptr;
};

} // namespace devicetest
