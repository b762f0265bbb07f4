// The analysis task against small in-memory documents: frame positions,
// image geometry and row layout, levels, clamps of hand-edited settings,
// refusals with a message, reads outside the document, abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "analysis_fixture.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "effectsanalysis/AnalysisTask.h"
#include "effectsanalysis/FftFrame.h"

namespace {

using namespace analysistest;

// What the presenter saw. `presented` staying false means it was not called at all, which is how
// an aborted task differs from a failed one.
struct Outcome {
    bool presented = false;
    bool complete = false;
    UINT error = 0;
};

// Runs a task of `kind` over the range and records what its presenter saw.
std::unique_ptr<CAnalysisTask> RunKind(IAudioSource* source, CSection range, int kind, Outcome& out)
{
    // The presenter writes through a reference, so `out` has to live as long as the returned task
    // could still call it. RunAndFinish calls it before this function returns.
    auto task = std::make_unique<CAnalysisTask>(source, range, kind, [&out](CAnalysisTask& t) {
        out.presented = true;
        out.complete = t.HasResult();
        out.error = t.GetErrorId();
    });
    RunAndFinish(*task);
    return task;
}

class AnalysisTaskTest : public AnalysisTest {};

TEST_F(AnalysisTaskTest, SpectrumFramePositions)
{
    struct Case {
        const char* name;
        CSection range;
        std::vector<std::int64_t> want;
    };
    const int n = 4096;
    // Frames advance by N/2 = 2048 and must end inside the range: with 6143 frames a second one
    // would end at 6144, one too far, so there is one. A range shorter than N gets two frames, the
    // first centred on its middle: for 0 to 100 that is 50 - 2048 = -1998, then 50. An empty range
    // is treated the same way around its position.
    const Case cases[] = {
        {"exactly N", {1000, 1000 + n}, {1000}},
        {"N + N/2 - 1", {0, n + n / 2 - 1}, {0}},
        {"1.5 N", {0, n + n / 2}, {0, n / 2}},
        {"100 frames: centred, 1998 before the start", {0, 100}, {-1998, 50}},
        {"short range late in the file", {10000, 10100}, {10000 - 1998, 10050}},
        {"empty range", {500, 500}, {500 - 2048, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAnalysisTask::SpectrumFramePositions(c.range, n), c.want) << c.name;
}

TEST_F(AnalysisTaskTest, ToneReadsSameLevelInSpectrumAndSpectrogram)
{
    // Amplitude 0.5 at the centre of bin 93 of a 1024-point frame:
    // 20 log10(0.5) - 9.03 dB in both analyses.
    const int n = 1024, rate = 44100;
    // 20 log10(0.5) is -6.02, so the level wanted is about -15.05 dB. A whole bin number keeps the
    // tone from falling between two bins, which would lower its peak.
    const double bin = 93.0, want = 20.0 * std::log10(0.5) - 9.03;
    auto source = CMemorySource::Create(Make(20000, 1, [&](int, int i) { return Tone(0.5, bin, n, i); }), 1, rate);
    SetProfile("Spectrum", {{"FFTSize", n}});
    // Four columns are enough here, and the range -40 to 0 dB puts the expected level well inside
    // the scale, where neither end can clip it.
    SetProfile("Spectrogram", {{"FFTSize", n}, {"Width", 4}, {"MinimumAmplitude", -40}, {"MaximumAmplitude", 0}});
    Outcome spectrumOut, mapOut;
    auto spectrum = RunKind(source, {0, 20000}, kAnalysisSpectrum, spectrumOut);
    ASSERT_TRUE(spectrumOut.complete);
    ASSERT_EQ(spectrum->GetBins(), n / 2 + 1);
    // The spectrum holds linear magnitudes and is turned into dB here; the spectrogram's pixels
    // are scaled from dB already.
    const double spectrumDb = 20.0 * std::log10(spectrum->GetSpectrum()[static_cast<size_t>(bin)]);
    EXPECT_NEAR(spectrumDb, want, 0.05);

    // This range leaves 4000 frames of tone on either side, more than N, so no frame reaches into
    // the zeros outside the document.
    auto spectrogram = RunKind(source, {4000, 16000}, kAnalysisSpectrogram, mapOut);
    ASSERT_TRUE(mapOut.complete);
    const auto& maps = spectrogram->GetColorMaps();
    ASSERT_EQ(maps.size(), 1u);
    // 20 Hz is bin 0; the tone's row is its bin; byte = trunc(255 t).
    const int row = static_cast<int>(bin);
    const BYTE pixel = maps[0]->GetPixel(1, row);
    // The place of the level on the scale: (-15.05 + 40) / 40 = 0.624, and 255 x 0.624 is about
    // 159. The tolerance of 1 covers the truncation to a byte.
    const double t = (want + 40.0) / 40.0;
    EXPECT_NEAR(pixel, 255.0 * t, 1.0);
    EXPECT_EQ(BrightestRow(*maps[0], 1), row);
}

// Relies on SetUp having cleared the section. These defaults are the task's own and differ from
// what the spectrogram dialog first shows, which is 0 Hz and an FFT size of 4096.
TEST_F(AnalysisTaskTest, SpectrogramGeometryWithTheTasksDefaults)
{
    // Nothing stored: N 1024, 20 Hz .. 22050 Hz at 44.1 kHz: bins 513, low 0,
    // high 513, so 513 rows of 640 columns (rows of 640 bytes), per channel.
    auto source = CMemorySource::Create(Make(3000, 2, [](int, int) { return 0.0f; }), 2, 44100);
    Outcome out;
    auto task = RunKind(source, {0, 3000}, kAnalysisSpectrogram, out);
    ASSERT_TRUE(out.complete);
    ASSERT_EQ(task->GetColorMaps().size(), 2u);
    for (const auto& map : task->GetColorMaps()) {
        EXPECT_EQ(map->GetWidth(), 640);
        EXPECT_EQ(map->GetHeight(), 513);
        // 640 is a multiple of four already, so the rows carry no padding and the size is simply
        // width times height.
        EXPECT_EQ(map->GetBits().size(), 640u * 513u);
        EXPECT_EQ(map->m_nMinFrequency, 20);
        EXPECT_EQ(map->m_nMaxFrequency, 22050);
        EXPECT_FALSE(map->m_bLogFrequency);
    }
}

TEST_F(AnalysisTaskTest, ImageRowsArePaddedToFourBytesAndTonesPeakInTheirRows)
{
    // Width 642 -> rows of 644 bytes; the left channel's tone at 1 kHz and
    // the right one's at 5 kHz peak in the rows of their bins.
    const int rate = 48000, n = 2048;
    // Each channel has its own tone, so maps that were swapped or mixed would peak in the wrong
    // rows.
    auto source = CMemorySource::Create(Make(48000, 2,
                                             [&](int c, int i) {
                                                 const double f = c == 0 ? 1000.0 : 5000.0;
                                                 return static_cast<float>(0.8 * std::sin(2 * M_PI * f * i / rate));
                                             }),
                                        2, rate);
    SetProfile("Spectrogram", {{"FFTSize", n}, {"Width", 642}, {"MinimumFrequency", 0}, {"MaximumFrequency", 24000}});
    Outcome out;
    auto task = RunKind(source, {0, 48000}, kAnalysisSpectrogram, out);
    ASSERT_TRUE(out.complete);
    const auto& maps = task->GetColorMaps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0]->GetBits().size(), 644u * static_cast<size_t>(maps[0]->GetHeight()));
    const int bins = n / 2 + 1;
    for (int c = 0; c < 2; ++c) {
        const double f = c == 0 ? 1000.0 : 5000.0;
        // Frequency to row over 1025 bins: 1000 x 2050 / 48000 = 42.7 gives row 43, and 5000 Hz
        // gives 213.5, row 214. The tones lie between bins, so a neighbouring row is accepted.
        // Column 321 is the middle of the image.
        const int wantRow = static_cast<int>(std::lround(f * 2 * bins / rate));
        EXPECT_NEAR(BrightestRow(*maps[static_cast<size_t>(c)], 321), wantRow, 1) << "channel " << c;
    }
    // The padding bytes stay 0.
    EXPECT_EQ(maps[0]->GetBits()[642], 0);
    EXPECT_EQ(maps[0]->GetBits()[643], 0);
}

TEST_F(AnalysisTaskTest, FloorGivesPixelZeroAndAboveMaximumGives255)
{
    // Silence reads exactly the floor (pixel 0); a full-scale tone with a
    // maximum of -20 dB reaches past it (255).
    const int n = 1024;
    auto loud = CMemorySource::Create(Make(8000, 2,
                                           [&](int c, int i) { return c == 0 ? 0.0f : Tone(1.0, 100, n, i); }),
                                      2, 44100);
    // The scale is 40 dB wide. By the -9.03 dB offset of the tone test, a full-scale tone lands at
    // (-9.03 + 60) / 40 = 1.27, which has to be held at 255 and not wrap round in the byte.
    SetProfile("Spectrogram", {{"FFTSize", n}, {"Width", 2}, {"MinimumAmplitude", -60}, {"MaximumAmplitude", -20}});
    Outcome out;
    auto task = RunKind(loud, {2000, 6000}, kAnalysisSpectrogram, out);
    ASSERT_TRUE(out.complete);
    const auto& maps = task->GetColorMaps();
    // The silent channel is checked over its whole first column, so a single row above the floor
    // is enough to fail.
    for (int y = 0; y < maps[0]->GetHeight(); ++y)
        ASSERT_EQ(maps[0]->GetPixel(0, y), 0) << y;
    // Row 100 is the tone's bin, since the default minimum of 20 Hz starts the image at bin 0.
    EXPECT_EQ(maps[1]->GetPixel(0, 100), 255);
}

TEST_F(AnalysisTaskTest, FramesOutsideTheDocumentReadZeros)
{
    // 100 frames of DC 1.0 with N 4096: both frames reach outside; the
    // result equals a hand-made spectrum of zero-padded frames. Reads are
    // cut to 7 frames to exercise short reads.
    const int n = 4096;
    auto source = CMemorySource::Create(Make(100, 1, [](int, int) { return 1.0f; }), 1, 44100);
    source->maxFramesPerRead = 7;
    SetProfile("Spectrum", {{"FFTSize", n}});
    Outcome out;
    auto task = RunKind(source, {0, 100}, kAnalysisSpectrum, out);
    ASSERT_TRUE(out.complete);
    // The task must have closed the reader it opened by the time it has finished.
    EXPECT_EQ(source->openReaders(), 0);
    CFftFrame frame;
    ASSERT_EQ(frame.Create(n), DSP_OK);
    std::vector<float> want(static_cast<size_t>(frame.Bins()), 0.0f), mags(want.size()), x(static_cast<size_t>(n));
    // The positions SpectrumFramePositions gives for 100 frames, as checked in the first test.
    for (std::int64_t p : {std::int64_t{-1998}, std::int64_t{50}}) {
        // Index i of the frame is document frame p + i. For p = -1998 the ones sit at 1998 to
        // 2097; for p = 50 just the first 50 are ones and the rest lies past the end.
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = (p + i >= 0 && p + i < 100) ? 1.0f : 0.0f;
        frame.Analyse(x.data(), 1, 0, mags.data());
        // The spectrum is the mean of the frames' magnitudes, not of their powers; with two frames
        // each adds half.
        for (size_t k = 0; k < want.size(); ++k)
            want[k] += mags[k] / 2.0f;
    }
    const auto& got = task->GetSpectrum();
    ASSERT_EQ(got.size(), want.size());
    // A sample of the bins is enough. The tolerance has a relative part for large values and an
    // absolute one for bins near zero.
    for (size_t k = 0; k < want.size(); k += 97)
        EXPECT_NEAR(got[k], want[k], 1e-6f + 1e-5f * want[k]) << k;
}

TEST_F(AnalysisTaskTest, WaveletLongestFrameAndClamps)
{
    // The task's defaults at 44.1 kHz: M = 20 x 44100 / 100 = 8820; a stored
    // minimum of 5 Hz is used as 10, a maximum of 30000 as 22050.
    CAnalysisSettings s = LoadAnalysisSettings(kAnalysisWavelet, 44100);
    EXPECT_EQ(SanitizeAnalysisSettings(s, 44100), 0u);
    EXPECT_EQ(WaveletLongestFrames(44100, s.minFrequency, s.coherence), 8820);
    EXPECT_EQ(s.height, 400);
    SetProfile("Wavelet Transform", {{"MinimumFrequency", 5}, {"MaximumFrequency", 30000}});
    s = LoadAnalysisSettings(kAnalysisWavelet, 44100);
    // Still 0: frequencies outside the limits are moved to them without a refusal.
    EXPECT_EQ(SanitizeAnalysisSettings(s, 44100), 0u);
    EXPECT_EQ(s.minFrequency, 10);
    EXPECT_EQ(s.maxFrequency, 22050);
}

TEST_F(AnalysisTaskTest, WaveletToneBrightestInItsRow)
{
    // Rows rise by (fmax / fmin)^(1/height) from fmin: a 1 kHz tone between
    // 100 Hz and 8 kHz on 64 rows sits in row height x log(10) / log(80).
    const int rate = 16000, height = 64;
    // The tone lasts for the whole document. The lowest row needs the longest frame, 10 x 16000 /
    // 100 = 1600 frames, and the range used below leaves 4000 on either side.
    auto source = CMemorySource::Create(
        Make(16000, 1, [&](int, int i) { return static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate)); }), 1,
        rate);
    // 8000 Hz is half the rate, so the maximum is used as stored and the row formula holds.
    SetProfile("Wavelet Transform", {{"Width", 8}, {"Height", height}, {"MinimumFrequency", 100},
                                     {"MaximumFrequency", 8000}, {"Coherence", 10}, {"Palette", 7}});
    Outcome out;
    auto task = RunKind(source, {4000, 12000}, kAnalysisWavelet, out);
    ASSERT_TRUE(out.complete);
    const auto& maps = task->GetColorMaps();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->GetHeight(), height);
    EXPECT_TRUE(maps[0]->m_bLogFrequency);
    EXPECT_EQ(maps[0]->m_nPalette, 0); // a palette outside 0..3 is taken as 0
    // log(10) / log(80) is 0.525, and 64 x 0.525 is about 33.6, so row 33 or 34 passes. Column 4
    // is in the middle of the eight.
    const double wantRow = height * std::log(10.0) / std::log(80.0);
    EXPECT_NEAR(BrightestRow(*maps[0], 4), wantRow, 1.0);
}

