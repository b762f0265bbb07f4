// The effects against closed forms: exact gains and matrices, filter
// responses against their analog designs, crossovers that sum flat, the
// limiter's ceiling, the compressor's curve and timing, the generator's
// purity and the distortion's aliasing.
#include <algorithm>
#include <cstring>
#include <random>

#include "effect_support.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

// An impulse after some silence: effects that run linear-phase filters
// ring before it, and that ringing belongs to the response.
constexpr std::size_t kImpulseAt = 1000;
// Frames are interleaved, so the unit sample goes into each channel at frame 1000, which for
// stereo means elements 2000 and 2001. The caller must ask for more than 1000 frames, or the write
// would land past the end of the vector.
std::vector<float> Impulse(std::size_t frames, int channels)
{
    std::vector<float> v(frames * channels, 0.0f);
    for (int c = 0; c < channels; ++c) v[kImpulseAt * channels + c] = 1.0f;
    return v;
}

// Spaces the frequencies by a constant ratio and includes both ends. From 20 to 20000 Hz in 120
// points, each is about 1.06 times the one before. The count must be at least 2, since count - 1
// is the divisor.
std::vector<double> LogFrequencies(double from, double to, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i) f.push_back(from * std::pow(to / from, i / static_cast<double>(count - 1)));
    return f;
}

// Equality is exact, so the effect must multiply by one float gain and nothing else. The input
// reaches 1.5, beyond full scale, so clipping would fail too, and the very first sample already
// needs the final gain rather than a ramp towards it.
TEST(EffectGain, AdjustVolumeIsTheFloatProduct)
{
    auto e = MakeEffect(CLSID_AdjustVolume);
    e->SetFormat(48000, 2);
    SetParam(e, fx::volume::kGainDb, -7.3f);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.5f, 1.5f);
    std::vector<float> in(10000);
    for (auto& v : in) v = d(rng);
    const auto out = RunAll(e, in, 2);
    // The power is taken in double from the float -7.3f, because that is the value the parameter
    // holds. Starting from the double -7.3 could round to a neighbouring float and break the exact
    // comparison.
    const float g = static_cast<float>(std::pow(10.0, static_cast<double>(-7.3f) / 20.0));
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(in[i] * g, out[i]);
}

TEST(EffectGain, ChannelMixerAppliesItsMatrix)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<std::pair<int, float>> cells; // over the identity
        std::vector<std::vector<float>> matrix;   // expected full matrix
    };
    const Case cases[] = {
        {"swap", 2, {{fx::mixer::MatrixIndex(0, 0), 0}, {fx::mixer::MatrixIndex(0, 1), 1}, {fx::mixer::MatrixIndex(1, 0), 1}, {fx::mixer::MatrixIndex(1, 1), 0}},
         {{0, 1}, {1, 0}}},
        {"three", 3, {{fx::mixer::MatrixIndex(0, 2), 0.5f}, {fx::mixer::MatrixIndex(2, 0), -1.25f}, {fx::mixer::MatrixIndex(1, 1), 0.25f}},
         {{1, 0, 0.5f}, {0, 0.25f, 0}, {-1.25f, 0, 1}}},
    };
    // Cells that a case does not set must keep their identity value. In "three" only output 1's
    // own gain is changed on the diagonal, so outputs 0 and 2 still carry their own channel at 1.
    for (const auto& c : cases) {
        auto e = MakeEffect(CLSID_ChannelMixer);
        e->SetFormat(44100, static_cast<SHORT>(c.channels));
        for (auto [index, value] : c.cells) SetParam(e, index, value);
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        std::vector<float> in(static_cast<std::size_t>(3000 * c.channels));
        for (auto& v : in) v = d(rng);
        const auto out = RunAll(e, in, c.channels);
        for (std::size_t f = 0; f < 3000; ++f)
            for (int o = 0; o < c.channels; ++o) {
                double want = 0.0;
                // Rows are outputs and columns are inputs, as in MatrixIndex(output, input). In
                // "three", a frame with 0.4 in channel 0 and 0.2 in channel 2 gives 0.4 + 0.5 *
                // 0.2 = 0.5 on output 0 and -1.25 * 0.4 + 0.2 = -0.3 on output 2.
                for (int i = 0; i < c.channels; ++i) want += c.matrix[o][i] * in[f * c.channels + i];
                ASSERT_NEAR(want, out[f * c.channels + o], 4e-7) << c.name;
            }
    }
}

