// Tone: the equalizer and the phono (record curve) filter, both on biquads
// fitted to their analog designs; where the base rate would bend a curve
// near the Nyquist frequency they run at twice the rate.
#include <array>

#include "dsp.h"
#include "effects.h"
#include "halfband.h"

namespace sv::fx {

namespace {
constexpr float kSmoothSeconds = 0.020f;
int SmoothFrames(int rateHz) { return static_cast<int>(kSmoothSeconds * static_cast<float>(rateHz)); }
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A cascade of biquads whose coefficients glide to new values over a few
// milliseconds, so that moving a band does not click.
template <int N>
class GlidingCascade {
public:
    void SetTargets(const std::array<BiquadCoefs, N>& targets, int count, bool snap, int glideFrames)
    {
        count_ = std::max(count, used_);
        if (snap || glideFrames <= 0) {
            cur_ = targets;
            left_ = 0;
            used_ = count;
            count_ = count;
            return;
        }
        for (int k = 0; k < N; ++k) {
            const BiquadCoefs& t = targets[static_cast<std::size_t>(k)];
            const BiquadCoefs& c = cur_[static_cast<std::size_t>(k)];
            const double inv = 1.0 / glideFrames;
            step_[static_cast<std::size_t>(k)] = {(t.b0 - c.b0) * inv, (t.b1 - c.b1) * inv, (t.b2 - c.b2) * inv,
                                                  (t.a1 - c.a1) * inv, (t.a2 - c.a2) * inv};
        }
        target_ = targets;
        left_ = glideFrames;
        used_ = count;
    }
    void Clear()
    {
        for (auto& ch : state_)
            for (auto& s : ch) s.Clear();
    }
    // One frame of `channels` samples.
    void Run(float* frame, int channels)
    {
        if (left_ > 0) {
            for (int k = 0; k < count_; ++k) {
                BiquadCoefs& c = cur_[static_cast<std::size_t>(k)];
                const BiquadCoefs& d = step_[static_cast<std::size_t>(k)];
                c.b0 += d.b0; c.b1 += d.b1; c.b2 += d.b2; c.a1 += d.a1; c.a2 += d.a2;
            }
            if (--left_ == 0) {
                cur_ = target_;
                count_ = used_;
            }
        }
        for (int ch = 0; ch < channels; ++ch) {
            double x = frame[ch];
            auto& st = state_[static_cast<std::size_t>(ch)];
            for (int k = 0; k < count_; ++k) x = st[static_cast<std::size_t>(k)].Run(cur_[static_cast<std::size_t>(k)], x);
            frame[ch] = static_cast<float>(x);
        }
    }
    // A block of interleaved frames: per frame while the coefficients glide,
    // then channel by channel (two at a time) with the sections' states in
    // registers. Every sample goes through the same arithmetic either way.
    void RunBlock(float* io, int frames, int channels)
    {
        int f = 0;
        for (; f < frames && left_ > 0; ++f) Run(io + static_cast<std::ptrdiff_t>(f) * channels, channels);
        io += static_cast<std::ptrdiff_t>(f) * channels;
        frames -= f;
        if (frames == 0) return;
        switch (count_) {
        case 0: return;
        case 1: RunSteady<1>(io, frames, channels); return;
        case 2: if constexpr (N >= 2) { RunSteady<2>(io, frames, channels); return; } break;
        case 3: if constexpr (N >= 3) { RunSteady<3>(io, frames, channels); return; } break;
        default: break;
        }
        for (int i = 0; i < frames; ++i) Run(io + static_cast<std::ptrdiff_t>(i) * channels, channels);
    }
    int Count() const { return count_; }

private:
    template <int K>
    void RunSteady(float* io, int frames, int channels)
    {
        int ch = 0;
        for (; ch + 2 <= channels; ch += 2) RunLanes<K, 2>(io, frames, channels, ch);
        if (ch < channels) RunLanes<K, 1>(io, frames, channels, ch);
    }
    template <int K, int L>
    void RunLanes(float* io, int frames, int channels, int first)
    {
        std::array<BiquadCoefs, K> c;
        for (int k = 0; k < K; ++k) c[static_cast<std::size_t>(k)] = cur_[static_cast<std::size_t>(k)];
        double s1[L][K], s2[L][K];
        for (int l = 0; l < L; ++l)
            for (int k = 0; k < K; ++k) {
                s1[l][k] = state_[static_cast<std::size_t>(first + l)][static_cast<std::size_t>(k)].s1;
                s2[l][k] = state_[static_cast<std::size_t>(first + l)][static_cast<std::size_t>(k)].s2;
            }
        float* p = io + first;
        for (int f = 0; f < frames; ++f, p += channels) {
            for (int l = 0; l < L; ++l) {
                double x = p[l];
                for (int k = 0; k < K; ++k) {
                    const BiquadCoefs& q = c[static_cast<std::size_t>(k)];
                    const double y = q.b0 * x + s1[l][k];
                    s1[l][k] = q.b1 * x - q.a1 * y + s2[l][k];
                    s2[l][k] = q.b2 * x - q.a2 * y;
                    x = y;
                }
                p[l] = static_cast<float>(x);
            }
        }
        for (int l = 0; l < L; ++l)
            for (int k = 0; k < K; ++k) {
                state_[static_cast<std::size_t>(first + l)][static_cast<std::size_t>(k)].s1 = s1[l][k];
                state_[static_cast<std::size_t>(first + l)][static_cast<std::size_t>(k)].s2 = s2[l][k];
            }
    }