TEST_F(AnalysisTaskTest, DegenerateProfilesFailWithAMessage)
{
    struct Case {
        const char* name;
        int kind;
        std::map<const char*, int> values;
        UINT error;
    };
    // Profiles edited by hand skip the dialogs' checks, so the task has to refuse them itself.
    // With an FFT of 128 the bins are 344.5 Hz apart, so 100 to 110 Hz contains none of its own.
    // 90000 and 80000 are both above 22050, and clamping does not make a usable range of them.
    const Case cases[] = {
        {"spectrum min = max frequency", kAnalysisSpectrum, {{"MinimumFrequency", 500}, {"MaximumFrequency", 500}},
         AnalysisStr::FrequencyRange},
        {"spectrum amplitudes reversed", kAnalysisSpectrum, {{"MinimumAmplitude", 0}, {"MaximumAmplitude", -100}},
         AnalysisStr::AmplitudeRange},
        {"spectrum log from 0 Hz", kAnalysisSpectrum, {{"MinimumFrequency", 0}, {"LogarithmicFrequency", 1}},
         AnalysisStr::LogFromZero},
        {"spectrogram range inside one bin", kAnalysisSpectrogram,
         {{"FFTSize", 128}, {"MinimumFrequency", 100}, {"MaximumFrequency", 110}}, AnalysisStr::NoBins},
        {"spectrogram min above max after clamping", kAnalysisSpectrogram,
         {{"MinimumFrequency", 90000}, {"MaximumFrequency", 80000}}, AnalysisStr::FrequencyRange},
        {"wavelet coherence 0", kAnalysisWavelet, {{"Coherence", 0}}, AnalysisStr::Coherence},
        {"wavelet tables too large", kAnalysisWavelet,
         {{"Coherence", 100}, {"MinimumFrequency", 10}, {"Height", 2000}}, AnalysisStr::WaveletTooLarge},
        {"wavelet amplitudes equal", kAnalysisWavelet, {{"MinimumAmplitude", -50}, {"MaximumAmplitude", -50}},
         AnalysisStr::AmplitudeRange},
    };
    auto source = CMemorySource::Create(Make(5000, 1, [](int, int i) { return (i % 7) * 0.1f; }), 1, 44100);
    for (const Case& c : cases) {
        // Clears the sections again, or entries of one case would still be there in the next: the
        // equal frequencies of the first would be refused again in the second, which expects the
        // amplitude message.
        SetUp();
        SetProfile(AnalysisSection(c.kind), c.values);
        Outcome out;
        auto task = RunKind(source, {0, 5000}, c.kind, out);
        // A failed task still reaches its presenter, with an error id and a text but without any
        // images or spectrum.
        EXPECT_TRUE(out.presented) << c.name;
        EXPECT_FALSE(out.complete) << c.name;
        EXPECT_EQ(out.error, c.error) << c.name;
        EXPECT_FALSE(task->GetErrorText().empty()) << c.name;
        EXPECT_TRUE(task->GetColorMaps().empty() && task->GetSpectrum().empty()) << c.name;
    }
}

