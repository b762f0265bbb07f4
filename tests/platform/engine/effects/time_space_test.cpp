// The time, pitch and space effects: the contract every built-in effect
// keeps (block partition, state round trip, refused states, bit-exact
// bypass), with the lengths these effects give (stretched, or the input plus
// a tail), and their quality against plain models: the pitch of a stretched
// or transposed sine, exact lengths, convolution against the direct sum,
// impulse responses with their delays at the exact frame and the reverb's
// decay time.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "effect_support.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/time_space_params.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/wav_file.h"

namespace fxtest {

namespace {

namespace fx = sv::fx;

// One row of the contract suite. The fixture creates the object from clsid, runs configure on it
// once the format is set, and uses length to judge the size of the output.
struct TimeSpaceCase {
    const char* name;
    const CLSID* clsid;
    std::function<void(IAudioTransform*)> configure;
    // Output frames of a run of n input frames; -1: n plus a tail of any length.
    std::function<std::int64_t(std::int64_t)> length;
};

std::int64_t Same(std::int64_t n) { return n; }
// The negative value is a marker, not a length: ExpectLength then only asks for at least as much
// output as input.
std::int64_t WithTail(std::int64_t) { return -1; }

// Each test of the contract runs once for each row, and name becomes the suffix of the test's
// name, so it must be unique and free of spaces. TimeStretch at 150 % turns the 20000 input frames
// into 30000.
const TimeSpaceCase kTimeSpaceCases[] = {
    {"TimeStretch", &CLSID_TimeStretch, [](IAudioTransform* e) { SetParam(e, fx::stretch::kLengthPercent, 150.0f); },
     [](std::int64_t n) { return std::llround(static_cast<double>(n) * 1.5); }},
    {"Transpose", &CLSID_Transpose, [](IAudioTransform* e) { SetParam(e, fx::transpose::kSemitones, -3.0f); }, Same},
    {"Harmonizer", &CLSID_Harmonizer, [](IAudioTransform* e) { SetParam(e, fx::harmonizer::kVoiceCount, 2.0f); }, Same},
    {"Echo", &CLSID_Echo,
     [](IAudioTransform* e) {
         SetParam(e, fx::echo::kDelayMs, 40.0f);
         SetParam(e, fx::echo::kPingPong, 1.0f);
     },
     WithTail},
    {"Reverb", &CLSID_Reverb, [](IAudioTransform* e) { SetParam(e, fx::reverb::kDecaySeconds, 0.3f); }, WithTail},
    {"ConvolutionReverb", &CLSID_ConvolutionReverb, [](IAudioTransform*) {}, WithTail},
    {"Chorus", &CLSID_Chorus, [](IAudioTransform* e) { SetParam(e, fx::modulation::kFeedbackPercent, 20.0f); }, WithTail},
    {"Flanger", &CLSID_Flanger, [](IAudioTransform* e) { SetParam(e, fx::modulation::kVoices, 2.0f); }, WithTail},
};

} // namespace

// Outside the unnamed namespace, so other test files can link to it while the table itself stays
// private.
std::size_t TimeSpaceCaseCount() { return std::size(kTimeSpaceCases); }

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrames = 20000;

// Gives interleaved samples, the same ones for the same seed. The level is a standard deviation,
// not a peak: at 0.8 about one sample in five lies beyond full scale.
std::vector<float> Noise(std::size_t frames, int channels, unsigned seed, float level = 0.3f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, level);
    std::vector<float> v(frames * static_cast<std::size_t>(channels));
    for (auto& x : v) x = noise(rng);
    return v;
}

class TimeSpaceContract : public ::testing::TestWithParam<TimeSpaceCase> {
protected:
    // The format comes first, then the parameters, then the section, which has the length of the
    // input the tests feed. The checks here are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    CComPtr<IAudioTransform> Configured()
    {
        auto e = MakeEffect(*GetParam().clsid);
        EXPECT_EQ(S_OK, e->SetFormat(kRate, kChannels));
        GetParam().configure(e);
        e->SetSection(0, kFrames);
        return e;
    }
    // Takes sizes in samples and compares in frames: 40000 stereo samples are 20000 frames. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void ExpectLength(std::size_t inSize, std::size_t outSize)
    {
        const std::int64_t n = static_cast<std::int64_t>(inSize / kChannels);
        const std::int64_t want = GetParam().length(n);
        ASSERT_EQ(0u, outSize % kChannels);
        if (want >= 0) EXPECT_EQ(want, static_cast<std::int64_t>(outSize / kChannels));
        else EXPECT_GE(outSize, inSize);
    }
};