TEST(EffectGain, FadeShapesFollowTheirFormulas)
{
    auto e = MakeEffect(CLSID_Fades);
    e->SetFormat(8000, 1);
    // With 801 frames the last index is 800, so frame 200 lies at exactly a quarter of the fade.
    const std::int64_t n = 801;
    // The section's end is exclusive: frames 0 to 800 belong to it. The fade-in length is left
    // alone, and the checks below expect it to span the whole section.
    e->SetSection(0, n);
    const std::vector<float> ones(static_cast<std::size_t>(n), 1.0f);
    for (int shape = 0; shape < 4; ++shape) {
        SetParam(e, fx::fades::kInShape, static_cast<float>(shape));
        // The same effect runs once for each shape, so each run has to begin again at the
        // section's first frame; otherwise out[0] would not be 0 from the second shape on.
        const auto out = RunAll(e, ones, 1);
        EXPECT_EQ(0.0f, out[0]);
        EXPECT_EQ(1.0f, out[static_cast<std::size_t>(n - 1)]);
        const double t = 200.0 / 800.0;
        // At t = 0.25 the four formulas give about 0.25, 0.512, 0.0218 and 0.146, far enough apart
        // that a mixed-up shape cannot pass the 1e-6 tolerance.
        const double want[] = {t, std::log10(1 + 9 * t), (std::pow(100.0, t) - 1) / 99, 0.5 - 0.5 * std::cos(std::numbers::pi * t)};
        EXPECT_NEAR(want[shape], out[200], 1e-6) << shape;
    }
    // A fade-out ends at silence on the last frame of the section.
    SetParam(e, fx::fades::kFadeIn, 0);
    SetParam(e, fx::fades::kFadeOut, 1);
    // 50 ms at 8000 Hz is 400 frames, so the fade-out runs from frame 400, still at full level, to
    // frame 800. Frame 600 is its midpoint, where about 0.5 is expected. The fade-in is switched
    // off above so that it does not lower these frames.
    SetParam(e, fx::fades::kOutMs, 50);
    const auto out = RunAll(e, ones, 1);
    EXPECT_EQ(1.0f, out[400]);
    EXPECT_EQ(0.0f, out[static_cast<std::size_t>(n - 1)]);
    EXPECT_NEAR(0.5, out[static_cast<std::size_t>(n - 1 - 200)], 0.01);
}

TEST(EffectGain, VolumeCurveInterpolatesItsPointsOverTheSection)
{
    auto e = MakeEffect(CLSID_VolumeCurve);
    e->SetFormat(8000, 1);
    // The section holds 1101 - 100 = 1001 frames, so output index 500 sits at position 0.5 and
    // index 1000 at position 1.
    e->SetSection(100, 1101);
    // Point 0 is not set here; the check on out[0] relies on its default giving unity gain at the
    // start.
    SetParam(e, fx::curve::kPointCount, 3);
    // Points given out of order are sorted.
    SetParam(e, fx::curve::PositionIndex(1), 1.0f);
    SetParam(e, fx::curve::GainIndex(1), -96.0f);
    SetParam(e, fx::curve::PositionIndex(2), 0.5f);
    SetParam(e, fx::curve::GainIndex(2), -6.0206f);
    const auto out = RunAll(e, std::vector<float>(1001, 1.0f), 1);
    EXPECT_FLOAT_EQ(1.0f, out[0]);
    // Interpolation is linear in amplitude, not in dB: -6.0206 dB is a gain of 0.5, and halfway
    // from 1.0 to 0.5 is 0.75. A straight line in dB would give about 0.707 here.
    EXPECT_NEAR(0.75, out[250], 1e-4);
    EXPECT_NEAR(0.5, out[500], 1e-4);
    // -96 dB as a plain gain would be about 1.6e-5, so the exact zero requires the effect to treat
    // that value as silence.
    EXPECT_EQ(0.0f, out[1000]);
}