    std::array<BiquadCoefs, N> cur_{}, target_{}, step_{};
    std::array<std::array<BiquadState, N>, kMaxChannels> state_{};
    int count_ = 0, used_ = 0, left_ = 0;
};

BiquadCoefs Identity() { return BiquadCoefs{}; }

// How far the base-rate design may stray from the analog curve before the
// filters move to twice the rate (where a biquad follows its analog design
// to well within a hundredth of a decibel up to 20 kHz).
constexpr double kBaseRateToleranceDb = 0.02;
constexpr double kCheckedBand = 0.45;

template <int N>
struct IirDesign {
    std::array<BiquadCoefs, N> coefs;
    int count = 0;
    bool oversampled = false;
};

// Digital sections for the analog ones. mode: -1 picks the rate, 0 the base
// rate, 1 twice the rate.
template <int N>
IirDesign<N> DesignSections(const AnalogSection* s, int n, double rateHz, int mode)
{
    IirDesign<N> d;
    d.coefs.fill(Identity());
    d.count = n;
    const double top = kAudioBand * rateHz;
    if (mode <= 0) {
        for (int k = 0; k < n; ++k) d.coefs[static_cast<std::size_t>(k)] = FitBiquad(s[k], rateHz, top);
        if (mode == 0 || MaxErrorDb(d.coefs.data(), s, n, rateHz, kCheckedBand * rateHz) <= kBaseRateToleranceDb) return d;
    }
    d.oversampled = true;
    for (int k = 0; k < n; ++k) d.coefs[static_cast<std::size_t>(k)] = FitBiquad(s[k], 2.0 * rateHz, top);
    return d;
}

// The half-band filters around an oversampled cascade (IirBank).
constexpr double kBankStopDb = 70.0;
const std::vector<float>& BankHalfband()
{
    static const std::vector<float> taps = DesignHalfband(kAudioBand / 2.0, kBankStopDb);
    return taps;
}

// Magnitude (dB) of the way up and down through the half-band filters at
// hz: the filter is zero-phase about its centre tap, and both ways pass the
// same magnitude.
double HalfbandRoundTripDb(double hz, double rateHz)
{
    const auto& even = BankHalfband();
    const double w = kTwoPi * hz / (2.0 * rateHz);
    const int centre = static_cast<int>(even.size()) - 1; // in taps of the higher rate
    double a = 0.5;
    for (std::size_t m = 0; m < even.size(); ++m) a += even[m] * std::cos(w * (2.0 * static_cast<double>(m) - centre));
    return 2.0 * GainToDb(std::abs(a));
}

// Magnitude (dB) of a design at hz, half-band filters included.
template <int N>
double DesignResponseDb(const IirDesign<N>& d, double hz, double rateHz)
{
    const double rate = d.oversampled ? 2.0 * rateHz : rateHz;
    double db = d.oversampled ? HalfbandRoundTripDb(hz, rateHz) : 0.0;
    for (int k = 0; k < d.count; ++k) db += GainToDb(d.coefs[static_cast<std::size_t>(k)].Magnitude(kTwoPi * hz / rate));
    return db;
}

// A gliding cascade, run at the base rate or at twice it between half-band
// filters. The rate is chosen at the start of a run and kept to its end
// (it sets the latency).
template <int N>
class IirBank {
public:
    // The filters are linear, so the half-band only has to keep images and
    // aliases of the top of the band far below the signal.
    IirBank() : taps_(BankHalfband()) {}
    void Init()
    {
        for (auto& st : stages_) st.Init(taps_);
    }
    void Set(const IirDesign<N>& d, bool snap, int glideFrames)
    {
        if (snap) over_ = d.oversampled;
        cascade_.SetTargets(d.coefs, d.count, snap, over_ ? 2 * glideFrames : glideFrames);
    }
    bool Oversampled() const { return over_; }
    void Clear()
    {
        cascade_.Clear();
        for (auto& st : stages_) st.Clear();
    }
    int Latency() const { return over_ ? stages_[0].Delay() / 2 : 0; }
    void RunBlock(float* io, int frames, int channels)
    {
        if (!over_) {
            cascade_.RunBlock(io, frames, channels);
            return;
        }
        for (int f = 0; f < frames; ++f) Run(io + static_cast<std::ptrdiff_t>(f) * channels, channels);
    }
    void Run(float* frame, int channels)
    {
        if (!over_) {
            cascade_.Run(frame, channels);
            return;
        }
        float a[kMaxChannels], b[kMaxChannels];
        for (int ch = 0; ch < channels; ++ch) {
            float two[2];
            stages_[static_cast<std::size_t>(ch)].Up(frame[ch], two);
            a[ch] = two[0];
            b[ch] = two[1];
        }
        cascade_.Run(a, channels);
        cascade_.Run(b, channels);
        for (int ch = 0; ch < channels; ++ch) {
            const float two[2] = {a[ch], b[ch]};
            frame[ch] = stages_[static_cast<std::size_t>(ch)].Down(two);
        }
    }

private:
    std::vector<float> taps_;
    std::array<Stage, kMaxChannels> stages_;
    GlidingCascade<N> cascade_;
    bool over_ = false;
};
} // namespace

// --- Equalizer -----------------------------------------------------------------

namespace {
using namespace eq;

std::array<ParamInfo, eq::kCount> MakeEqParams()
{
    std::array<ParamInfo, eq::kCount> p{};
    p[kOutputDb] = {"Output", "dB", -24.0f, 24.0f, 0.0f};
    const float freqs[kBands] = {60, 150, 400, 1000, 2500, 5000, 10000, 16000};
    const float types[kBands] = {1, 0, 0, 0, 0, 0, 0, 2};
    for (int b = 0; b < kBands; ++b) {
        p[static_cast<std::size_t>(BandIndex(b, kEnabled))] = {"On", "", 0.0f, 1.0f, 1.0f, ParamKind::Toggle};
        p[static_cast<std::size_t>(BandIndex(b, kType))] = {"Type", "", 0.0f, 5.0f, types[b], ParamKind::Choice,
                                                            "Bell|Low shelf|High shelf|Low-pass|High-pass|Notch"};
        p[static_cast<std::size_t>(BandIndex(b, kFreqHz))] = {"Frequency", "Hz", 10.0f, 24000.0f, freqs[b], ParamKind::Log};
        p[static_cast<std::size_t>(BandIndex(b, kGainDb))] = {"Gain", "dB", -24.0f, 24.0f, 0.0f};
        p[static_cast<std::size_t>(BandIndex(b, kQ))] = {"Q", "", 0.1f, 20.0f, 0.707f, ParamKind::Log};
    }
    for (int g = 0; g < kGraphicBands; ++g)
        p[static_cast<std::size_t>(GraphicIndex(g))] = {"Graphic", "dB", -12.0f, 12.0f, 0.0f};
    return p;
}
const std::array<ParamInfo, eq::kCount> kEqParams = MakeEqParams();
constexpr PresetValue kEqBass[] = {{BandIndex(0, kGainDb), 6}, {BandIndex(0, kFreqHz), 100}};
constexpr PresetValue kEqTreble[] = {{BandIndex(7, kGainDb), 6}, {BandIndex(7, kFreqHz), 8000}};
constexpr PresetValue kEqRumble[] = {{BandIndex(0, kType), 4}, {BandIndex(0, kFreqHz), 40}, {BandIndex(0, kQ), 0.707f}};
constexpr PresetValue kEqHum[] = {{BandIndex(1, kType), 5}, {BandIndex(1, kFreqHz), 50}, {BandIndex(1, kQ), 8},
                                  {BandIndex(2, kType), 5}, {BandIndex(2, kFreqHz), 100}, {BandIndex(2, kQ), 8}};
constexpr PresetValue kEqPresence[] = {{BandIndex(4, kGainDb), 4}, {BandIndex(4, kFreqHz), 3000}, {BandIndex(4, kQ), 1}};
constexpr PresetValue kEqTelephone[] = {{BandIndex(0, kType), 4}, {BandIndex(0, kFreqHz), 300},
                                        {BandIndex(7, kType), 3}, {BandIndex(7, kFreqHz), 3400}};
constexpr PresetValue kEqLoudness[] = {{GraphicIndex(0), 6}, {GraphicIndex(1), 4}, {GraphicIndex(2), 2},
                                       {GraphicIndex(8), 2}, {GraphicIndex(9), 4}};
constexpr PresetInfo kEqPresets[] = {
    {"Flat", {}},          {"Bass boost", kEqBass},       {"Treble boost", kEqTreble}, {"Rumble filter", kEqRumble},
    {"Hum removal (50 Hz)", kEqHum}, {"Presence", kEqPresence}, {"Telephone", kEqTelephone}, {"Loudness", kEqLoudness},
};

constexpr int kEqSections = kBands + kGraphicBands;

AnalogSection BandSection(int type, double hz, double gainDb, double q)
{
    const double w = kTwoPi * hz;
    const double A = std::pow(10.0, gainDb / 40.0), rA = std::sqrt(A);
    AnalogSection s;
    switch (type) {
    case 1: s = {A, A * rA * w / q, A * A * w * w, A, rA * w / q, w * w}; break;
    case 2: s = {A * A, A * rA * w / q, A * w * w, 1.0, rA * w / q, A * w * w}; break;
    case 3: s = {0.0, 0.0, w * w, 1.0, w / q, w * w}; break;
    case 4: s = {1.0, 0.0, 0.0, 1.0, w / q, w * w}; break;
    case 5: s = {1.0, 0.0, w * w, 1.0, w / q, w * w}; break;
    default: s = {1.0, A * w / q, w * w, 1.0, w / (A * q), w * w}; break;
    }
    return s;
}

// The analog sections that are not flat, and their count.
int EqSections(const float* p, double rateHz, std::array<AnalogSection, kEqSections>& out)
{
    int n = 0;
    const double top = 0.499 * rateHz;
    for (int b = 0; b < kBands; ++b) {
        if (p[BandIndex(b, kEnabled)] == 0.0f) continue;
        const int type = static_cast<int>(p[BandIndex(b, kType)]);
        const double gain = p[BandIndex(b, kGainDb)];
        if (type <= 2 && gain == 0.0) continue;
        const double hz = std::min<double>(p[BandIndex(b, kFreqHz)], top);
        out[static_cast<std::size_t>(n++)] = BandSection(type, hz, gain, p[BandIndex(b, kQ)]);
    }
    for (int g = 0; g < kGraphicBands; ++g) {
        const double gain = p[GraphicIndex(g)];
        const double hz = GraphicCentreHz(g);
        if (gain == 0.0 || hz >= top) continue;
        out[static_cast<std::size_t>(n++)] = BandSection(0, hz, gain, kGraphicQ);
    }
    return n;
}

// The frequency a section turns or peaks at (its poles' natural frequency),
// where its error is looked at closely.
double FocusHz(const AnalogSection& a)
{
    if (a.d0 != 0.0) return std::sqrt(a.d2 / a.d0) / kTwoPi;
    return a.d1 != 0.0 ? a.d2 / a.d1 / kTwoPi : 1000.0;
}

// Below this summed error (dB) the sections stay at the base rate; above
// it they run at twice the rate when that follows the analog curve better.
constexpr double kEqBaseRateToleranceDb = 0.02;

// Each section designed on its own for the closest magnitude up to the top
// of the audio band (DesignSection), at the base rate or at twice it.
IirDesign<kEqSections> EqDesign(const float* p, double rateHz, int mode)
{
    std::array<AnalogSection, kEqSections> sections;
    const int n = EqSections(p, rateHz, sections);
    const double top = kAudioBand * rateHz;
    auto design = [&](double rate, double& errorDb) {
        IirDesign<kEqSections> d;
        d.coefs.fill(Identity());
        d.count = n;
        d.oversampled = rate != rateHz;
        errorDb = 0.0;
        for (int k = 0; k < n; ++k) {
            const AnalogSection& a = sections[static_cast<std::size_t>(k)];
            double e = 0.0;
            d.coefs[static_cast<std::size_t>(k)] = DesignSection(a, rate, top, FocusHz(a), &e);
            errorDb += e;
        }
        return d;
    };
    double baseErr = 0.0, overErr = 0.0;
    if (mode == 1) return design(2.0 * rateHz, overErr);
    auto base = design(rateHz, baseErr);
    if (mode == 0 || baseErr <= kEqBaseRateToleranceDb) return base;
    auto over = design(2.0 * rateHz, overErr);
    return overErr < baseErr ? over : base;
}

class CEqualizer final : public CEffectBase {
public:
    CEqualizer() : CEffectBase(EqualizerInfo()) {}

protected:
    void OnFormat(int, int) override { bank_.Init(); }
    void OnParamsChanged(bool snap) override
    {
        bank_.Set(EqDesign(Parameters(), RateHz(), snap ? -1 : (bank_.Oversampled() ? 1 : 0)), snap, SmoothFrames(RateHz()));
        const float out = static_cast<float>(DbToGain(Param(kOutputDb)));
        if (snap) out_.Snap(out);
        else out_.Set(out, SmoothFrames(RateHz()));
    }
    void OnReset() override { bank_.Clear(); }
    int LatencyFrames() const override { return bank_.Latency(); }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        bank_.RunBlock(io, frames, c);
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            const float g = out_.Next();
            if (g != 1.0f)
                for (int ch = 0; ch < c; ++ch) frame[ch] *= g;
        }
    }

private:
    IirBank<kEqSections> bank_;
    Ramp out_;
};
} // namespace