TEST_P(TimeSpaceContract, AnyBlockPartitionGivesTheSameOutputOfTheRightLength)
{
    auto e = Configured();
    const auto in = Noise(kFrames, kChannels, 11);
    // One block holding the entire input is the reference; every partition below must reproduce it
    // on the same object, so nothing of an earlier run may leak into the next.
    const auto whole = RunBlocks(e, in, kChannels, {kFrames});
    ExpectLength(in.size(), whole.size());
    ExpectSameOutputInAnyBlocks(e, in, kChannels, whole, {{1, 700}, {7, 1, 300}, {512, 513, 2}, {4096}});
    for (float v : whole) ASSERT_TRUE(std::isfinite(v));
}

TEST_P(TimeSpaceContract, StateRoundTripsAndBadStatesAreRefused)
{
    ExpectStateContract(Configured(), *GetParam().clsid);
}

TEST_P(TimeSpaceContract, BypassPassesTheInputBitForBit)
{
    auto e = Configured();
    ASSERT_EQ(S_OK, e.As<IBypass>()->SetBypass(VARIANT_TRUE));
    const auto in = Noise(kFrames, kChannels, 5);
    const auto out = RunBlocks(e, in, kChannels, {333, 1});
    const std::size_t compared = std::min(in.size(), out.size());
    ASSERT_GE(out.size(), in.size());
    // Comparing memory is stricter than comparing floats: a zero that changed its sign would count
    // as a difference.
    EXPECT_EQ(0, std::memcmp(in.data(), out.data(), compared * sizeof(float)));
    // Whatever follows (a tail's room) is silence.
    for (std::size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(0.0f, out[i]);
}

TEST_P(TimeSpaceContract, FormatsPresetsNameAndPages)
{
    auto e = Configured();
    // Both refused formats lie just outside the range: 8000 Hz and 8 channels are accepted further
    // down.
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(7999, 2));
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(44100, 9));
    const fx::EffectInfo* info = fx::FindEffectInfo(*GetParam().clsid);
    ASSERT_NE(nullptr, info);
    CAUUID pages;
    ASSERT_EQ(S_OK, e->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    // The object and the effect table must name the same page, as both are ways to find it.
    EXPECT_EQ(*info->page, pages.pElems[0]);
    CoTaskMemFree(pages.pElems);
    LONG presets = 0;
    ASSERT_EQ(S_OK, e.As<IStaticFilterPreset>()->GetPresetCount(&presets));
    EXPECT_GE(presets, 3);
    // Every preset at the extreme rates and channel counts gives finite output.
    const auto in = Noise(3000, 8, 2, 0.8f);
    for (LONG p = 0; p < presets; ++p) {
        ASSERT_EQ(S_OK, e.As<IStaticFilterPreset>()->SetPreset(p));
        for (auto [rate, channels] : {std::pair{8000, 1}, std::pair{192000, 8}}) {
            ASSERT_EQ(S_OK, e->SetFormat(rate, static_cast<SHORT>(channels)));
            // The noise is one flat run of 24000 samples. Mono takes the first 3000 of them and
            // eight channels take them all, so both cases are 3000 frames long.
            std::vector<float> part(in.begin(), in.begin() + 3000 * channels);
            const auto out = RunAll(e, part, channels);
            EXPECT_EQ(0u, out.size() % static_cast<std::size_t>(channels));
            for (float v : out) ASSERT_TRUE(std::isfinite(v)) << "preset " << p << " at " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TimeSpace, TimeSpaceContract, ::testing::ValuesIn(kTimeSpaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- pitch and length ------------------------------------------------------------

// Frequency of the strongest component near `guess` over a Hann-windowed
// stretch of one channel, refined to well below a hundredth of a hertz.
double PeakHz(const std::vector<float>& x, int channels, std::size_t start, std::size_t n, double guess, double rateHz)
{
    std::vector<float> w(n);
    // The Hann window fades both ends to zero, so the cut edges of the stretch do not smear energy
    // over the neighbouring frequencies. It also lowers the levels, which therefore serve only for
    // comparison here.
    for (std::size_t i = 0; i < n; ++i)
        w[i] = x[(start + i) * channels] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1)));
    auto level = [&](double hz) { return Amplitude(w, 1, 0, hz, rateHz, 0, n); };
    // Three percent is about half a semitone each way. A tone further off than that is not found,
    // and the result then lies near the edge of the range, which fails the callers' limits of one
    // or two cents.
    double lo = guess * 0.97, hi = guess * 1.03;
    // A coarse scan finds the peak's lobe, a golden search its top.
    double best = lo, bestLevel = -1.0;
    // The step must be finer than the peak is wide. A Hann window over 16384 frames at 44.1 kHz
    // has a main lobe of about 10.8 Hz, so steps of 0.5 Hz cannot jump over it.
    for (double f = lo; f <= hi; f += 0.5) {
        const double l = level(f);
        if (l > bestLevel) bestLevel = l, best = f;
    }
    // One step to either side encloses the top, and the level has a single maximum in between,
    // which the search below needs.
    lo = best - 0.5;
    hi = best + 0.5;
    // Each pass keeps 61.8 % of the bracket, so 60 passes shrink 1 Hz to about 3e-13 Hz.
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
        if (level(a) < level(b)) lo = a;
        else hi = b;
    }
    return 0.5 * (lo + hi);
}