TEST(EffectResponse, EqualizerFollowsItsAnalogDesignToNearNyquist)
{
    struct Band {
        int type;
        float hz, db, q;
    };
    const std::vector<std::vector<Band>> settings = {
        {{0, 100, 6, 1}, {0, 8000, -9, 2}, {2, 12000, 4, 0.7f}, {1, 60, -3, 0.7f}},
        {{0, 15000, 12, 1.5f}, {0, 1000, -12, 4}, {0, 3500, 6, 0.5f}},
        {{2, 5000, -6, 1}, {0, 18000, -8, 3}},
    };
    for (int rate : {44100, 48000, 96000}) {
        for (std::size_t s = 0; s < settings.size(); ++s) {
            auto e = MakeEffect(CLSID_Equalizer);
            e->SetFormat(rate, 1);
            std::vector<float> params(fx::eq::kCount);
            // Bands are switched off first, so that those a setting does not use add nothing to
            // the measured response.
            for (int b = 0; b < fx::eq::kBands; ++b) SetParam(e, fx::eq::BandIndex(b, fx::eq::kEnabled), 0);
            for (std::size_t b = 0; b < settings[s].size(); ++b) {
                const Band& band = settings[s][b];
                const int k = static_cast<int>(b);
                SetParam(e, fx::eq::BandIndex(k, fx::eq::kEnabled), 1);
                SetParam(e, fx::eq::BandIndex(k, fx::eq::kType), static_cast<float>(band.type));
                SetParam(e, fx::eq::BandIndex(k, fx::eq::kFreqHz), band.hz);
                SetParam(e, fx::eq::BandIndex(k, fx::eq::kGainDb), band.db);
                SetParam(e, fx::eq::BandIndex(k, fx::eq::kQ), band.q);
            }
            // One graphic slider is raised in each setting, so the graphic part is checked
            // together with the parametric bands.
            SetParam(e, fx::eq::GraphicIndex(5), 3.0f);
            auto p = e.As<IEffectParameters>();
            // The reference curve is computed from the parameters read back from the effect,
            // including those left at their defaults, so both sides describe the same setting.
            for (int i = 0; i < fx::eq::kCount; ++i) p->GetParameter(i, &params[static_cast<std::size_t>(i)]);
            const auto ir = RunAll(e, Impulse(static_cast<std::size_t>(rate / 2), 1), 1);
            double worst = 0.0, at = 0.0;
            // The sweep stops at 0.45 of the rate, 19845 Hz at 44100, close to the Nyquist limit
            // of 22050. A plain bilinear design bends away from its analog curve up there, which
            // the 0.05 dB limit would catch.
            for (double hz : LogFrequencies(20.0, 0.45 * rate, 160)) {
                const double err = std::abs(ResponseDb(ir, 1, hz, rate) - fx::EqualizerAnalogResponseDb(params.data(), hz));
                // Only the largest error is kept, along with its frequency, so a failure reports
                // one useful point instead of up to 160.
                if (err > worst) worst = err, at = hz;
            }
            EXPECT_LT(worst, 0.05) << "setting " << s << " at " << rate << " Hz, worst at " << at << " Hz";
        }
    }
}

TEST(EffectResponse, PhonoCurvesFollowTheirTimeConstantsFrom20HzTo20kHz)
{
    for (int curve = 0; curve < 6; ++curve) {
        for (int rate : {44100, 48000, 96000}) {
            auto e = MakeEffect(CLSID_PhonoFilter);
            e->SetFormat(rate, 1);
            SetParam(e, fx::phono::kCurve, static_cast<float>(curve));
            const float params[] = {static_cast<float>(curve), 0.0f};
            // A full second of response is taken, so that the slow low-frequency tail has died
            // away before the level at 20 Hz is measured.
            const auto ir = RunAll(e, Impulse(static_cast<std::size_t>(rate), 1), 1);
            double worst = 0.0, at = 0.0;
            for (double hz : LogFrequencies(20.0, 20000.0, 120)) {
                const double err = std::abs(ResponseDb(ir, 1, hz, rate) - fx::PhonoAnalogResponseDb(params, hz));
                if (err > worst) worst = err, at = hz;
            }
            EXPECT_LT(worst, 0.1) << "curve " << curve << " at " << rate << " Hz, worst at " << at << " Hz";
        }
    }
    // RIAA by its textbook points: +19.3 dB at 20 Hz, 0 at 1 kHz, -19.6 dB at 20 kHz.
    const float riaa[] = {0.0f, 0.0f};
    // The loop above only compares the effect with the reference function, so an error common to
    // both would pass. These points tie the reference itself to known values.
    EXPECT_NEAR(19.27, fx::PhonoAnalogResponseDb(riaa, 20.0), 0.05);
    EXPECT_NEAR(0.0, fx::PhonoAnalogResponseDb(riaa, 1000.0), 1e-9);
    EXPECT_NEAR(-19.62, fx::PhonoAnalogResponseDb(riaa, 20000.0), 0.05);
}