double EqualizerResponseDb(const float* p, double hz, double rateHz)
{
    return p[kOutputDb] + DesignResponseDb(EqDesign(p, rateHz, -1), hz, rateHz);
}

void EqualizerResponseDb(const float* p, double rateHz, const double* hz, double* db, int count)
{
    const auto design = EqDesign(p, rateHz, -1);
    for (int i = 0; i < count; ++i) db[i] = p[kOutputDb] + DesignResponseDb(design, hz[i], rateHz);
}

double EqualizerAnalogResponseDb(const float* p, double hz)
{
    double db = p[kOutputDb];
    for (int b = 0; b < kBands; ++b) {
        if (p[BandIndex(b, kEnabled)] == 0.0f) continue;
        const int type = static_cast<int>(p[BandIndex(b, kType)]);
        if (type <= 2 && p[BandIndex(b, kGainDb)] == 0.0f) continue;
        db += GainToDb(BandSection(type, p[BandIndex(b, kFreqHz)], p[BandIndex(b, kGainDb)], p[BandIndex(b, kQ)]).Magnitude(kTwoPi * hz));
    }
    for (int g = 0; g < kGraphicBands; ++g)
        if (p[GraphicIndex(g)] != 0.0f)
            db += GainToDb(BandSection(0, GraphicCentreHz(g), p[GraphicIndex(g)], kGraphicQ).Magnitude(kTwoPi * hz));
    return db;
}