// Signed distance in hundredths of a semitone: 1001 Hz against 1000 Hz is +1.73, so one cent at
// 1000 Hz is about 0.58 Hz.
double Cents(double hz, double target) { return 1200.0 * std::log2(hz / target); }

TEST(TimeStretch, SineKeepsItsPitchWithinACentAndTheLengthIsExact)
{
    // An odd count makes the rounding matter: 88323 frames at 50 % are 44161.5, and the expected
    // length is 44162, as llround rounds halves away from zero.
    const std::size_t frames = 2 * kRate + 123;
    const auto sine = Sine(1000.0, 0.5, kRate, frames, 1);
    for (double percent : {50.0, 200.0}) {
        auto e = MakeEffect(CLSID_TimeStretch);
        ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
        SetParam(e, fx::stretch::kLengthPercent, static_cast<float>(percent));
        const auto out = RunBlocks(e, sine, 1, {16384});
        ASSERT_EQ(static_cast<std::size_t>(std::llround(frames * percent / 100.0)), out.size()) << percent;
        // The steady middle of the output.
        const std::size_t n = 32768;
        const std::size_t start = out.size() / 2 - n / 2;
        const double hz = PeakHz(out, 1, start, n, 1000.0, kRate);
        EXPECT_LT(std::abs(Cents(hz, 1000.0)), 1.0) << percent << " %: " << hz << " Hz";
        // Measured at the frequency found rather than at 1000 Hz, so a tiny pitch error is not
        // mistaken for a loss of level.
        EXPECT_NEAR(0.5, Amplitude(out, 1, 0, hz, kRate, start, n), 0.05) << "level kept";
        // The tail the stretcher still held came out at the flush.
        EXPECT_NEAR(0.5, Amplitude(out, 1, 0, 1000.0, kRate, out.size() - 3000, 2205), 0.1) << percent << " %: the end";
    }
}

TEST(Transpose, SineLandsWithinACentOfItsTargetAndTheLengthIsExact)
{
    const std::size_t frames = kRate + 777;
    const auto sine = Sine(1000.0, 0.5, kRate, frames, 2);
    // The second pair checks that both parameters add up: -5 semitones and +30 cents make -4.7
    // semitones, about 762.2 Hz. The first pair gives about 1498.3 Hz.
    for (auto [semitones, cents] : {std::pair{7.0f, 0.0f}, std::pair{-5.0f, 30.0f}}) {
        auto e = MakeEffect(CLSID_Transpose);
        ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
        SetParam(e, fx::transpose::kSemitones, semitones);
        SetParam(e, fx::transpose::kCents, cents);
        const auto out = RunBlocks(e, sine, 2, {5000, 16384});
        ASSERT_EQ(sine.size(), out.size());
        const double target = 1000.0 * std::pow(2.0, (semitones + cents / 100.0) / 12.0);
        // PeakHz reads the first channel and the level check below asks for the second, so a fault
        // in either one shows.
        const double hz = PeakHz(out, 2, frames / 2 - 8192, 16384, target, kRate);
        EXPECT_LT(std::abs(Cents(hz, target)), 1.0) << semitones << " semitones: " << hz << " Hz for " << target;
        EXPECT_NEAR(0.5, Amplitude(out, 2, 1, target, kRate, frames - 3000, 2205), 0.1) << "the end came out at the flush";
    }
}

