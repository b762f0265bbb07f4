// The analyzers fed with a test tone as the playback device feeds them.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "com/com.h"
#include "controls_test_support.h"
#include "enginedevices/engine_devices.h"
#include "win32/safearray.h"

namespace {

// Feeds `seconds` of a tone in blocks of 512 frames; gen(frame, channel).
void Feed(IAnalyzer* a, LONG rate, SHORT channels, double seconds, const std::function<float(std::int64_t, int)>& gen,
          std::int64_t start = 0)
{
    // Setting the format also resets the analyzer, so each Feed starts from a clean state. A
    // failed ASSERT here leaves Feed only; the calling test carries on.
    ASSERT_EQ(a->SetFormat(rate, channels), S_OK);
    const std::int64_t total = static_cast<std::int64_t>(seconds * rate);
    for (std::int64_t pos = 0; pos < total; pos += 512) {
        // The last block may be shorter. 0.2 s at 44100 Hz is 8820 frames: 17 blocks of 512 make
        // 8704, and the last one holds 116.
        std::int64_t n = std::min<std::int64_t>(512, total - pos);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n * channels));
        float* p = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
        // Samples are interleaved, frame by frame. The generator gets the absolute frame number,
        // so a tone runs on without a jump in phase from one block to the next.
        for (std::int64_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                p[i * channels + c] = gen(start + pos + i, c);
        SafeArrayUnaccessData(block);
        ASSERT_EQ(a->Process(start + pos, block), S_OK);
        SafeArrayDestroy(block);
    }
}

// The phase comes from the frame number alone, with no state kept between calls, so a caller can
// shift a channel in time by adding to i.
float Tone(std::int64_t i, double hz, double amplitude, LONG rate)
{
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
}

template <class I>
CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> p;
    EXPECT_EQ(CoCreateInstance(clsid, p), S_OK);
    return p;
}

// What a kind means depends on the analyzer: for the level meter 0 is peak, 1 RMS and 2 the held
// peak; for the spectrum 0 is the strongest frequency and 1 its level; for the phase meter 0 is
// the correlation. The start value of -999 lies far outside all of these, so a failed call cannot
// pass for a reading.
double Reading(IAnalyzer* a, LONG channel, LONG kind)
{
    double v = -999;
    EXPECT_EQ(CComPtr<IAnalyzer>(a).As<IAnalyzerReadout>()->GetReading(channel, kind, &v), S_OK);
    return v;
}

} // namespace

