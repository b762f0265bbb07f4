// Algorithmic reverb: a pre-delay, a tapped line of early reflections and a
// feedback delay network of eight lines mixed by an orthogonal (Hadamard)
// matrix. Each line loses 60 dB over the decay time at low and middle
// frequencies (its gain follows its length). Damping shortens the treble's
// decay against the set one: a second-order high shelf in each line, with
// its corner at a fixed frequency, lowers the gain per pass above it so
// that the treble decays in a fraction of the set time, and the line's gain
// is exact at 1 kHz, so the middle of the band keeps the set decay at every
// damping and rate. All lines are sized at the format for the largest room,
// so nothing allocates while a run goes on.
#include <array>
#include <vector>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/time_space_params.h"

namespace sv::fx {

namespace {

constexpr int kLines = 8;
// Line lengths (ms) of the largest room; mutually prime once in frames.
constexpr double kLineMs[kLines] = {29.7, 37.1, 41.1, 43.7, 53.3, 59.9, 67.1, 73.1};
// Early reflections (ms after the pre-delay, in the largest room) and their
// gains; the first comes with the pre-delay itself.
constexpr int kTaps = 8;
constexpr double kTapMs[kTaps] = {0.0, 7.1, 11.3, 17.9, 23.3, 29.9, 37.7, 43.1};
constexpr float kTapGain[kTaps] = {0.85f, 0.72f, 0.66f, 0.55f, 0.47f, 0.41f, 0.35f, 0.30f};
constexpr double kMaxPreDelayMs = 200.0;
constexpr double kMaxTailSeconds = 30.0;

// Damping: the treble's decay time as a fraction of the set one, from 1 at
// 0 % to kMinTrebleRatio at 100 %, above the shelf's corner.
constexpr double kMinTrebleRatio = 0.2;
constexpr double kShelfCornerHz = 4000.0;
constexpr double kShelfQ = 0.707;
// The frequency at which a line's gain gives the set decay exactly.
constexpr double kMidHz = 1000.0;
double ShelfCornerHz(int rateHz) { return std::min(kShelfCornerHz, 0.3 * rateHz); }
double TrebleRatio(double dampingPercent) { return 1.0 - (1.0 - kMinTrebleRatio) * std::clamp(dampingPercent, 0.0, 100.0) / 100.0; }

// The line filter: gain midGain at kMidHz, about trebleGain far above the
// corner, bilinear with the corner prewarped.
BiquadCoefs DampingFilter(double midGain, double trebleGain, int rateHz)
{
    const double fc = ShelfCornerHz(rateHz);
    const double w = 2.0 * std::numbers::pi * fc;
    // High shelf from 1 to A^2 = trebleGain / midGain.
    const double A = std::sqrt(trebleGain / midGain), rA = std::sqrt(A);
    const AnalogSection shelf{A * A, A * rA * w / kShelfQ, A * w * w, 1.0, rA * w / kShelfQ, A * w * w};
    BiquadCoefs c = DesignBilinear(shelf, rateHz, fc);
    const double at = c.Magnitude(2.0 * std::numbers::pi * kMidHz / rateHz);
    const double g = midGain / at;
    c.b0 *= g;
    c.b1 *= g;
    c.b2 *= g;
    return c;
}

double SizeScale(double percent) { return 0.25 + 0.75 * std::clamp(percent, 0.0, 100.0) / 100.0; }

constexpr ParamInfo kReverbParams[] = {
    {"Room size", "%", 0.0f, 100.0f, 60.0f},
    {"Decay time", "s", 0.1f, 20.0f, 1.8f, ParamKind::Log},
    {"Pre-delay", "ms", 0.0f, static_cast<float>(kMaxPreDelayMs), 20.0f},
    {"Damping", "%", 0.0f, 100.0f, 40.0f},
    {"Early", "dB", -60.0f, 6.0f, -8.0f},
    {"Late", "dB", -60.0f, 6.0f, -10.0f},
    {"Dry", "dB", -96.0f, 6.0f, 0.0f},
    {"Width", "%", 0.0f, 100.0f, 100.0f},
};
constexpr PresetValue kRevRoom[] = {{reverb::kRoomSize, 30}, {reverb::kDecaySeconds, 0.6f}, {reverb::kPreDelayMs, 8}};
constexpr PresetValue kRevHall[] = {{reverb::kRoomSize, 85}, {reverb::kDecaySeconds, 2.6f}, {reverb::kPreDelayMs, 30}};
constexpr PresetValue kRevCathedral[] = {{reverb::kRoomSize, 100}, {reverb::kDecaySeconds, 6.0f}, {reverb::kPreDelayMs, 50},
                                         {reverb::kDampingPercent, 55}};
constexpr PresetValue kRevPlate[] = {{reverb::kRoomSize, 45}, {reverb::kDecaySeconds, 1.5f}, {reverb::kPreDelayMs, 0},
                                     {reverb::kDampingPercent, 10}, {reverb::kEarlyDb, -30}};
constexpr PresetValue kRevVocal[] = {{reverb::kRoomSize, 50}, {reverb::kDecaySeconds, 1.2f}, {reverb::kPreDelayMs, 60},
                                     {reverb::kLateDb, -14}};
constexpr PresetInfo kReverbPresets[] = {
    {"Small room", kRevRoom}, {"Concert hall", kRevHall}, {"Cathedral", kRevCathedral}, {"Plate", kRevPlate}, {"Vocal", kRevVocal}};

float LevelOf(float db) { return db <= -96.0f ? 0.0f : static_cast<float>(DbToGain(db)); }

class CReverb final : public CEffectBase {
public:
    CReverb() : CEffectBase(ReverbInfo()) {}

protected:
    void OnFormat(int rateHz, int) override
    {
        const double perMs = rateHz / 1000.0;
        for (int i = 0; i < kLines; ++i) lines_[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(kLineMs[i] * perMs) + 8, 0.0f);
        pre_.assign(static_cast<std::size_t>((kMaxPreDelayMs + kTapMs[kTaps - 1]) * perMs) + 8, 0.0f);
    }
    void OnParamsChanged(bool snap) override
    {
        using namespace reverb;
        const double perMs = RateHz() / 1000.0;
        const double scale = SizeScale(Param(kRoomSize));
        const double decay = Param(kDecaySeconds);
        const double ratio = TrebleRatio(Param(kDampingPercent));
        for (int i = 0; i < kLines; ++i) {
            // Odd lengths, kept apart, within the sized line.
            int len = static_cast<int>(std::lround(kLineMs[i] * scale * perMs)) | 1;
            len = std::clamp(len, 3, static_cast<int>(lines_[static_cast<std::size_t>(i)].size()) - 1);
            len_[static_cast<std::size_t>(i)] = len;
            const double mid = std::pow(10.0, -3.0 * len / (decay * RateHz()));
            const double treble = std::pow(10.0, -3.0 * len / (decay * ratio * RateHz()));
            gain_[static_cast<std::size_t>(i)] = static_cast<float>(mid);
            damp_[static_cast<std::size_t>(i)] = DampingFilter(mid, treble, RateHz());
        }
        damped_ = ratio < 1.0;
        preDelay_ = static_cast<int>(std::lround(Param(kPreDelayMs) * perMs));
        for (int t = 0; t < kTaps; ++t) tap_[static_cast<std::size_t>(t)] = preDelay_ + static_cast<int>(std::lround(kTapMs[t] * scale * perMs));
        const int glide = static_cast<int>(0.02 * RateHz());
        auto set = [&](Ramp& r, float v) {
            if (snap) r.Snap(v);
            else r.Set(v, glide);
        };
        set(early_, LevelOf(Param(kEarlyDb)));
        set(late_, LevelOf(Param(kLateDb)));
        set(dry_, LevelOf(Param(kDryDb)));
        set(width_, Param(kWidthPercent) / 100.0f);
    }
    void OnReset() override
    {
        for (auto& l : lines_) std::fill(l.begin(), l.end(), 0.0f);
        std::fill(pre_.begin(), pre_.end(), 0.0f);
        pos_.fill(0);
        prePos_ = 0;
        for (auto& st : dampState_) st.Clear();
    }
    int TailFrames() const override
    {
        // To 90 dB down: one and a half decay times after the pre-delay and
        // the last reflection.
        const double seconds = std::min(kMaxTailSeconds, 1.5 * Param(reverb::kDecaySeconds) + (kMaxPreDelayMs + kTapMs[kTaps - 1]) / 1000.0);
        return static_cast<int>(seconds * RateHz());
    }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        const std::size_t preSize = pre_.size();
        for (int f = 0; f < frames; ++f) {
            float* x = io + static_cast<std::ptrdiff_t>(f) * c;
            float mono = 0.0f;
            for (int ch = 0; ch < c; ++ch) mono += x[ch];
            mono /= static_cast<float>(c);
            pre_[prePos_] = mono;
            // Early reflections: the two sides take the taps with other signs.
            float eL = 0.0f, eR = 0.0f;
            for (int t = 0; t < kTaps; ++t) {
                const float v = pre_[(prePos_ + preSize - static_cast<std::size_t>(tap_[static_cast<std::size_t>(t)])) % preSize] * kTapGain[t];
                eL += v;
                eR += (t % 3 == 1) ? -v : v;
            }
            const float feed = pre_[(prePos_ + preSize - static_cast<std::size_t>(preDelay_)) % preSize];
            if (++prePos_ == preSize) prePos_ = 0;

            // The network: read, damp, attenuate, mix, write back with input.
            float o[kLines];
            for (int i = 0; i < kLines; ++i) {
                auto& line = lines_[static_cast<std::size_t>(i)];
                const std::size_t n = line.size();
                const float r = line[(pos_[static_cast<std::size_t>(i)] + n - static_cast<std::size_t>(len_[static_cast<std::size_t>(i)])) % n];
                if (damped_) {
                    BiquadState& st = dampState_[static_cast<std::size_t>(i)];
                    float y = static_cast<float>(st.Run(damp_[static_cast<std::size_t>(i)], r));
                    // A decayed tail would sink into subnormal numbers, which
                    // cost the processor many times a normal multiply.
                    if (std::abs(y) < 1e-25f) {
                        y = 0.0f;
                        if (std::abs(st.s1) < 1e-25 && std::abs(st.s2) < 1e-25) st.Clear();
                    }
                    o[i] = y;
                } else {
                    o[i] = std::abs(r) < 1e-25f ? 0.0f : r * gain_[static_cast<std::size_t>(i)];
                }
            }
            float m[kLines];
            Hadamard8(o, m);
            float lL = 0.0f, lR = 0.0f;
            for (int i = 0; i < kLines; ++i) {
                auto& line = lines_[static_cast<std::size_t>(i)];
                line[pos_[static_cast<std::size_t>(i)]] = m[i] + ((i & 1) ? -feed : feed) * 0.5f;
                if (++pos_[static_cast<std::size_t>(i)] == line.size()) pos_[static_cast<std::size_t>(i)] = 0;
                lL += (i & 2) ? -o[i] : o[i];
                lR += (i & 4) ? -o[i] : o[i];
            }
            const float early = early_.Next(), late = late_.Next(), dry = dry_.Next(), width = width_.Next();
            const float wL = early * eL + late * lL * 0.5f, wR = early * eR + late * lR * 0.5f;
            const float mid = 0.5f * (wL + wR), side = 0.5f * (wL - wR) * width;
            const float outs[2] = {mid + side, mid - side};
            for (int ch = 0; ch < c; ++ch) x[ch] = dry * x[ch] + (c == 1 ? mid : outs[ch % 2]);
        }
    }

private:
    // y = H x / sqrt(8): orthogonal, so the network loses energy only through
    // the line gains.
    static void Hadamard8(const float* x, float* y)
    {
        float a[8];
        for (int i = 0; i < 8; i += 2) {
            a[i] = x[i] + x[i + 1];
            a[i + 1] = x[i] - x[i + 1];
        }
        float b[8];
        for (int i = 0; i < 8; i += 4)
            for (int j = 0; j < 2; ++j) {
                b[i + j] = a[i + j] + a[i + j + 2];
                b[i + j + 2] = a[i + j] - a[i + j + 2];
            }
        constexpr float k = 0.35355339059327373f; // 1 / sqrt(8)
        for (int j = 0; j < 4; ++j) {
            y[j] = (b[j] + b[j + 4]) * k;
            y[j + 4] = (b[j] - b[j + 4]) * k;
        }
    }

    std::array<std::vector<float>, kLines> lines_;
    std::array<std::size_t, kLines> pos_{};
    std::array<int, kLines> len_{};
    std::array<float, kLines> gain_{};
    std::array<BiquadCoefs, kLines> damp_{};
    std::array<BiquadState, kLines> dampState_{};
    bool damped_ = false;
    std::vector<float> pre_;
    std::size_t prePos_ = 0;
    int preDelay_ = 0;
    std::array<int, kTaps> tap_{};
    Ramp early_, late_, dry_, width_;
};

} // namespace

double ReverbTailDb(const float* p, double seconds)
{
    return -60.0 * std::max(0.0, seconds) / p[reverb::kDecaySeconds] + p[reverb::kLateDb];
}

const EffectInfo& ReverbInfo()
{
    static const EffectInfo info{&CLSID_Reverb, "Reverb", &CLSID_ReverbPage, kReverbParams, kReverbPresets, {'R', 'V', 'R', 'B'}, 1};
    return info;
}
CEffectBase* NewReverb() { return new CReverb; }

} // namespace sv::fx