// A preview runs time stretch and transpose on the stretcher's faster engine
// (the finer one may not keep up with playback); the result must still be
// right, an apply after it must be exactly what an apply gives, and a run
// keeps the way it started in.
TEST(TimeAndPitch, APreviewRunsTheFasterWayAndAnApplyTheBestOne)
{
    const std::size_t frames = kRate + 555;
    const auto sine = Sine(1000.0, 0.5, kRate, frames, 2);
    // What a run of each effect must give: its length as a multiple of the input's, and the
    // frequency where the 1000 Hz sine ends up.
    struct Case {
        const char* name;
        const CLSID* clsid;
        int param;
        float value;
        double lengthRatio, hz;
    };
    const Case cases[] = {
        {"time stretch", &CLSID_TimeStretch, fx::stretch::kLengthPercent, 125.0f, 1.25, 1000.0},
        {"transpose", &CLSID_Transpose, fx::transpose::kSemitones, 3.0f, 1.0, 1000.0 * std::pow(2.0, 3.0 / 12.0)},
    };
    // An ASSERT in here leaves only the lambda, so the test goes on after a failed switch. The raw
    // pointer is wrapped first because asking for another interface needs a smart pointer.
    auto preview = [](IAudioTransform* e, bool on) {
        CComPtr<IPreviewMode> mode = CComPtr<IAudioTransform>(e).As<IPreviewMode>();
        ASSERT_TRUE(mode);
        ASSERT_EQ(S_OK, mode->SetPreview(on ? VARIANT_TRUE : VARIANT_FALSE));
    };
    for (const Case& c : cases) {
        // An object that never saw the preview mode gives the reference for an apply.
        auto fresh = MakeEffect(*c.clsid);
        ASSERT_EQ(S_OK, fresh->SetFormat(kRate, 2));
        SetParam(fresh, c.param, c.value);
        const auto applied = RunBlocks(fresh, sine, 2, {4096});

        auto e = MakeEffect(*c.clsid);
        ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
        SetParam(e, c.param, c.value);
        preview(e, true);
        const auto previewed = RunBlocks(e, sine, 2, {441});
        // For the time stretch, 44655 frames times 1.25 are 55818.75, rounded to 55819 frames; the
        // factor of 2 turns frames into samples.
        ASSERT_EQ(static_cast<std::size_t>(std::llround(frames * c.lengthRatio)) * 2, previewed.size()) << c.name;
        // The size counts samples of two channels, so a quarter of it is the middle in frames, the
        // unit PeakHz and Amplitude take for their start.
        const std::size_t n = 16384, start = previewed.size() / 4 - n / 2;
        const double hz = PeakHz(previewed, 2, start, n, c.hz, kRate);
        EXPECT_LT(std::abs(Cents(hz, c.hz)), 2.0) << c.name << ": " << hz << " Hz";
        EXPECT_NEAR(0.5, Amplitude(previewed, 2, 1, hz, kRate, start, n), 0.05) << c.name << ": level kept";
        // Without this check an effect that ignored the preview switch would pass all the checks
        // above.
        EXPECT_NE(0, std::memcmp(applied.data(), previewed.data(), applied.size() * sizeof(float))) << c.name << ": another engine";

        // Out of preview the next run is an apply, bit for bit; preview
        // switched off during a run leaves that run a preview.
        preview(e, false);
        // The reference was made in blocks of 4096 and this run uses 441, so the equality needs
        // both the best engine again and independence from the block size.
        EXPECT_EQ(applied, RunBlocks(e, sine, 2, {441})) << c.name << ": the apply after a preview";
        preview(e, true);
        // From here the run is driven by hand, because the mode has to change between Process and
        // Flush, in the middle of a run.
        ASSERT_EQ(S_OK, e->Reset());
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(sine.size()));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy(sine.begin(), sine.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        SAFEARRAY* out = nullptr;
        ASSERT_EQ(S_OK, e->Process(block, &out));
        SafeArrayDestroy(block);
        // The frames still held come out at the Flush below. If the switch took effect at once,
        // that tail would differ from the preview's.
        preview(e, false);
        auto mid = Drain(out);
        SAFEARRAY* rest = nullptr;
        ASSERT_EQ(S_OK, e->Flush(&rest));
        const auto tail = Drain(rest);
        mid.insert(mid.end(), tail.begin(), tail.end());
        // The preview was made in blocks of 441 and this run in a single one; they must still
        // agree sample for sample.
        EXPECT_EQ(previewed, mid) << c.name << ": a run keeps the way it started in";
    }
    // The harmonizer has one way only.
    auto harmonizer = MakeEffect(CLSID_Harmonizer);
    EXPECT_FALSE(CComPtr<IAudioTransform>(harmonizer).As<IPreviewMode>());
}