TEST(Analyzers, LevelMeterReadsPeakAndRmsOfATone)
{
    auto meter = Make<IAnalyzer>(CLSID_LevelMeterCtrl);
    // Left 1 kHz at half scale, right at a tenth.
    Feed(meter, 44100, 2, 0.2, [](std::int64_t i, int c) { return Tone(i, 1000, c ? 0.1 : 0.5, 44100); });
    // Levels are in dB below full scale: 20*log10(0.5) is -6.02, and 0.1 gives -20. The RMS of a
    // sine is its peak divided by the square root of 2, which is 3.01 dB lower, hence -9.03.
    EXPECT_NEAR(Reading(meter, 0, 0), -6.02, 0.1);
    EXPECT_NEAR(Reading(meter, 0, 1), -9.03, 0.1);
    EXPECT_NEAR(Reading(meter, 1, 0), -20.0, 0.1);
    // The held peak outlasts a quieter passage shorter than the hold time.
    Feed(meter, 44100, 2, 0.5, [](std::int64_t i, int) { return Tone(i, 1000, 0.01, 44100); });
    EXPECT_NEAR(Reading(meter, 0, 0), -40.0, 0.1);
    // The held peak would still be near -6 had the second Feed not set the format again. That is
    // why the hold itself is tested below with blocks sent without Feed.
    EXPECT_NEAR(Reading(meter, 0, 2), -40.0, 0.1) << "SetFormat starts the meters afresh";
    // Puts the held peak back at -6.02 for the quiet passages that follow.
    Feed(meter, 44100, 2, 0.1, [](std::int64_t i, int) { return Tone(i, 1000, 0.5, 44100); });
    const LONG rate = 44100;
    CComPtr<IAnalyzer> m = meter;
    // Continue without a new format: 1 s quiet keeps the hold, 3 s drops it.
    auto quiet = [&](double seconds) {
        // Calls Process directly, since Feed would set the format and wipe the hold. A block of
        // 1024 values is 512 stereo frames, and the constant 0.01 reads as -40 dB.
        for (std::int64_t pos = 0; pos < std::int64_t(seconds * rate); pos += 512) {
            SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 1024);
            float* p = nullptr;
            SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
            for (int i = 0; i < 1024; ++i)
                p[i] = 0.01f;
            SafeArrayUnaccessData(block);
            m->Process(pos, block);
            SafeArrayDestroy(block);
        }
    };
    // One second rounds up to 87 blocks, about 1.01 s, and the hold must survive it. Another three
    // seconds must end it, so the hold time has to lie between one and about four seconds.
    quiet(1.0);
    EXPECT_NEAR(Reading(meter, 0, 2), -6.02, 0.1);
    quiet(3.0);
    EXPECT_NEAR(Reading(meter, 0, 2), -40.0, 0.1);
    // Wrong blocks are refused.
    SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 4);
    // A block of integers is refused by its element type, before its contents could be taken for
    // floats.
    EXPECT_EQ(meter->Process(0, ints), DISP_E_BADVARTYPE);
    SafeArrayDestroy(ints);
    EXPECT_EQ(meter->Process(0, nullptr), E_POINTER);
}

TEST(Analyzers, FftPeakIsAtTheToneFrequencyAndLevel)
{
    auto fft = Make<IAnalyzer>(CLSID_FFTAnalyzerCtrl);
    const double hzs[] = {440.0, 1000.0, 5000.0};
    for (double hz : hzs) {
        Feed(fft, 44100, 2, 0.2, [hz](std::int64_t i, int) { return Tone(i, hz, 0.5, 44100); });
        // The width of one bin of a 2048-point transform, about 21.5 Hz, is the tolerance for the
        // frequency. A tone of 440 Hz falls at bin 20.4, so reporting the centre of bin 20, 430.7
        // Hz, is still close enough.
        const double bin = 44100.0 / 2048;
        EXPECT_NEAR(Reading(fft, 0, 0), hz, bin) << hz;
        // Hann window: at most 1.5 dB low between bins.
        EXPECT_NEAR(Reading(fft, 0, 1), -6.0, 1.6) << hz;
    }
}