const EffectInfo& EqualizerInfo()
{
    static const EffectInfo info{&CLSID_Equalizer, "Equalizer", &CLSID_EqualizerPage, kEqParams, kEqPresets,
                                 {'E', 'Q', 'L', 'Z'}, 1};
    return info;
}
CEffectBase* NewEqualizer() { return new CEqualizer; }

// --- Phono filter ------------------------------------------------------------

namespace {
// Time constants in microseconds: bass turnover pole, shelf zero, treble
// pole, and the optional rumble high-pass (0 = none).
struct PhonoCurve {
    double t1, t2, t3, t4;
};
constexpr PhonoCurve kPhonoCurves[] = {
    {3180.0, 318.0, 75.0, 0.0},   // RIAA
    {3180.0, 318.0, 75.0, 7950.0}, // RIAA with the IEC rumble pole
    {1590.0, 318.0, 100.0, 0.0},  // Columbia LP
    {3180.0, 318.0, 100.0, 0.0},  // NAB
    {3180.0, 400.0, 63.6, 0.0},   // AES
    {1590.0, 318.0, 50.0, 0.0},   // FFRR
};
constexpr ParamInfo kPhonoParams[] = {
    {"Curve", "", 0.0f, 5.0f, 0.0f, ParamKind::Choice, "RIAA|RIAA (IEC)|Columbia LP|NAB|AES|FFRR"},
    {"Gain at 1 kHz", "dB", -24.0f, 24.0f, 0.0f},
};
constexpr PresetValue kPhonoRiaa[] = {{phono::kCurve, 0}};
constexpr PresetValue kPhonoIec[] = {{phono::kCurve, 1}};
constexpr PresetValue kPhonoColumbia[] = {{phono::kCurve, 2}};
constexpr PresetValue kPhonoNab[] = {{phono::kCurve, 3}};
constexpr PresetValue kPhonoAes[] = {{phono::kCurve, 4}};
constexpr PresetValue kPhonoFfrr[] = {{phono::kCurve, 5}};
constexpr PresetInfo kPhonoPresets[] = {{"RIAA", kPhonoRiaa}, {"RIAA (IEC)", kPhonoIec}, {"Columbia LP", kPhonoColumbia},
                                        {"NAB", kPhonoNab},   {"AES", kPhonoAes},       {"FFRR", kPhonoFfrr}};

// The curve as analog sections (the second one a flat pass when there is no
// rumble pole), scaled to the gain at 1 kHz.
int PhonoSections(const float* p, std::array<AnalogSection, 2>& s)
{
    const PhonoCurve& c = kPhonoCurves[static_cast<int>(p[phono::kCurve])];
    const double t1 = c.t1 * 1e-6, t2 = c.t2 * 1e-6, t3 = c.t3 * 1e-6, t4 = c.t4 * 1e-6;
    s[0] = {0.0, t2, 1.0, t1 * t3, t1 + t3, 1.0};
    int n = 1;
    if (t4 > 0.0) s[static_cast<std::size_t>(n++)] = {0.0, t4, 0.0, 0.0, t4, 1.0};
    double at1k = 1.0;
    for (int k = 0; k < n; ++k) at1k *= s[static_cast<std::size_t>(k)].Magnitude(kTwoPi * 1000.0);
    const double scale = DbToGain(p[phono::kGainDb]) / at1k;
    s[0].n0 *= scale;
    s[0].n1 *= scale;
    s[0].n2 *= scale;
    return n;
}

// Room for the curve's sections and one that corrects their sum near the
// top of the band.
constexpr int kPhonoMaxSections = 3;
// How far the base-rate cascade may stray from the curve before the filter
// moves to twice the rate: well inside the tenth of a decibel the curves are
// held to.
constexpr double kPhonoToleranceDb = 0.05;

// Largest difference (dB) between a digital cascade and the analog curve
// from 20 Hz to topHz.
double PhonoErrorDb(const IirDesign<kPhonoMaxSections>& d, const AnalogSection* s, int n, double rateHz, double topHz)
{
    constexpr int kPoints = 96;
    double worst = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double f = 20.0 * std::pow(topHz / 20.0, i / (kPoints - 1.0));
        double err = 0.0;
        for (int k = 0; k < d.count; ++k) err += GainToDb(d.coefs[static_cast<std::size_t>(k)].Magnitude(kTwoPi * f / rateHz));
        for (int k = 0; k < n; ++k) err -= GainToDb(s[k].Magnitude(kTwoPi * f));
        worst = std::max(worst, std::abs(err));
    }
    return worst;
}