// One voice an octave up turns 440 Hz into 880 Hz, far enough from the dry tone that each level
// can be measured by itself in the same output.
TEST(Harmonizer, AddsTheVoicesAtTheirIntervalsBesideTheDrySignal)
{
    const std::size_t frames = kRate;
    const auto sine = Sine(440.0, 0.3, kRate, frames, 1);
    auto e = MakeEffect(CLSID_Harmonizer);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::harmonizer::kVoiceCount, 1.0f);
    SetParam(e, fx::harmonizer::VoiceIndex(0, fx::harmonizer::kSemitones), 12.0f);
    SetParam(e, fx::harmonizer::VoiceIndex(0, fx::harmonizer::kLevelDb), 0.0f);
    const auto out = RunAll(e, sine, 1);
    ASSERT_EQ(sine.size(), out.size());
    const std::size_t start = frames / 2 - 8192;
    // The dry tone is where it was, sample for sample in level.
    EXPECT_NEAR(0.3, Amplitude(out, 1, 0, 440.0, kRate, start, 16384), 0.02);
    EXPECT_NEAR(0.3, Amplitude(out, 1, 0, 880.0, kRate, start, 16384), 0.05);
    EXPECT_LT(std::abs(Cents(PeakHz(out, 1, start, 16384, 880.0, kRate), 880.0)), 1.0);
}

// --- impulse responses ------------------------------------------------------------

std::vector<float> Impulse(std::size_t frames, int channels)
{
    std::vector<float> v(frames * static_cast<std::size_t>(channels), 0.0f);
    // Only frame 0 is set, on all channels at once, so the output of a linear effect is its
    // impulse response starting at frame 0.
    for (int c = 0; c < channels; ++c) v[static_cast<std::size_t>(c)] = 1.0f;
    return v;
}

TEST(Echo, RepeatsLandOnTheExactFrameWithTheFeedbackLevel)
{
    auto e = MakeEffect(CLSID_Echo);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
    SetParam(e, fx::echo::kDelayMs, 250.0f); // 11025 frames
    SetParam(e, fx::echo::kFeedbackPercent, 50.0f);
    SetParam(e, fx::echo::kDampingPercent, 0.0f);
    SetParam(e, fx::echo::kWetDb, 0.0f);
    // This must silence the dry path altogether: as a plain gain, -96 dB would leave about 1.6e-5
    // at frame 0, above the 1e-6 allowed below.
    SetParam(e, fx::echo::kDryDb, -96.0f);
    const auto out = RunBlocks(e, Impulse(40000, 2), 2, {1000});
    ASSERT_GE(out.size(), 40000u * 2);
    for (std::size_t i = 0; i < 40000; ++i) {
        // Half of each repeat is fed back, which gives 1, 0.5 and 0.25. The fourth repeat would
        // fall on frame 44100, beyond the 40000 checked.
        const float want = i == 11025 ? 1.0f : i == 22050 ? 0.5f : i == 33075 ? 0.25f : 0.0f;
        ASSERT_NEAR(want, out[2 * i], 1e-6f) << "frame " << i;
        ASSERT_NEAR(want, out[2 * i + 1], 1e-6f) << "frame " << i;
    }
    // Ping-pong: the first repeat on the left, the next on the right.
    SetParam(e, fx::echo::kPingPong, 1.0f);
    // The other settings stay from the run before, so the repeats keep their frames and levels and
    // only change sides. The silent side must be exactly zero.
    const auto pp = RunBlocks(e, Impulse(30000, 2), 2, {777});
    EXPECT_NEAR(1.0f, pp[2 * 11025], 1e-6f);
    EXPECT_EQ(0.0f, pp[2 * 11025 + 1]);
    EXPECT_EQ(0.0f, pp[2 * 22050]);
    EXPECT_NEAR(0.5f, pp[2 * 22050 + 1], 1e-6f);
    // The page's curve says the same.
    float params[fx::echo::kCount];
    // The values are read back from the effect, so the curve is computed from the settings the run
    // really used.
    for (int k = 0; k < fx::echo::kCount; ++k) e.As<IEffectParameters>()->GetParameter(k, &params[k]);
    // The second repeat has half the level, and 20 log10(0.5) is -6.0206 dB.
    EXPECT_NEAR(-6.0206, fx::EchoRepeatDb(params, 2, 1000.0, kRate), 1e-3);
}

