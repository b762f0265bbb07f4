// Noise analysis: how many blocks each estimator reads, the average spectrum
// against FFTW on the same blocks, the noise floor of silence and of each
// channel, sections at the document's end, and the cases that give no
// profile.
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <memory>

#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "effecttasks/NoiseAnalysisTask.h"
#include "engineeffects/registration.h"
#include "task_fixture.h"
#include "win32/safearray.h"

using namespace taskstest;

namespace {

class NoiseAnalysisTest : public TaskTest {};

// Silence of any length, read quickly; counts what is asked of it.
class CSilentSource final : public CComObject<CSilentSource, IAudioSource> {
public:
    CSilentSource(LONGLONG length, SHORT channels) : m_length(length), m_channels(channels) {}
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        *reader = 1;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override { return S_OK; }
    HRESULT Seek(AUDIOREADER, LONGLONG frame) override
    {
        ++seeks;
        m_position = frame;
        return S_OK;
    }
    HRESULT Read(AUDIOREADER, SAFEARRAY* block) override
    {
        const auto wanted = LONGLONG(SafeArrayGetTotalCount(block)) / m_channels;
        const LONGLONG n = std::max<LONGLONG>(0, std::min(wanted, m_length - m_position));
        SAFEARRAYBOUND bound{ULONG(n * m_channels), 0};
        SafeArrayRedim(block, &bound);
        if (n > 0) {
            void* data = nullptr;
            SafeArrayAccessData(block, &data);
            std::fill_n(static_cast<float*>(data), n * m_channels, 0.0f);
            SafeArrayUnaccessData(block);
        }
        m_position += n;
        framesRead += n;
        return S_OK;
    }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = 44100;
        *channels = m_channels;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = m_length;
        return S_OK;
    }
    int seeks = 0;
    LONGLONG framesRead = 0;

private:
    LONGLONG m_length;
    SHORT m_channels;
    LONGLONG m_position = 0;
};

// Takes the profile a finished analysis hands over.
class CProfileOwner : public CNoiseProfileOwner {
public:
    void TakeNoiseProfile(const std::vector<float>& p, bool a) override
    {
        profile = p;
        automatic = a;
        ++calls;
    }
    std::vector<float> profile;
    bool automatic = false;
    int calls = 0;
};

TEST_F(NoiseAnalysisTest, BlockCountsOfBothEstimators)
{
    struct Case {
        const char* name;
        LONGLONG length;
        bool automatic;
        std::int64_t hop, blocks;
    };
    for (const Case& c : {Case{"10 s, average spectrum", 441000, false, 1024, 431},
                          Case{"10 s, noise floor", 441000, true, 1024, 431},
                          Case{"3 hours, noise floor", 476280000, true, 95256, 5000}}) {
        SCOPED_TRACE(c.name);
        auto source = CSilentSource::Create(c.length, SHORT(2));
        CNoiseAnalysisTask task(source, CSection(0, c.length), c.automatic);
        RunToEnd(task);
        ASSERT_TRUE(task.HasProfile());
        EXPECT_EQ(c.hop, task.GetHop());
        EXPECT_EQ(c.blocks, task.GetBlockCount());
        // Overlapping blocks read each frame once; far-apart ones a block each.
        EXPECT_LE(source->framesRead, std::max<LONGLONG>(c.length, c.blocks * 2048) + 2048);
    }
    EXPECT_EQ(95256, CNoiseAnalysisTask::FloorHop(476280000));
    EXPECT_EQ(1024, CNoiseAnalysisTask::FloorHop(5000LL * 1024 - 1));
}

// The average spectrum of `mono` (zero past its end) over blocks at
// start, start + 1024, ... below end, with FFTW in double-checked floats.
std::vector<double> ReferenceSpectrum(const std::vector<float>& mono, std::int64_t start, std::int64_t end)
{
    constexpr int N = 2048;
    std::vector<float> in(N);
    std::vector<fftwf_complex> out(N / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(N, in.data(), out.data(), FFTW_ESTIMATE);
    std::vector<double> sum(N / 2 + 1, 0.0);
    int blocks = 0;
    for (std::int64_t p = start; p < end; p += 1024, ++blocks) {
        for (int i = 0; i < N; ++i) {
            const auto at = std::size_t(p + i);
            const double w = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / N);
            in[std::size_t(i)] = at < mono.size() ? float(mono[at] * w) : 0.0f;
        }
        fftwf_execute(plan);
        for (int k = 0; k <= N / 2; ++k)
            sum[std::size_t(k)] += std::hypot(double(out[std::size_t(k)][0]), double(out[std::size_t(k)][1])) / std::sqrt(N);
    }
    fftwf_destroy_plan(plan);
    for (auto& v : sum) v /= blocks;
    return sum;
}

