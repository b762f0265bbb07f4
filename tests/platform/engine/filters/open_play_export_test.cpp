// The whole road of a file through the engine: opened through the registered
// import filter, played on the null output, and written back as WAV.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "enginedevices/analyzer.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "filters_fixture.h"
#include "win32/safearray.h"

namespace filtertest {
namespace {

// Sums what the device plays, so the test can compare it with the document.
class CSumAnalyzer final : public CComObject<CSumAnalyzer, IAnalyzer> {
public:
    // Adds one block to the running totals. Values and Sum take the same lock, so the test can
    // read them even if the device calls Process on another thread.
    HRESULT Process(LONGLONG, SAFEARRAY* block) override
    {
        // The bounds are inclusive, so a block holds hi - lo + 1 values. Starting from 0 and -1
        // describes an empty block, which adds nothing if the bounds cannot be read.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(block, 1, &lo);
        SafeArrayGetUBound(block, 1, &hi);
        float* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, reinterpret_cast<void**>(&data))))
            return E_FAIL;
        std::lock_guard lock(m_mutex);
        // The data pointer is at the first element whatever the lower bound is, so the index runs
        // from 0 and not from lo.
        for (LONG i = 0; i <= hi - lo; ++i)
            m_sum += data[i];
        m_values += static_cast<size_t>(hi - lo + 1);
        SafeArrayUnaccessData(block);
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override
    {
        *cx = *cy = 0;
        return S_OK;
    }
    size_t Values()
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    double Sum()
    {
        std::lock_guard lock(m_mutex);
        return m_sum;
    }

private:
    std::mutex m_mutex;
    size_t m_values = 0;
    double m_sum = 0;
};

TEST_F(FiltersTest, OpenedFilePlaysOnTheNullOutputAndExportsUnchanged)
{
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    EngineDevicesSetClockRate(40.0);

    const std::string path = FixturePath("song.wav");
    const int rate = 22050;
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, ToneSignal(rate, 2, rate), 16));
    Imported doc = ImportFile(path);
    ASSERT_EQ(S_OK, doc.hr);
    const auto samples = ReadSource(doc.audio);
    // ReadSource gives single values and not frames: 22050 stereo frames make 44100.
    ASSERT_EQ(samples.size(), static_cast<size_t>(rate) * 2);

    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, device));
    auto analyzer = CSumAnalyzer::Create();
    ASSERT_EQ(S_OK, device->AddAnalyzer(analyzer));
    ASSERT_EQ(S_OK, device->Play(doc.audio.As<IAudioSource>(), 0, rate, 0));
    VARIANT_BOOL idle = VARIANT_FALSE;
    // The totals are complete only once the device is idle, so this wait must come before Values
    // and Sum are read.
    ASSERT_EQ(S_OK, device->WaitUntilIdle(20000, &idle));
    ASSERT_EQ(VARIANT_TRUE, idle);
    LONGLONG position = -1;
    EXPECT_EQ(S_OK, device->GetPosition(&position));
    EXPECT_EQ(rate, position) << "playback ends at the end of the range";
    EXPECT_EQ(samples.size(), analyzer->Values()) << "every frame of the document was played";
    double expected = 0;
    for (float v : samples)
        expected += v;
    // The count above shows missing values, but a block of wrong values would pass it; the sum
    // catches that.
    EXPECT_NEAR(expected, analyzer->Sum(), 1e-3);

    const std::string out = FixturePath("song-copy.wav");
    ASSERT_EQ(S_OK, ExportWav(doc.audio, out, 16));
    // Exact equality of floats can be asked for because the source file and the export both hold
    // 16-bit samples.
    EXPECT_EQ(samples, ReadWithSndfile(out));
}

} // namespace
} // namespace filtertest
