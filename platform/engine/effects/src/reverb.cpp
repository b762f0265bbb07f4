// Algorithmic reverb: a pre-delay, a tapped line of early reflections and a
// feedback delay network of eight lines mixed by an orthogonal (Hadamard)
// matrix. Each line loses 60 dB over the decay time at low and middle
// frequencies (its gain follows its length), and a one-pole low-pass in each
// line with unity gain at DC shortens the treble's decay (damping). All
// lines are sized at the format for the largest room, so nothing allocates
// while a run goes on.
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
        for (int i = 0; i < kLines; ++i) {
            // Odd lengths, kept apart, within the sized line.
            int len = static_cast<int>(std::lround(kLineMs[i] * scale * perMs)) | 1;
            len = std::clamp(len, 3, static_cast<int>(lines_[static_cast<std::size_t>(i)].size()) - 1);
            len_[static_cast<std::size_t>(i)] = len;
            gain_[static_cast<std::size_t>(i)] = static_cast<float>(std::pow(10.0, -3.0 * len / (decay * RateHz())));
        }
        preDelay_ = static_cast<int>(std::lround(Param(kPreDelayMs) * perMs));
        for (int t = 0; t < kTaps; ++t) tap_[static_cast<std::size_t>(t)] = preDelay_ + static_cast<int>(std::lround(kTapMs[t] * scale * perMs));
        damp_ = 0.9f * Param(kDampingPercent) / 100.0f;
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
        lp_.fill(0.0f);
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
                float& s = lp_[static_cast<std::size_t>(i)];
                s = r + damp_ * (s - r);
                // A decayed tail would sink into subnormal floats, which
                // cost the processor many times a normal multiply.
                if (std::abs(s) < 1e-25f) s = 0.0f;
                o[i] = s * gain_[static_cast<std::size_t>(i)];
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
    std::array<float, kLines> lp_{};
    std::vector<float> pre_;
    std::size_t prePos_ = 0;
    int preDelay_ = 0;
    std::array<int, kTaps> tap_{};
    float damp_ = 0.0f;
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
