/*
 * Prepares the process for device tests and supplies the sample data and the measuring tools they
 * share. The suite registers the classes once, while the clock rate and the temporary folder are
 * set again before each test. Sample vectors become float arrays, which pass through a temporary
 * storage into an audio object that a device can play. In the other direction the analyzer
 * collects blocks under a mutex, and a test waits for a number of frames before it takes a copy.
 */
#include "device_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace devicetest {

void DeviceTest::SetUpTestSuite()
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineRegisterClasses());
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    std::filesystem::create_directories(SvTestHome() + "/tmp");
}

void DeviceTest::SetUp()
{
    // Set for each test, because other code in the same binary may have chosen another rate.
    EngineDevicesSetClockRate(kFastClock);
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
}

float RampValue(LONGLONG frame, SHORT channel, SHORT channels)
{
    // Frame 3, channel 1 of a stereo ramp gives 7 / 1048576. Numerators up to 2^24 are exact in a
    // float, and dividing by a power of two keeps them so. The ramp reaches 1.0 at stereo frame
    // 524288.
    return static_cast<float>(frame * channels + channel) / static_cast<float>(1 << 20);
}

std::vector<float> Ramp(LONGLONG frames, SHORT channels)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames * channels));
    for (LONGLONG f = 0; f < frames; ++f)
        for (SHORT c = 0; c < channels; ++c) out.push_back(RampValue(f, c, channels));
    return out;
}

SAFEARRAY* MakeBlock(const std::vector<float>& values)
{
    // The caller owns the array and must destroy it. An empty vector gives an array without
    // elements.
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    if (block && !values.empty() && SUCCEEDED(SafeArrayAccessData(block, &data))) {
        std::copy(values.begin(), values.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(block);
    }
    return block;
}

// The storage must have its format before Begin, and its source is fetched only after End, when
// all samples are written. Returns null if either object cannot be created.
CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, LONG rate, SHORT channels)
{
    CComPtr<ITempStorage> storage;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    CComPtr<IAudioData> audio;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, audio));
    if (!storage || !audio) return nullptr;
    EXPECT_EQ(S_OK, storage->SetFormat(rate, channels));
    EXPECT_EQ(S_OK, storage->SetSampleFormat(32, 0));
    auto sink = storage.As<IAudioSink>();
    EXPECT_EQ(S_OK, sink->Begin());
    SAFEARRAY* block = MakeBlock(samples);
    EXPECT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
    EXPECT_EQ(S_OK, sink->End());
    CComPtr<IAudioSource> source;
    EXPECT_EQ(S_OK, storage->GetSource(&source));
    EXPECT_EQ(S_OK, audio->SetFormat(rate, channels, 32));
    LONGLONG length = 0;
    source->GetLength(&length);
    EXPECT_EQ(S_OK, audio->Append(source, 0, length));
    return audio;
}

int ZeroCrossings(const std::vector<float>& samples, SHORT channels, SHORT channel)
{
    int crossings = 0;
    bool havePrevious = false;
    bool previousNegative = false;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += static_cast<size_t>(channels)) {
        // An exact zero has no sign and is skipped: 0.5, 0, -0.5 counts one crossing, 0.5, 0, 0.5
        // none.
        if (samples[i] == 0.0f) continue;
        const bool negative = samples[i] < 0.0f;
        if (havePrevious && negative != previousNegative) ++crossings;
        previousNegative = negative;
        havePrevious = true;
    }
    return crossings;
}

HRESULT CRecordingAnalyzer::Process(LONGLONG position, SAFEARRAY* block)
{
    LONGLONG devicePosition = -1;
    // Asked before the mutex is taken, so the device is never called with the lock held.
    if (m_device) m_device->GetPosition(&devicePosition);
    void* data = nullptr;
    const size_t count = static_cast<size_t>(SafeArrayGetTotalCount(block));
    if (FAILED(SafeArrayAccessData(block, &data))) return E_FAIL;
    {
        std::lock_guard guard(m_mutex);
        const float* p = static_cast<const float*>(data);
        m_data.samples.insert(m_data.samples.end(), p, p + count);
        m_data.blockPositions.push_back(position);
        // Uses the channel count of the latest SetFormat: 882 samples of stereo are 441 frames.
        m_data.blockFrames.push_back(count / static_cast<size_t>(m_channels));
        m_data.devicePositions.push_back(devicePosition);
    }
    SafeArrayUnaccessData(block);
    // Notified after the lock is released, so a woken waiter can take it at once.
    m_cv.notify_all();
    return S_OK;
}

HRESULT CRecordingAnalyzer::SetFormat(LONG sampleRate, SHORT channels)
{
    std::lock_guard guard(m_mutex);
    m_channels = channels;
    m_data.formats.emplace_back(sampleRate, channels);
    return S_OK;
}

HRESULT CRecordingAnalyzer::GetPreferredSize(LONG* cx, LONG* cy)
{
    *cx = 100;
    *cy = 100;
    return S_OK;
}

bool CRecordingAnalyzer::WaitForFrames(size_t frames, DWORD milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The condition is tested under the lock, also before the first wait, so frames that came
    // earlier count. The result is false if the time runs out first.
    return m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [&] { return m_data.samples.size() / static_cast<size_t>(m_channels) >= frames; });
}

CRecordingAnalyzer::Snapshot CRecordingAnalyzer::Take()
{
    std::lock_guard guard(m_mutex);
    return m_data;
}

} // namespace devicetest