TEST_F(AnalysisTaskTest, HandEditedSizesAreClamped)
{
    struct Case {
        int fft, width, palette;
        int wantFft, wantWidth, wantPalette;
    };
    // Sizes drop to the power of two below, 1000 to 512, and are held within 128 to 131072. Widths
    // are held within 2 to 16384. A palette outside 0 to 3 becomes 0 and is not moved to the
    // nearest end: 4 gives 0. The last row shows that valid values pass unchanged.
    const Case cases[] = {
        {1000, 1, -1, 512, 2, 0},
        {5, 0, 4, 128, 2, 0},
        {1 << 30, 100000, 3, 131072, 16384, 3},
        {4096, 640, 2, 4096, 640, 2},
    };
    for (const Case& c : cases) {
        CAnalysisSettings s;
        s.kind = kAnalysisSpectrogram;
        s.fftSize = c.fft;
        s.width = c.width;
        s.palette = c.palette;
        s.minFrequency = 0;
        s.maxFrequency = 22050;
        SanitizeAnalysisSettings(s, 44100);
        EXPECT_EQ(s.fftSize, c.wantFft);
        EXPECT_EQ(s.width, c.wantWidth);
        EXPECT_EQ(s.palette, c.wantPalette);
    }
}

TEST_F(AnalysisTaskTest, ReadFailureAndAbortGiveNoWindow)
{
    auto source = CMemorySource::Create(Make(50000, 1, [](int, int i) { return std::sin(i * 0.01f); }), 1, 44100);
    // Makes every read return E_FAIL, which must reach the presenter as an error, unlike the
    // aborts below.
    source->failReads = true;
    Outcome failed;
    RunKind(source, {0, 50000}, kAnalysisSpectrum, failed);
    EXPECT_TRUE(failed.presented);
    EXPECT_EQ(failed.error, AnalysisStr::ReadFailed);
    source->failReads = false;

    for (int kind : {kAnalysisSpectrogram, kAnalysisWavelet, kAnalysisSpectrum}) {
        Outcome out;
        // Atomic because the reads are counted on the task's worker.
        std::atomic<int> reads{0};
        CAnalysisTask* raw = nullptr;
        auto task = std::make_unique<CAnalysisTask>(source, CSection(0, 50000), kind,
                                                    [&out](CAnalysisTask&) { out.presented = true; });
        raw = task.get();
        source->onRead = [&] {
            // Equality, not "at least", so Abort is called just once, in the middle of the work
            // and from inside a read.
            if (++reads == 3)
                raw->Abort();
        };
        RunAndFinish(*task);
        // An aborted task must not call its presenter, although RunAndFinish runs the post-step
        // all the same.
        EXPECT_FALSE(out.presented) << kind;
        EXPECT_TRUE(task->WasAborted()) << kind;
        EXPECT_LE(reads.load(), 4) << kind; // stops after the current column
        EXPECT_TRUE(task->TakeColorMaps().empty());
        // The source outlives this round, while the callback refers to its counter and task, so it
        // is removed before they go out of scope.
        source->onRead = nullptr;
    }
}

TEST_F(AnalysisTaskTest, Descriptions)
{
    auto source = CMemorySource::Create(Samples(10, 0.0f), 1, 8000);
    // The tasks are built without a presenter and never started: the description depends on the
    // kind alone. An unknown kind, 3, gives an empty text.
    EXPECT_EQ(CAnalysisTask(source, {0, 10}, 0).GetDescription(), "Generating spectrogram");
    EXPECT_EQ(CAnalysisTask(source, {0, 10}, 1).GetDescription(), "Generating wavelet transform");
    EXPECT_EQ(CAnalysisTask(source, {0, 10}, 2).GetDescription(), "Computing spectrum");
    EXPECT_EQ(CAnalysisTask(source, {0, 10}, 3).GetDescription(), "");
}

} // namespace