TEST(Analyzers, PhaseCorrelationOfEqualOppositeAndUnrelatedChannels)
{
    auto phase = Make<IAnalyzer>(CLSID_PhaseCorrelationCtrl);
    struct Case {
        const char* what;
        std::function<float(std::int64_t, int)> gen;
        double expect, tolerance;
    };
    // At 48000 Hz a 500 Hz tone has a period of 96 frames, so a shift of 24 is a quarter of it. A
    // sine and its copy a quarter period later average out to a correlation of 0; flipping the
    // sign of one channel gives -1.
    const Case cases[] = {
        {"equal", [](std::int64_t i, int) { return Tone(i, 500, 0.5, 48000); }, 1.0, 1e-3},
        {"opposite", [](std::int64_t i, int c) { return Tone(i, 500, c ? -0.5 : 0.5, 48000); }, -1.0, 1e-3},
        {"quarter period apart",
         [](std::int64_t i, int c) { return Tone(i + (c ? 24 : 0), 500, 0.5, 48000); }, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        Feed(phase, 48000, 2, 1.0, c.gen);
        EXPECT_NEAR(Reading(phase, 0, 0), c.expect, c.tolerance) << c.what;
    }
    // Mono material is fully correlated.
    Feed(phase, 48000, 1, 0.5, [](std::int64_t i, int) { return Tone(i, 500, 0.5, 48000); });
    EXPECT_NEAR(Reading(phase, 0, 0), 1.0, 1e-3);
}

TEST(Analyzers, TimeDisplayShowsThePlayedPosition)
{
    auto time = Make<IAnalyzer>(CLSID_TimeDisplayCtrl);
    // Starts 90 s into the recording and plays half a second of silence. The position shown is the
    // end of the last block: 90.5 * 44100 = 3991050 frames, or one minute, 30 seconds and 500
    // milliseconds.
    Feed(time, 44100, 2, 0.5, [](std::int64_t, int) { return 0.0f; }, 44100 * 90);
    double pos = 0;
    ASSERT_EQ(time.As<IAnalyzerReadout>()->GetReading(0, 0, &pos), S_OK);
    EXPECT_EQ(pos, 44100.0 * 90.5);
    BSTR text = nullptr;
    ASSERT_EQ(time.As<IAnalyzerReadout>()->GetText(&text), S_OK);
    EXPECT_EQ(BstrToUtf8(text), "00:01:30:500");
    SysFreeString(text);
    auto display = time.As<ITimeDisplayCtrl>();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->SetTextColor(0x4080FF), S_OK);
    // Format 4 shows the same position as a count of frames, with the digits in groups of three.
    EXPECT_EQ(display->SetTimeFormat(4), S_OK);
    time.As<IAnalyzerReadout>()->GetText(&text);
    EXPECT_EQ(BstrToUtf8(text), "3 991 050");
    SysFreeString(text);
    // A format number out of range is refused.
    EXPECT_EQ(display->SetTimeFormat(9), E_INVALIDARG);
}

TEST(Analyzers, PlaybackDeviceFeedsTheHostedMetersAndTheyRedraw)
{
    HostFrame host;
    wxWindow* w = host.Create(CLSID_LevelMeterCtrl, 1, wxRect(0, 0, 100, 140));
    ASSERT_NE(w, nullptr);
    auto meter = host.Control<IAnalyzer>(w);
    LONG cx = 0, cy = 0;
    ASSERT_EQ(meter->GetPreferredSize(&cx, &cy), S_OK);
    EXPECT_GT(cx, 0);
    EXPECT_GT(cy, 0);
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(CoCreateInstance(CLSID_NullOutputDriver, device), S_OK);
    ASSERT_EQ(device->AddAnalyzer(meter), S_OK);
    // One second of a tone at a quarter of full scale, which peaks at 20*log10(0.25) = -12.04 dB.
    auto data = MakeAudio(8000, 1, 8000, [](std::int64_t i, int) { return Tone(i, 400, 0.25, 8000); });
    ASSERT_EQ(device->Play(data, 0, 8000, 0), S_OK);
    double level = -999;
    // The wait ends at -13, just under the expected peak. The value that ended it stays in level,
    // so the exact check below does not depend on the meter still showing it.
    EXPECT_TRUE(PumpUntil([&] {
        meter.As<IAnalyzerReadout>()->GetReading(0, 0, &level);
        return level > -13.0;
    }));
    EXPECT_NEAR(level, -12.04, 0.2);
    device->Stop();
    // The device lets go of the meter before the host closes the window that the control lives in.
    device->RemoveAnalyzer(meter);
}