TEST_F(NoiseAnalysisTest, AverageSpectrumMatchesFftwOnTheSameBlocks)
{
    // Stereo noise of 10000 frames; the last section runs to the document's
    // end, so its last blocks read past it (silence).
    const Samples noise = Noise(10000, 2, 5);
    auto audio = MakeAudio(noise, 2);
    struct Case {
        const char* name;
        std::int64_t start, end;
        DWORD mask;
    };
    for (const Case& c : {Case{"right channel alone", 1000, 6000, 2}, Case{"mean of both", 1000, 6000, 3},
                          Case{"to the document's end", 7000, 10000, 3}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> mono(10000);
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = c.mask == 3 ? (noise[2 * i] + noise[2 * i + 1]) / 2.0f : noise[2 * i + 1];
        const std::vector<double> reference = ReferenceSpectrum(mono, c.start, c.end);
        CProfileOwner owner;
        CNoiseAnalysisTask task(CSection(c.start, c.end), &owner, audio, c.mask, false);
        RunToEnd(task);
        ASSERT_TRUE(task.HasProfile());
        task.OnFinished();
        ASSERT_EQ(1, owner.calls);
        EXPECT_FALSE(owner.automatic);
        ASSERT_EQ(std::size_t(CNoiseAnalysisTask::kBins), owner.profile.size());
        for (int k = 0; k < CNoiseAnalysisTask::kBins; ++k)
            ASSERT_NEAR(reference[std::size_t(k)], owner.profile[std::size_t(k)], 1e-4 * reference[std::size_t(k)] + 1e-6)
                << "bin " << k;
    }
}

TEST_F(NoiseAnalysisTest, TheNoiseFloorOfSilence)
{
    auto source = CSilentSource::Create(100000, SHORT(1));
    CNoiseAnalysisTask task(source, CSection(0, 100000), true);
    RunToEnd(task);
    ASSERT_TRUE(task.HasProfile());
    const float expected = float(std::pow(10.0, -4.25) * 17.28);
    for (float v : task.GetProfile()) ASSERT_NEAR(expected, v, expected * 1e-5);
}

// The noise reduction applies the profile to each channel, so the floor of
// a stereo recording is each channel's noise floor, whether the channels
// carry independent noise (their sum stands 3 dB higher) or the same noise
// (6 dB higher).
TEST_F(NoiseAnalysisTest, TheNoiseFloorIsEachChannelsNotTheirSums)
{
    constexpr std::size_t n = 5 * 44100;
    const Samples a = Noise(n, 1, 3), b = Noise(n, 1, 4);
    // The profile's mean level over the band, in dB.
    const auto floorDb = [&](const Samples& frames, SHORT channels) {
        auto audio = MakeAudio(frames, channels);
        CNoiseAnalysisTask task(audio, CSection(0, LONGLONG(n)), true);
        RunToEnd(task);
        EXPECT_TRUE(task.HasProfile());
        double sum = 0.0;
        for (int k = 10; k < 1000; ++k) sum += 20.0 * std::log10(double(task.GetProfile()[std::size_t(k)]));
        return sum / 990.0;
    };
    const double mono = floorDb(a, 1);
    struct Case {
        const char* name;
        const Samples& right;
    };
    for (const Case& c : {Case{"independent noise", b}, Case{"the same noise", a}}) {
        SCOPED_TRACE(c.name);
        Samples stereo(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            stereo[2 * i] = a[i];
            stereo[2 * i + 1] = c.right[i];
        }
        EXPECT_NEAR(mono, floorDb(stereo, 2), 0.5);
    }
}

// Takes a profile as the noise reduction does.
class CProfileTaker final : public CComObject<CProfileTaker, INoiseProfile> {
public:
    HRESULT SetNoiseProfile(SAFEARRAY* profile) override
    {
        void* data = nullptr;
        SafeArrayAccessData(profile, &data);
        values.assign(static_cast<float*>(data), static_cast<float*>(data) + SafeArrayGetTotalCount(profile));
        SafeArrayUnaccessData(profile);
        return S_OK;
    }
    std::vector<float> values;
};

// `in` (mono) through one run of the effect, in blocks, with its flush.
Samples RunEffect(IAudioTransform* effect, const Samples& in)
{
    Samples out;
    const auto take = [&out](SAFEARRAY* a) {
        if (!a) return;
        void* d = nullptr;
        SafeArrayAccessData(a, &d);
        const auto* v = static_cast<const float*>(d);
        out.insert(out.end(), v, v + SafeArrayGetTotalCount(a));
        SafeArrayUnaccessData(a);
        SafeArrayDestroy(a);
    };
    EXPECT_EQ(S_OK, effect->Reset());
    for (std::size_t at = 0; at < in.size(); at += 8192) {
        const std::size_t count = std::min<std::size_t>(8192, in.size() - at);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(count));
        void* d = nullptr;
        SafeArrayAccessData(block, &d);
        std::copy_n(in.begin() + std::ptrdiff_t(at), count, static_cast<float*>(d));
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        EXPECT_EQ(S_OK, effect->Process(block, &result));
        SafeArrayDestroy(block);
        take(result);
    }
    SAFEARRAY* rest = nullptr;
    EXPECT_EQ(S_OK, effect->Flush(&rest));
    take(rest);
    return out;
}