// The choice values 0 to 2 stand for 3 to 5 bands, as the failure message counts them. Only the
// level of the sum is compared, so phase shifted by the crossovers does not count as an error.
TEST(EffectResponse, MultibandCrossoversSumFlat)
{
    for (int bands = 0; bands < 3; ++bands) {
        auto e = MakeEffect(CLSID_MultibandCompressor);
        e->SetFormat(44100, 2);
        SetParam(e, fx::multiband::kBandsChoice, static_cast<float>(bands));
        // Compression out of the way: only the crossovers remain.
        for (int b = 0; b < fx::multiband::kMaxBands; ++b)
            SetParam(e, fx::multiband::BandIndex(b, fx::multiband::kRatio), 1.0f);
        const auto ir = RunAll(e, Impulse(32768, 2), 2);
        for (double hz : LogFrequencies(20.0, 0.45 * 44100, 100))
            ASSERT_NEAR(0.0, ResponseDb(ir, 2, hz, 44100), 0.1) << 3 + bands << " bands at " << hz;
    }
}

// Covers each combination of ceiling, release, look-ahead and link with three signals that are
// hard in different ways. The 12 dB of input gain multiplies them by about 3.98, so even the
// full-scale sweep is far above both ceilings.
TEST(EffectDynamics, LimiterNeverExceedsItsCeiling)
{
    const int rate = 44100;
    std::vector<std::pair<const char*, std::vector<float>>> signals;
    {
        std::vector<float> bursts(static_cast<std::size_t>(rate) * 2);
        for (std::size_t i = 0; i < bursts.size() / 2; ++i) {
            // 2000 loud frames are followed by 4000 quiet ones, so the limiter has to catch a
            // fresh attack again and again after it has had time to release.
            const bool on = (i / 2000) % 3 == 0;
            const float v = on ? ((i / 20) % 2 ? 3.9f : -3.9f) : 0.01f;
            bursts[2 * i] = v;
            // The second channel is the first one inverted. A detector that summed the channels
            // would see silence, so the level must come from the absolute values.
            bursts[2 * i + 1] = -v;
        }
        signals.push_back({"square bursts", bursts});
    }
    {
        std::mt19937 rng(5);
        std::normal_distribution<float> n(0.0f, 2.0f);
        std::vector<float> clipped(static_cast<std::size_t>(rate) * 2);
        // The clamp lies at two standard deviations, so about 4.5% of the samples sit exactly at
        // 4.0 and peaks come at irregular distances.
        for (auto& v : clipped) v = std::clamp(n(rng), -4.0f, 4.0f);
        signals.push_back({"clipped noise", clipped});
    }
    {
        std::vector<float> sweep(static_cast<std::size_t>(rate) * 2);
        double phase = 0.0;
        for (std::size_t i = 0; i < sweep.size() / 2; ++i) {
            const double t = static_cast<double>(i) / (sweep.size() / 2);
            // The phase is accumulated because the frequency changes with each frame, rising from
            // 20 Hz to 20 kHz over one second. Multiplying the current frequency by the time would
            // give a different sweep.
            phase += 2.0 * std::numbers::pi * 20.0 * std::pow(1000.0, t) / rate;
            sweep[2 * i] = sweep[2 * i + 1] = static_cast<float>(std::sin(phase));
        }
        signals.push_back({"full-scale sweep", sweep});
    }
    for (float ceilingDb : {-0.3f, -6.0f}) {
        for (float releaseMs : {1.0f, 50.0f}) {
            for (float lookMs : {0.5f, 5.0f}) {
                for (float link : {0.0f, 1.0f}) {
                    auto e = MakeEffect(CLSID_Limiter);
                    e->SetFormat(rate, 2);
                    SetParam(e, fx::limiter::kInputGainDb, 12.0f);
                    SetParam(e, fx::limiter::kCeilingDb, ceilingDb);
                    SetParam(e, fx::limiter::kReleaseMs, releaseMs);
                    SetParam(e, fx::limiter::kLookaheadMs, lookMs);
                    SetParam(e, fx::limiter::kLink, link);
                    const float ceiling = static_cast<float>(std::pow(10.0, ceilingDb / 20.0));
                    for (const auto& [name, in] : signals) {
                        const auto out = RunAll(e, in, 2);
                        float peak = 0.0f;
                        for (float v : out) peak = std::max(peak, std::abs(v));
                        // There is no tolerance: not even a rounding step above the float ceiling
                        // is allowed.
                        EXPECT_LE(peak, ceiling) << name << " ceiling " << ceilingDb << " release " << releaseMs;
                        // The lower bound keeps a limiter that mutes or reduces far too much from
                        // passing the ceiling check.
                        EXPECT_GT(peak, ceiling * 0.9f) << name;
                    }
                }
            }
        }
    }
}