TEST(ChorusAndFlanger, AnUnmodulatedVoiceDelaysByTheExactFrame)
{
    for (const CLSID* clsid : {&CLSID_Chorus, &CLSID_Flanger}) {
        auto e = MakeEffect(*clsid);
        ASSERT_EQ(S_OK, e->SetFormat(48000, 1));
        // Comparing addresses is enough, as the loop walks over pointers to these same two
        // objects.
        const bool flanger = clsid == &CLSID_Flanger;
        // Without depth all three voices fall on the same frame, and the expected peak of 1.0
        // means that together they must have the level of one.
        SetParam(e, fx::modulation::kVoices, 3.0f);
        SetParam(e, fx::modulation::kDelayMs, flanger ? 2.0f : 10.0f); // 96 or 480 frames
        SetParam(e, fx::modulation::kDepthMs, 0.0f);
        SetParam(e, fx::modulation::kFeedbackPercent, flanger ? 50.0f : 0.0f);
        SetParam(e, fx::modulation::kMixPercent, 100.0f);
        const auto out = RunBlocks(e, Impulse(2000, 1), 1, {100});
        const std::size_t d = flanger ? 96 : 480;
        // The range holds ten flanger pulses, from frame 96 down to a level of 0.5^9, about 0.002,
        // at frame 960. The chorus has no feedback, so only frame 480 may sound.
        for (std::size_t i = 0; i < 1000; ++i) {
            // The flanger's feedback brings each repeat back at half the level.
            float want = 0.0f;
            if (i == d) want = 1.0f;
            else if (flanger && i > d && i % d == 0) want = std::pow(0.5f, static_cast<float>(i / d - 1));
            ASSERT_NEAR(want, out[i], 1e-6f) << (flanger ? "flanger" : "chorus") << " frame " << i;
        }
    }
    // With depth, the delay follows the curve the page draws.
    float p[fx::modulation::kCount] = {2, 10, 4, 1, 0, 50};
    // The sweep covers the delay and the delay plus the depth, 10 to 14 ms. It starts in the
    // middle and is at its top when the time is 0.25.
    EXPECT_NEAR(12.0, fx::ModulationDelayMs(p, 0, 0.0), 1e-9);
    EXPECT_NEAR(14.0, fx::ModulationDelayMs(p, 0, 0.25), 1e-9);
}

// Decay time (s to -60 dB) of an impulse response's energy, from the slope
// of its backward-integrated energy between -5 and -35 dB.
double DecaySeconds(const std::vector<float>& ir, int channels, double rateHz)
{
    const std::size_t n = ir.size() / channels;
    // The extra last element stays zero, so the sum from the end needs no special case for the
    // last frame.
    std::vector<double> e(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double s = 0.0;
        for (int c = 0; c < channels; ++c) s += static_cast<double>(ir[i * channels + c]) * ir[i * channels + c];
        e[i] = e[i + 1] + s;
    }
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The level is relative to the whole energy, so it starts at 0 dB and never rises; each
        // threshold is crossed once.
        const double db = 10.0 * std::log10(e[i] / e[0]);
        // Zero can stand for "not found yet" because frame 0 is always at 0 dB and never qualifies
        // itself.
        if (a == 0 && db <= -5.0) a = i;
        if (db <= -35.0) {
            b = i;
            break;
        }
    }
    // A response that never falls to -35 dB leaves b at zero, and a silent one gives no valid
    // level at all. Both return 0, which fails the caller's check.
    if (b <= a) return 0.0;
    // The span covers 30 dB and is doubled to 60: at 48 kHz, 19200 frames between the thresholds
    // make 0.8 s.
    return 60.0 / 30.0 * static_cast<double>(b - a) / rateHz;
}