// A steady tone over white noise: the floor takes the tone's bins for a
// partial, not for noise, so the noise reduction given the profile keeps
// the tone's level and still brings the noise down.
TEST_F(NoiseAnalysisTest, TheNoiseFloorLeavesASteadyToneToTheNoiseReduction)
{
    constexpr int kRate = 44100;
    constexpr std::size_t n = 10 * kRate;
    struct Case {
        const char* name;
        double hz, toneRms;
    };
    for (const Case& c : {Case{"1 kHz, 30 dB above the noise", 1000.0, 0.1}, Case{"100 Hz, 20 dB above", 100.0, 0.03}}) {
        SCOPED_TRACE(c.name);
        const Samples noise = Noise(n, 1, 17); // uniform in -0.9 .. 0.9, about 0.52 RMS
        Samples mono(n), tone(n);
        for (std::size_t i = 0; i < n; ++i) {
            tone[i] = float(c.toneRms * std::sqrt(2.0) * std::sin(2.0 * M_PI * c.hz * double(i) / kRate));
            mono[i] = tone[i] + noise[i] * 0.006f; // noise at about 0.003 RMS
        }
        auto audio = MakeAudio(mono, 1);
        CNoiseAnalysisTask task(audio, CSection(0, LONGLONG(n)), true);
        RunToEnd(task);
        ASSERT_TRUE(task.HasProfile());
        // The tone's bin holds a floor near its neighbours' (those close by
        // carry the window's leakage of the tone), not 15 dB above the tone.
        const auto bin = std::size_t(std::lround(c.hz * 2048 / kRate));
        const auto& profile = task.GetProfile();
        EXPECT_LT(profile[bin], 10.0f * profile[bin + 20]) << "bin " << bin;

        ASSERT_EQ(S_OK, EngineEffectsRegisterClasses());
        CComPtr<IAudioTransform> nr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NoiseReduction, nr));
        ASSERT_EQ(S_OK, nr->SetFormat(kRate, 1));
        ASSERT_TRUE(task.ApplyProfile(nr));
        const Samples out = RunEffect(nr, mono);
        ASSERT_EQ(n, out.size());
        // Over seconds 2 to 9: the tone's component, and what is left.
        const auto toneOf = [&](const Samples& v) {
            std::complex<double> acc = 0.0;
            for (std::size_t i = 2 * kRate; i < 9 * kRate; ++i) acc += double(v[i]) * std::polar(1.0, -2.0 * M_PI * c.hz * double(i) / kRate);
            return std::abs(acc);
        };
        EXPECT_NEAR(0.0, 20.0 * std::log10(toneOf(out) / toneOf(tone)), 0.5);
        double restIn = 0.0, restOut = 0.0;
        for (std::size_t i = 2 * kRate; i < 9 * kRate; ++i) {
            restIn += std::pow(double(mono[i]) - tone[i], 2);
            restOut += std::pow(double(out[i]) - tone[i], 2);
        }
        EXPECT_LT(10.0 * std::log10(restOut / restIn), -10.0);
    }
}

TEST_F(NoiseAnalysisTest, ApplyProfileHandsTheProfileOver)
{
    auto audio = MakeAudio(Noise(5000, 1, 9), 1);
    CNoiseAnalysisTask task(audio, CSection(0, 5000), false);
    RunToEnd(task);
    auto taker = CProfileTaker::Create();
    ASSERT_TRUE(task.ApplyProfile(taker));
    EXPECT_EQ(task.GetProfile(), taker->values);
    auto notAProfileTaker = CSilentSource::Create(1, SHORT(1));
    EXPECT_FALSE(task.ApplyProfile(notAProfileTaker));
}

TEST_F(NoiseAnalysisTest, NothingToAnalyseGivesNoProfile)
{
    auto audio = MakeAudio(Noise(5000, 2, 9), 2);
    struct Case {
        const char* name;
        std::int64_t start, end;
        DWORD mask;
    };
    for (const Case& c : {Case{"empty section", 100, 100, 3}, Case{"reversed section", 200, 100, 3},
                          Case{"past the end", 6000, 7000, 3}, Case{"no channel", 0, 5000, 0},
                          Case{"only a channel the audio lacks", 0, 5000, 4}}) {
        SCOPED_TRACE(c.name);
        for (bool automatic : {false, true}) {
            CProfileOwner owner;
            CNoiseAnalysisTask task(CSection(c.start, c.end), &owner, audio, c.mask, automatic);
            RunToEnd(task);
            EXPECT_FALSE(task.HasProfile());
            task.OnFinished();
            EXPECT_EQ(0, owner.calls) << "the owner keeps its profile";
        }
    }
}

} // namespace