// The curve at the base rate: one biquad per analog section as fitted, and
// where together they stray near the top of the band (the bass-to-treble
// curve falls on past the Nyquist frequency, which one biquad cannot follow
// to 20 kHz at 44.1 kHz), a fourth-order fit: a further section fitted to
// what is left, then each section refitted to the curve over the others.
IirDesign<kPhonoMaxSections> PhonoBaseRate(const AnalogSection* s, int n, double rateHz)
{
    IirDesign<kPhonoMaxSections> d;
    d.coefs.fill(Identity());
    d.count = n;
    const double top = kAudioBand * rateHz;
    for (int k = 0; k < n; ++k) d.coefs[static_cast<std::size_t>(k)] = FitBiquad(s[k], rateHz, top);
    if (PhonoErrorDb(d, s, n, rateHz, kCheckedBand * rateHz) <= kBaseRateToleranceDb) return d;
    // The magnitude the section `k` has to supply for the cascade to follow the curve.
    auto rest = [&](int k) {
        return [&d, s, n, k, rateHz](double hz) {
            double m = 1.0;
            for (int i = 0; i < n; ++i) m *= s[i].Magnitude(kTwoPi * hz);
            for (int i = 0; i < d.count; ++i)
                if (i != k) m /= std::max(d.coefs[static_cast<std::size_t>(i)].Magnitude(kTwoPi * hz / rateHz), 1e-30);
            return m;
        };
    };
    IirDesign<kPhonoMaxSections> best = d;
    double bestErr = PhonoErrorDb(d, s, n, rateHz, kCheckedBand * rateHz);
    d.count = n + 1;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = round == 0 ? n : 0; k <= n; ++k) {
            BiquadCoefs c;
            if (FitBiquadTo(rest(k), rateHz, top, c)) d.coefs[static_cast<std::size_t>(k)] = c;
        }
        const double err = PhonoErrorDb(d, s, n, rateHz, kCheckedBand * rateHz);
        if (err < bestErr) {
            best = d;
            bestErr = err;
        }
    }
    return best;
}