// A limiter at rest (nothing near the ceiling for a while) passes the signal
// unchanged, and takes a quiet stretch at once in whole chunks: bursts a few
// hundred frames long between quiet stretches, cut into blocks that move
// where chunks start, must give what the frame-by-frame steps give.
TEST(EffectDynamics, LimiterAtRestPassesTheSignalInAnyBlocks)
{
    const int rate = 44100, channels = 2;
    const std::size_t frames = static_cast<std::size_t>(rate) * 3;
    // The last two bursts start 899 frames apart, which leaves 599 quiet frames, about 13.6 ms,
    // between them. With the 50 ms release the second one arrives before the gain has recovered;
    // with 1 ms it has largely done so.
    const std::size_t bursts[] = {20011, 31000, 47777, 90001, 90900};
    std::vector<float> in(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const bool loud = std::any_of(std::begin(bursts), std::end(bursts), [&](std::size_t b) { return i >= b && i < b + 300; });
        for (int c = 0; c < channels; ++c)
            in[i * channels + c] = loud ? ((i / 7) % 2 ? 3.0f : -2.5f) * (c + 1)
                                        : 0.05f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) * (c + 1)));
    }
    for (float releaseMs : {1.0f, 50.0f}) {
        for (float link : {0.0f, 1.0f}) {
            auto e = MakeEffect(CLSID_Limiter);
            e->SetFormat(rate, channels);
            SetParam(e, fx::limiter::kReleaseMs, releaseMs);
            SetParam(e, fx::limiter::kLink, link);
            // The run in one single block is the reference that the cut runs are held against.
            const auto whole = RunBlocks(e, in, channels, {static_cast<int>(frames)});
            // Output has the input's length, and the samples below are compared at equal indices,
            // so the look-ahead must not show up as a delay.
            ASSERT_EQ(in.size(), whole.size());
            // Before the first burst's look-ahead the limiter has been at rest
            // since its box filled.
            for (std::size_t i = 1000 * channels; i < (bursts[0] - 1000) * channels; ++i)
                ASSERT_EQ(in[i], whole[i]) << "sample " << i << " release " << releaseMs << " link " << link;
            for (const auto& parts : std::vector<std::vector<int>>{{1}, {511, 3}, {700, 129}}) {
                const auto cut = RunBlocks(e, in, channels, parts);
                ASSERT_EQ(whole.size(), cut.size());
                // The comparison is bitwise, stricter than ==, which would accept a -0.0 in place
                // of 0.0.
                EXPECT_EQ(0, std::memcmp(whole.data(), cut.data(), whole.size() * sizeof(float)))
                    << "blocks of " << parts[0] << " release " << releaseMs << " link " << link;
            }
        }
    }
}