TEST(Reverb, PreDelayIsExactAndTheDecayTimeHoldsWithinTenPercent)
{
    for (float decay : {0.8f, 2.5f}) {
        auto e = MakeEffect(CLSID_Reverb);
        ASSERT_EQ(S_OK, e->SetFormat(48000, 2));
        SetParam(e, fx::reverb::kDecaySeconds, decay);
        SetParam(e, fx::reverb::kPreDelayMs, 20.0f); // 960 frames
        SetParam(e, fx::reverb::kDampingPercent, 0.0f);
        SetParam(e, fx::reverb::kDryDb, -96.0f);
        // The late tail alone decides the decay time.
        SetParam(e, fx::reverb::kEarlyDb, -60.0f);
        // Four seconds are longer than the longest decay tested, so the fall to -35 dB lies within
        // the output.
        const auto out = RunBlocks(e, Impulse(48000 * 4, 2), 2, {4096});
        // Exact zeros are asked for, so neither the dry path nor an early reflection may leak into
        // the pre-delay. The first sound must then be on frame 960 itself.
        for (std::size_t i = 0; i < 960 * 2; ++i) ASSERT_EQ(0.0f, out[i]) << "frame " << i / 2;
        EXPECT_NE(0.0f, out[960 * 2]);
        const double t60 = DecaySeconds(out, 2, 48000.0);
        EXPECT_NEAR(decay, t60, 0.1 * decay) << "decay set to " << decay;
    }
}

// --- convolution -------------------------------------------------------------------

class ConvolutionTest : public ::testing::Test {
protected:
    // Registers the engine's filters once, before any test of the suite has a response file
    // loaded.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
        ASSERT_EQ(S_OK, RegisterEngineFilters());
    }
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in folders of
        // their own, so one clean-up cannot remove another's files.
        dir_ = std::filesystem::temp_directory_path() / ("sv-conv-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // Hands the result back instead of checking it, since some tests expect the load to fail.
    static HRESULT Load(IAudioTransform* e, const std::string& path)
    {
        BSTR b = SysAllocString(path);
        const HRESULT hr = CComPtr<IAudioTransform>(e).As<fx::IImpulseResponse>()->LoadImpulse(b);
        SysFreeString(b);
        return hr;
    }
    static std::string Message(IAudioTransform* e)
    {
        BSTR b = nullptr;
        CComPtr<IAudioTransform>(e).As<fx::IImpulseResponse>()->GetMessage(&b);
        std::string s = BstrToUtf8(b);
        SysFreeString(b);
        return s;
    }

    std::filesystem::path dir_;
};

TEST_F(ConvolutionTest, EqualsTheDirectSumWithinOneInAHundredThousand)
{
    // A decaying noise response longer than both partition sizes.
    const int irFrames = 20000;
    std::mt19937 rng(4);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> ir(static_cast<std::size_t>(irFrames) * 2);
    // The envelope falls to e^-5, below one percent, at the last frame. The direct sum uses these
    // same values, so the file has to keep them as they are, even beyond full scale.
    for (int i = 0; i < irFrames; ++i)
        for (int c = 0; c < 2; ++c) ir[static_cast<std::size_t>(i * 2 + c)] = noise(rng) * std::exp(-i / 4000.0f);
    svtest::WriteWavFile(Path("room.wav"), ir, 2, kRate);

    auto e = MakeEffect(CLSID_ConvolutionReverb);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
    ASSERT_EQ(S_OK, Load(e, Path("room.wav"))) << Message(e);
    SetParam(e, fx::convolution::kWetDb, 0.0f);
    SetParam(e, fx::convolution::kDryDb, -96.0f);
    const auto in = Noise(30000, 2, 9);
    const auto out = RunBlocks(e, in, 2, {1000, 77, 4096});
    // In frames this is 30000 + 20000 = 50000, one more than the 49999 a full convolution fills.
    ASSERT_EQ(in.size() + ir.size(), out.size());

    // The response as the effect uses it: unit energy per channel on average.
    double energy = 0.0;
    for (float v : ir) energy += static_cast<double>(v) * v;
    // Both channels share one factor, taken from their mean energy, so the balance between left
    // and right is kept.
    const double scale = 1.0 / std::sqrt(energy / 2.0);
    double worst = 0.0, top = 0.0;
    const std::size_t n = out.size() / 2;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t t = 0; t < n; t += 3) {
            double ref = 0.0;
            // Keeps t - k within the input: at t = 30000 the sum starts at k = 1, which reads the
            // last input frame, 29999.
            const std::size_t kFirst = t >= 30000 ? t - 29999 : 0;
            for (std::size_t k = kFirst; k <= std::min<std::size_t>(t, irFrames - 1); ++k)
                ref += ir[k * 2 + c] * scale * in[(t - k) * 2 + c];
            worst = std::max(worst, std::abs(ref - out[t * 2 + c]));
            top = std::max(top, std::abs(ref));
        }
    }
    // The error is taken relative to the largest reference value, as a ratio for each sample would
    // blow up where the signal passes through zero.
    EXPECT_LT(worst / top, 1e-5) << "largest error " << worst << " of " << top;
}