// mode: -1 picks the rate, 0 the base rate, 1 twice the rate.
IirDesign<kPhonoMaxSections> PhonoDesign(const float* p, double rateHz, int mode)
{
    std::array<AnalogSection, 2> s;
    const int n = PhonoSections(p, s);
    if (mode <= 0) {
        const auto d = PhonoBaseRate(s.data(), n, rateHz);
        if (mode == 0 || PhonoErrorDb(d, s.data(), n, rateHz, kCheckedBand * rateHz) <= kPhonoToleranceDb) return d;
    }
    return DesignSections<kPhonoMaxSections>(s.data(), n, rateHz, 1);
}

class CPhonoFilter final : public CEffectBase {
public:
    CPhonoFilter() : CEffectBase(PhonoFilterInfo()) {}

protected:
    void OnFormat(int, int) override { bank_.Init(); }
    void OnParamsChanged(bool snap) override
    {
        bank_.Set(PhonoDesign(Parameters(), RateHz(), snap ? -1 : (bank_.Oversampled() ? 1 : 0)), snap, SmoothFrames(RateHz()));
    }
    void OnReset() override { bank_.Clear(); }
    int LatencyFrames() const override { return bank_.Latency(); }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        bank_.RunBlock(io, frames, Channels());
    }

private:
    IirBank<kPhonoMaxSections> bank_;
};
} // namespace

double PhonoResponseDb(const float* p, double hz, double rateHz)
{
    return DesignResponseDb(PhonoDesign(p, rateHz, -1), hz, rateHz);
}

void PhonoResponseDb(const float* p, double rateHz, const double* hz, double* db, int count)
{
    const auto design = PhonoDesign(p, rateHz, -1);
    for (int i = 0; i < count; ++i) db[i] = DesignResponseDb(design, hz[i], rateHz);
}

double PhonoAnalogResponseDb(const float* p, double hz)
{
    std::array<AnalogSection, 2> s;
    const int n = PhonoSections(p, s);
    double db = 0.0;
    for (int k = 0; k < n; ++k) db += GainToDb(s[static_cast<std::size_t>(k)].Magnitude(kTwoPi * hz));
    return db;
}

const EffectInfo& PhonoFilterInfo()
{
    static const EffectInfo info{&CLSID_PhonoFilter, "Phono Filter", &CLSID_PhonoFilterPage, kPhonoParams,
                                 kPhonoPresets, {'P', 'H', 'N', 'O'}, 1};
    return info;
}
CEffectBase* NewPhonoFilter() { return new CPhonoFilter; }

} // namespace sv::fx