// For the compressor at 0 dB in, the signal is 20 dB over the threshold; ratio 4 leaves 5 dB of
// that, so -15 dB, and the makeup lifts it to -13 dB.
TEST(EffectDynamics, CompressorAndExpanderFollowTheirStaticCurves)
{
    const int rate = 48000;
    for (int mode : {0, 1}) {
        auto e = MakeEffect(CLSID_DynamicProcessor);
        e->SetFormat(rate, 1);
        SetParam(e, fx::dynamics::kMode, static_cast<float>(mode));
        SetParam(e, fx::dynamics::kThresholdDb, -20.0f);
        SetParam(e, fx::dynamics::kRatio, 4.0f);
        SetParam(e, fx::dynamics::kKneeDb, 6.0f);
        SetParam(e, fx::dynamics::kMakeupDb, 2.0f);
        SetParam(e, fx::dynamics::kRangeDb, -40.0f);
        std::vector<float> params(fx::dynamics::kCount);
        for (int i = 0; i < fx::dynamics::kCount; ++i) e.As<IEffectParameters>()->GetParameter(i, &params[static_cast<std::size_t>(i)]);
        // Steps of 2.5 are exact in binary, so the loop does reach 0.0 and tests 17 levels.
        for (double inDb = -40.0; inDb <= 0.0; inDb += 2.5) {
            const auto in = Sine(1000.0, std::pow(10.0, inDb / 20.0), rate, static_cast<std::size_t>(rate) * 2, 1);
            const auto out = RunAll(e, in, 1);
            // Only the last half second of the two is measured, after the gain has settled. At 48
            // samples per cycle the highest sample lies within 0.02 dB of the sine's crest, well
            // inside the 0.2 dB tolerance.
            const std::size_t from = static_cast<std::size_t>(rate) * 3 / 2;
            float peak = 0.0f;
            for (std::size_t i = from; i < out.size(); ++i) peak = std::max(peak, std::abs(out[i]));
            EXPECT_NEAR(fx::DynamicsStaticCurveDb(params.data(), inDb), 20.0 * std::log10(peak), 0.2)
                << (mode ? "expander" : "compressor") << " at " << inDb << " dB";
        }
    }
}

TEST(EffectDynamics, AttackAndReleaseTakeTheirSetTimes)
{
    const int rate = 48000;
    const double attackMs = 20.0, releaseMs = 200.0;
    auto e = MakeEffect(CLSID_DynamicProcessor);
    e->SetFormat(rate, 1);
    SetParam(e, fx::dynamics::kThresholdDb, -30.0f);
    SetParam(e, fx::dynamics::kRatio, 10.0f);
    SetParam(e, fx::dynamics::kKneeDb, 0.0f);
    SetParam(e, fx::dynamics::kAttackMs, static_cast<float>(attackMs));
    SetParam(e, fx::dynamics::kReleaseMs, static_cast<float>(releaseMs));
    // A steady level that steps up and back down: the gain is out / in.
    const std::size_t step = static_cast<std::size_t>(rate), back = 2 * step;
    std::vector<float> in(3 * step);
    // 0.01 is -40 dB, 10 dB below the threshold, so the gain rests there; 0.5 is about -6 dB, 24
    // dB above it. The input is constant within each part and not zero, which makes out / in a
    // valid gain at each frame.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = i >= step && i < back ? 0.5f : 0.01f;
    const auto out = RunAll(e, in, 1);
    auto grDb = [&](std::size_t i) { return 20.0 * std::log10(out[i] / in[i]); };
    // The last loud frame holds the settled reduction. With ratio 10 about nine tenths of the 24
    // dB excess goes, some -21.6 dB.
    const double full = grDb(back - 1);
    ASSERT_LT(full, -10.0);
    // Counts frames until the gain crosses the target. If it does not, the search stops at the end
    // of the signal and returns 2000 ms for the attack or 1000 ms for the release, which fails the
    // checks.
    auto timeTo = [&](std::size_t from, double target, bool falling) {
        std::size_t i = from;
        while (i < in.size() && (falling ? grDb(i) > target : grDb(i) < target)) ++i;
        return 1000.0 * static_cast<double>(i - from) / rate;
    };
    // The set times are time constants on the gain in dB: the attack has covered 63% of the way,
    // about -13.6 dB, after 20 ms, and the release has 37% left, about -7.9 dB, after 200 ms.
    EXPECT_NEAR(attackMs, timeTo(step, full * (1 - std::exp(-1.0)), true), attackMs * 0.1);
    EXPECT_NEAR(releaseMs, timeTo(back, full * std::exp(-1.0), false), releaseMs * 0.1);
}