TEST_F(ConvolutionTest, AFileThatFailsToOpenLeavesTheResponseAsItWas)
{
    svtest::WriteWavFile(Path("short.wav"), std::vector<float>{1.0f, 0.5f, 0.25f}, 1, kRate);
    std::ofstream(Path("text.wav")) << "not audio at all";
    // 61 seconds at 8 kHz: over the bound.
    svtest::WriteWavFile(Path("long.wav"), std::vector<float>(8000 * 61, 0.01f), 1, 8000);

    auto e = MakeEffect(CLSID_ConvolutionReverb);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    ASSERT_EQ(S_OK, Load(e, Path("short.wav")));
    EXPECT_EQ("", Message(e));
    // The state and the output after a good load are the baseline that every failed load must
    // leave untouched.
    const auto before = SaveState(e);
    const auto in = Noise(5000, 1, 3);
    const auto outBefore = RunAll(e, in, 1);
    // Three ways to fail: content that is not audio, a response that is too long, and a file that
    // was never written.
    for (const char* bad : {"text.wav", "long.wav", "missing.wav"}) {
        EXPECT_TRUE(FAILED(Load(e, Path(bad)))) << bad;
        EXPECT_NE("", Message(e)) << bad;
        EXPECT_EQ(before, SaveState(e)) << bad;
    }
    // An equal state does not prove that the response in use survived, so the sound itself is
    // compared as well.
    const auto outAfter = RunAll(e, in, 1);
    ASSERT_EQ(outBefore.size(), outAfter.size());
    EXPECT_EQ(0, std::memcmp(outBefore.data(), outAfter.data(), outBefore.size() * sizeof(float)));

    // The state names the file and brings it back.
    auto other = MakeEffect(CLSID_ConvolutionReverb);
    ASSERT_EQ(S_OK, other->SetFormat(kRate, 1));
    // The response comes back from its file, so short.wav must still be in the folder at this
    // point.
    ASSERT_EQ(S_OK, LoadState(other, before));
    const auto outOther = RunAll(other, in, 1);
    EXPECT_EQ(0, std::memcmp(outBefore.data(), outOther.data(), outBefore.size() * sizeof(float)));
}

TEST_F(ConvolutionTest, AResponseAtAnotherRateIsBroughtToTheRunsRate)
{
    // A single pulse at 22.05 kHz, two samples in: at 44.1 kHz its peak is at frame 4.
    std::vector<float> pulse(200, 0.0f);
    pulse[2] = 1.0f;
    svtest::WriteWavFile(Path("pulse.wav"), pulse, 1, 22050);
    auto e = MakeEffect(CLSID_ConvolutionReverb);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    ASSERT_EQ(S_OK, Load(e, Path("pulse.wav")));
    LONGLONG frames = 0;
    SHORT channels = 0;
    LONG rate = 0;
    e.As<fx::IImpulseResponse>()->GetImpulseFormat(&frames, &channels, &rate);
    // The format reported is that of the file, not of the response converted to the run's rate.
    EXPECT_EQ(200, frames);
    EXPECT_EQ(22050, rate);
    // With the dry path on, the input pulse at frame 0 could be taken for the peak.
    SetParam(e, fx::convolution::kDryDb, -96.0f);
    const auto out = RunAll(e, Impulse(1000, 1), 1);
    // Compared by magnitude, because a converted pulse swings to both signs around its peak. Only
    // the position counts, so the wet level may stay as it is.
    const auto peak = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(4, peak - out.begin());
}

} // namespace

} // namespace fxtest