TEST(Analyzers, HostedLevelMeterFallsBackWhenPlaybackStopsOrPauses)
{
    HostFrame host;
    wxWindow* w = host.Create(CLSID_LevelMeterCtrl, 1, wxRect(0, 0, 100, 140));
    ASSERT_NE(w, nullptr);
    auto meter = host.Control<IAnalyzer>(w);
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(CoCreateInstance(CLSID_NullOutputDriver, device), S_OK);
    ASSERT_EQ(device->AddAnalyzer(meter), S_OK);
    auto data = MakeAudio(8000, 2, 8000, [](std::int64_t i, int) { return Tone(i, 400, 0.25, 8000); });
    // Reads the second channel, so a halt that cleared just the first would be noticed.
    auto level = [&](LONG kind) {
        double v = -999;
        meter.As<IAnalyzerReadout>()->GetReading(1, kind, &v);
        return v;
    };
    struct Case {
        const char* what;
        // A pointer to member lets one loop body run the same checks for stopping and for pausing.
        HRESULT (IAudioOutputDevice::*halt)();
    };
    const Case cases[] = {{"stop", &IAudioOutputDevice::Stop}, {"pause", &IAudioOutputDevice::Pause}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Looped, so only the halt ends the blocks.
        ASSERT_EQ(device->Play(data, 0, 8000, 1), S_OK);
        // The meter has to be seen lit first. Otherwise the wait for the dark scale could be met
        // at once by what the previous case left behind.
        ASSERT_TRUE(PumpUntil([&] { return level(0) > -13.0; }));
        ASSERT_EQ((device.Get()->*c.halt)(), S_OK);
        // Peak, RMS and held peak all leave the scale; nothing is left lit.
        EXPECT_TRUE(PumpUntil([&] { return level(0) <= -200 && level(1) <= -200 && level(2) <= -200; }))
            << "peak " << level(0) << " rms " << level(1) << " held " << level(2);
        // Ends the paused playback before the next round starts a new one; after the stop case it
        // is simply a second Stop.
        device->Stop();
    }
    // The next playback shows its own level again.
    ASSERT_EQ(device->Play(data, 0, 8000, 1), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return level(0) > -13.0; }));
    device->Stop();
    device->RemoveAnalyzer(meter);
}

TEST(Analyzers, HostedSpectrumAndPhaseMeterClearWhenPlaybackStops)
{
    HostFrame host;
    auto fft = host.Control<IAnalyzer>(host.Create(CLSID_FFTAnalyzerCtrl, 1, wxRect(0, 0, 400, 140)));
    auto phase = host.Control<IAnalyzer>(host.Create(CLSID_PhaseCorrelationCtrl, 2, wxRect(0, 150, 100, 100)));
    // Both controls are needed below, so a failed creation ends the test here.
    ASSERT_TRUE(fft && phase);
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(CoCreateInstance(CLSID_NullOutputDriver, device), S_OK);
    ASSERT_EQ(device->AddAnalyzer(fft), S_OK);
    ASSERT_EQ(device->AddAnalyzer(phase), S_OK);
    auto data = MakeAudio(8000, 2, 8000, [](std::int64_t i, int) { return Tone(i, 400, 0.25, 8000); });
    // The strongest frequency (E_FAIL with nothing to analyse) and the correlation.
    auto peakHz = [&](HRESULT* hr) {
        // Starts at 0, which is 400 away from the tone, so a failed reading cannot look like a
        // match.
        double v = 0;
        *hr = fft.As<IAnalyzerReadout>()->GetReading(0, 0, &v);
        return v;
    };
    auto correlation = [&] { return Reading(phase, 0, 0); };
    ASSERT_EQ(device->Play(data, 0, 8000, 1), S_OK);
    HRESULT hr = E_FAIL;
    // The order inside the condition matters: peakHz fills hr before it is compared. Both channels
    // carry the same tone, so the correlation should come close to 1.
    ASSERT_TRUE(PumpUntil([&] { return std::fabs(peakHz(&hr) - 400) < 10 && hr == S_OK && correlation() > 0.99; }));
    ASSERT_EQ(device->Stop(), S_OK);
    // After the stop the spectrum has nothing to analyse and answers E_FAIL, while the phase meter
    // still answers but with exactly 0. The correlation was above 0.99 before, so this shows a
    // real reset.
    EXPECT_TRUE(PumpUntil([&] {
        peakHz(&hr);
        return hr == E_FAIL && correlation() == 0.0;
    }));
    device->RemoveAnalyzer(fft);
    device->RemoveAnalyzer(phase);
}