TEST(EffectGenerator, SineIsPureAndOnFrequency)
{
    const int rate = 48000;
    auto e = MakeEffect(CLSID_SignalGenerator);
    e->SetFormat(rate, 1);
    SetParam(e, fx::generator::kFrequencyHz, 997.0f);
    SetParam(e, fx::generator::kLevelDb, -1.0f);
    const auto out = RunAll(e, std::vector<float>(static_cast<std::size_t>(rate) * 2), 1);
    const double amp = std::pow(10.0, -1.0 / 20.0);
    // The sine must start at phase zero and keep its phase for all 96000 frames; 2e-7 is only a
    // few float steps at this level, so a slowly drifting phase would show.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(amp * std::sin(2.0 * std::numbers::pi * 997.0 * static_cast<double>(i) / rate), out[i], 2e-7);
    // One second is a whole number of cycles: every harmonic sits on its bin.
    EXPECT_NEAR(amp, Amplitude(out, 1, 0, 997.0, rate, static_cast<std::size_t>(rate), static_cast<std::size_t>(rate)), 1e-6);
    // Harmonics 2 to 24 are checked, the last at 23928 Hz, just under Nyquist. The tiny addend
    // keeps the logarithm finite if an amplitude comes out as zero.
    for (int h = 2; h * 997 < rate / 2; ++h)
        EXPECT_LT(20.0 * std::log10(Amplitude(out, 1, 0, 997.0 * h, rate, static_cast<std::size_t>(rate), static_cast<std::size_t>(rate)) + 1e-30), -120.0)
            << "harmonic " << h;
}

TEST(EffectGenerator, WaveformsStayWithinTheirLevel)
{
    for (int wave = 0; wave < 8; ++wave) {
        auto e = MakeEffect(CLSID_SignalGenerator);
        e->SetFormat(44100, 2);
        e->SetSection(0, 44100);
        SetParam(e, fx::generator::kWaveform, static_cast<float>(wave));
        SetParam(e, fx::generator::kLevelDb, -6.0f);
        // The input is a constant 0.9, above the highest level allowed below, so a generator that
        // passed or mixed in its input would fail, and waveform 7 must give true silence in spite
        // of it.
        const auto out = RunAll(e, std::vector<float>(88200, 0.9f), 2);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::abs(v));
        if (wave == 7) EXPECT_EQ(0.0f, peak);
        else {
            EXPECT_GT(peak, 0.25f) << wave;
            EXPECT_LT(peak, 0.5f * 1.1f) << wave;
        }
    }
}

// Harmonics above 22050 Hz fold back if the shaping is not oversampled well enough. The fifth, at
// 25000 Hz, would land at 44100 - 25000 = 19100 Hz, which is no multiple of 5000 and so stands out
// from the real harmonics.
TEST(EffectDistortion, HarmonicsDoNotFoldBackIntoTheAudioBand)
{
    const int rate = 44100;
    for (float drive : {12.0f, 24.0f}) {
        for (int shape : {0, 2}) {
            auto e = MakeEffect(CLSID_Distortion);
            e->SetFormat(rate, 1);
            SetParam(e, fx::distortion::kDriveDb, drive);
            SetParam(e, fx::distortion::kShape, static_cast<float>(shape));
            const auto out = RunAll(e, Sine(5000.0, 0.5, rate, 22050, 1), 1);
            // 4410 frames: 10 Hz bins, 5 kHz and its harmonics exact.
            const std::size_t start = 11025, n = 4410;
            const double fundamental = Amplitude(out, 1, 0, 5000.0, rate, start, n);
            double worst = 0.0, at = 0.0;
            for (int bin = 1; bin * 10 < 20000; ++bin) {
                if (bin % 500 == 0) continue; // a harmonic
                const double a = Amplitude(out, 1, 0, bin * 10.0, rate, start, n);
                if (a > worst) worst = a, at = bin * 10.0;
            }
            EXPECT_LT(20.0 * std::log10(worst / fundamental), -80.0)
                << "drive " << drive << " shape " << shape << " worst at " << at << " Hz";
            // An effect that left the sine alone would pass the aliasing check, so the third
            // harmonic must reach at least -60 dB relative to the fundamental.
            EXPECT_GT(Amplitude(out, 1, 0, 15000.0, rate, start, n), fundamental * 1e-3) << "it does distort";
        }
    }
}

TEST(EffectDistortion, EveryChannelComesOutAsIfAlone)
{
    // The channels go through the oversampling chain interleaved: each must
    // come out exactly as it does on its own, whatever its neighbours carry.
    const int rate = 44100;
    const std::size_t frames = 5000;
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    std::vector<std::vector<float>> lanes(8, std::vector<float>(frames));
    for (auto& lane : lanes)
        for (float& v : lane) v = noise(rng);
    // Channel c is fed from lanes[c], read by reference at the time of the call. The mix below
    // 100% and the tone setting bring the dry path and the tone stage into the comparison.
    auto run = [&](int channels, int shape) {
        auto e = MakeEffect(CLSID_Distortion);
        e->SetFormat(rate, static_cast<short>(channels));
        SetParam(e, fx::distortion::kDriveDb, 18.0f);
        SetParam(e, fx::distortion::kShape, static_cast<float>(shape));
        SetParam(e, fx::distortion::kMixPercent, 80.0f);
        SetParam(e, fx::distortion::kToneHz, 6000.0f);
        std::vector<float> in(frames * static_cast<std::size_t>(channels));
        for (std::size_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) in[f * channels + c] = lanes[static_cast<std::size_t>(c)][f];
        return RunAll(e, in, channels);
    };
    for (int shape = 0; shape < 4; ++shape) {
        std::vector<std::vector<float>> alone;
        for (int c = 0; c < 8; ++c) {
            // A one-channel run reads only lanes[0], so lane c is swapped in for the run. Swapping
            // back afterwards matters: the later runs expect the lanes in their original order.
            std::swap(lanes[0], lanes[static_cast<std::size_t>(c)]);
            alone.push_back(run(1, shape));
            std::swap(lanes[0], lanes[static_cast<std::size_t>(c)]);
        }
        for (int channels : {2, 3, 8}) {
            const auto out = run(channels, shape);
            ASSERT_EQ(frames * static_cast<std::size_t>(channels), out.size());
            for (int c = 0; c < channels; ++c)
                for (std::size_t f = 0; f < frames; ++f)
                    ASSERT_EQ(alone[static_cast<std::size_t>(c)][f], out[f * channels + c])
                        << "shape " << shape << ", channel " << c << " of " << channels << ", frame " << f;
        }
    }
}

// Process is called directly, so that both blocks belong to one continuous stream and the
// parameter changes between them.
TEST(EffectSmoothing, GainChangesBetweenBlocksRampInsteadOfJumping)
{
    auto e = MakeEffect(CLSID_AdjustVolume);
    e->SetFormat(48000, 1);
    e->Reset();
    auto process = [&](std::size_t n) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n));
        void* d;
        SafeArrayAccessData(block, &d);
        std::fill_n(static_cast<float*>(d), n, 1.0f);
        // The data must be released before the array is destroyed, since SafeArrayDestroy refuses
        // an array that is still locked. The input block remains the caller's and is freed here
        // after Process returns.
        SafeArrayUnaccessData(block);
        SAFEARRAY* out = nullptr;
        e->Process(block, &out);
        SafeArrayDestroy(block);
        return Drain(out);
    };
    // The first block lets the effect run at its initial gain; without it there would be no
    // earlier gain to ramp from.
    process(100);
    SetParam(e, fx::volume::kGainDb, -40.0f);
    const auto out = process(2000);
    EXPECT_LT(1.0f - out[0], 0.01f);
    // Falling from 1.0 to 0.01 in steps below 0.002 takes at least 495 frames, about 10 ms, and
    // the last check requires the ramp to be complete within the 2000 frames of the block.
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LT(out[i - 1] - out[i], 0.002f);
    EXPECT_FLOAT_EQ(0.01f, out.back());
}

} // namespace
