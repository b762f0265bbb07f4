// Noise reduction: a short-time spectral gain (2048-point frames, hop 512)
// from a decision-directed a-priori SNR estimate, against a noise profile
// handed over through INoiseProfile or, without one, a noise floor the
// effect tracks itself. The tracker runs with a profile too and bounds it
// where the profile stands well above what the audio shows (kProfileCap).
//
// Musical noise (isolated bins of noise that flicker through the gain) is
// kept down three ways: the a-priori SNR remembers the previous frame's
// clean estimate (time smoothing; a second step then brings it up to date
// with the frame itself), each bin's a-posteriori SNR is averaged
// with its neighbours' (frequency smoothing), and the gain never falls below
// the floor that the level sets, so what noise remains keeps its colour.
//
// The frequency smoothing would also smear the peaks of a voice's harmonics
// into the bins between them and flatten its weaker harmonics into the
// noise. So in voiced frames (a harmonic sound puts a peak at its pitch
// period, 2 to 14 ms, into the cepstrum of the frame's log a-posteriori SNR
// below 4 kHz) the bins where the SNR averaged over 690 Hz around them
// stands clearly above the noise take their own a-posteriori SNR, with a
// softer over-subtraction; there the voice masks what flickers. Everywhere
// else (noise alone, steady tones, unvoiced sounds) the SNR is averaged over
// the "Freq. smoothing" width as before.
//
// The DC and Nyquist bins are real: their noise power has one degree of
// freedom instead of two, so it rises above the over-subtraction far more
// often than in the other bins and would let low rumble flicker through.
// They take the gain of the bin next to them, whose main lobe covers them.
//
// Frames are analysed with the periodic Hamming window of the noise analysis
// (so a profile's magnitudes compare directly) and overlap-added with a Hann
// window normalised so that analysis times synthesis sums to one: with every
// gain at 1 the output is the input, delayed by one frame (the latency).
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/restoration.h"
#include "restoration_dsp.h"

namespace sv::fx {

namespace {

constexpr int N = denoise::kFramePoints;
constexpr int H = denoise::kHopFrames;
constexpr int kBins = N / 2 + 1;
// E|X|^2 / (E|X|)^2 for a bin of Gaussian noise: the profile holds average
// magnitudes, the gain rule wants powers.
constexpr double kMeanToPower = 4.0 / std::numbers::pi;
// The tracked noise floor follows the smoothed spectrum down at once and up
// by at most this much per second. Its mean then sits below the noise's mean
// power: on white and pink noise alone by 3.8 dB. The bias factor puts it
// 0.7 dB above, which keeps noise-only bins as firmly shut as a measured
// profile does: the floor dips with the periodogram and only climbs back at
// the rise rate, and in its dips a floor at the mean lets noise through.
constexpr double kFloorRiseDbPerSecond = 6.0;
constexpr double kFloorBias = 2.8;
constexpr double kMinSnr = 1e-3;
// A run's first frame, a quarter filled, carries this share of the window's
// energy or less; the tracker starts from the second.
constexpr double kMinShare = 0.2;
// The instantaneous SNR term of the a-priori estimate counts only what
// stands this far above the noise: bins of noise alone seldom do, so they
// stay at the floor instead of flickering (the main source of musical noise).
constexpr double kOverSubtraction = 2.0;
// Without a profile, the tracked floor is taken as the median over this many
// bins each side: noise spectra are smooth, a steady tone is narrow and
// must not pass for noise.
constexpr int kFloorMedianHalfWidth = 8;
// A bin whose smoothed power changes from frame to frame by less than this
// (natural log, averaged with kChangeMemory per hop, about a quarter second)
// holds a steady sound, which the median leaves out; the smoothed power of
// noise changes by 0.2 to 0.4, a held note or tone by far less. At least
// kMinFloorBins of the window must remain for a new median.
constexpr float kSteadyChange = 0.12f;
constexpr float kChangeMemory = 0.95f;
constexpr int kMinFloorBins = 3;
// With a profile, the noise taken in a bin is the profile's, but at most
// kProfileCap times what the tracker finds there (T, with the bias). An
// automatic profile (the noise floor over a whole recording) puts bins of
// steady music, a held bass above all, near the music's own level; a
// profile measured on noise alone agrees with the tracker, which then never
// binds. A profile that stands more than kFarCap / kProfileCap times above
// T is music taken for noise: the further above it stands, the closer the
// noise taken falls from kProfileCap x T to T itself (kFarCap x T^2 /
// profile, at least T).
constexpr double kProfileCap = 2.0;
constexpr double kFarCap = 4.0;
// Below kSlopeFromBin (1.4 kHz at 44.1 kHz) the tracked noise may rise
// towards the low end by at most 3 dB an octave (as pink noise does) over
// the lower envelope of the noise found above, times kSlopeMargin: low
// notes that sound for seconds on end (a bass line, a held pad) leave their
// bins no dips to find the noise in, and the median's window there is a
// few bins wide. The envelope runs over the noise smoothed with
// kSlowNoiseMemory per hop (about half a second), so that it follows the
// noise's level and not the lowest of its frame-to-frame scatter. Noise
// that rises faster towards the bass (rumble) is taken lower than it is.
constexpr int kSlopeFromBin = 64;
constexpr float kSlopeMargin = 2.0f;
constexpr float kSlowNoiseMemory = 0.977f;
constexpr int kMedianPeriod = 4;
constexpr int kMedianPeriodWithProfile = 8;
// E|X|^2 / (E|X|)^2 for the real DC and Nyquist bins of Gaussian noise.
constexpr double kMeanToPowerReal = std::numbers::pi / 2.0;
// Voiced frames: the cepstrum of the log a-posteriori SNR (each bin's floored
// at kVoicedSnrFloor) over the bins below kVoicedBandHz has a peak at a
// pitch between kPitchMinHz and kPitchMaxHz that stands for a ripple of at
// least kVoicedRipple (natural log units) across that band.
constexpr double kVoicedBandHz = 4000.0;
constexpr double kPitchMinHz = 70.0;
constexpr double kPitchMaxHz = 500.0;
constexpr double kVoicedRipple = 0.66;
constexpr double kVoicedSnrFloor = 0.1;
// In a voiced frame, bins whose a-posteriori SNR averaged over this much
// each side exceeds kVoicedRegionSnr skip the frequency smoothing and take
// the softer over-subtraction.
constexpr double kVoicedRegionHz = 345.0;
constexpr double kVoicedRegionSnr = 2.0;
constexpr double kVoicedOverSubtraction = 1.0;

constexpr ParamInfo kParams[] = {
    {"Level", "", 0.0f, 1.0f, 0.5f},
    {"Max. reduction", "dB", 6.0f, 60.0f, 40.0f},
    {"Sensitivity", "dB", -12.0f, 12.0f, 0.0f},
    {"Time smoothing", "ms", 0.0f, 1000.0f, 150.0f},
    {"Freq. smoothing", "Hz", 0.0f, 500.0f, 80.0f},
    {"Noise only", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle},
};
constexpr PresetValue kLight[] = {{denoise::kLevel, 0.3f}};
constexpr PresetValue kMedium[] = {{denoise::kLevel, 0.5f}};
constexpr PresetValue kStrong[] = {{denoise::kLevel, 0.8f}, {denoise::kSensitivityDb, 2.0f}};
constexpr PresetValue kMaximum[] = {{denoise::kLevel, 1.0f}, {denoise::kSensitivityDb, 3.0f}, {denoise::kTimeSmoothingMs, 250.0f}};
constexpr PresetValue kMusic[] = {{denoise::kLevel, 0.5f}, {denoise::kTimeSmoothingMs, 300.0f}, {denoise::kFrequencySmoothingHz, 120.0f}};
constexpr PresetValue kSpeech[] = {{denoise::kLevel, 0.7f}, {denoise::kTimeSmoothingMs, 80.0f}, {denoise::kFrequencySmoothingHz, 60.0f}};
constexpr PresetInfo kPresets[] = {
    {"Light", kLight},   {"Medium", kMedium}, {"Strong", kStrong},
    {"Maximum", kMaximum}, {"Gentle on music", kMusic}, {"Speech", kSpeech},
};

// The median of a window of at most 2 kFloorMedianHalfWidth + 1 values that
// slides along the bins: kept sorted, so a step costs a shift of a few values
// instead of a selection over the whole window (a plain scan: on so few
// values it beats a binary search, whose branches the data makes random).
// Median() is the value of rank Count() / 2 (from 0), as std::nth_element
// there would give it.
class CSlidingMedian {
public:
    void Add(float v)
    {
        assert(count_ < kCapacity);
        int i = count_++;
        for (; i > 0 && values_[i - 1] > v; --i) values_[i] = values_[i - 1];
        values_[i] = v;
    }
    // Removes one value equal to v, which must be in the window.
    void Remove(float v)
    {
        int i = 0;
        while (i < count_ && values_[i] != v) ++i;
        assert(i < count_);
        for (--count_; i < count_; ++i) values_[i] = values_[i + 1];
    }
    int Count() const { return count_; }
    float Median() const { return values_[count_ / 2]; }

private:
    static constexpr int kCapacity = 2 * kFloorMedianHalfWidth + 1;
    float values_[kCapacity];
    int count_ = 0;
};

// The a-priori SNR of a bin in two steps: the decision-directed estimate
// (`directed`: the previous frame's clean power blended with what stands
// above the noise now) lags a frame behind onsets and endings; the gain it
// gives, applied to this frame's own a-posteriori SNR `gamma`, is the
// second, current estimate (which keeps the first one's smoothness where
// the signal is steady).
double AprioriSnr(double directed, double gamma)
{
    const double xi = std::max(kMinSnr, directed);
    const double g = xi / (1.0 + xi);
    return std::max(kMinSnr, g * g * gamma);
}

struct Settings {
    double floorGain = 0.1;
    double noiseScale = 1.0; // sensitivity as a power factor
    double beta = 0.9;       // a-priori SNR memory per hop
    int halfWidth = 1;       // bins each side for the SNR average
    bool noiseOnly = false;
    int voicedBins = 2;        // bins [1, voicedBins] make the voicing cepstrum (< N / 2)
    int pitchMin = 2;          // quefrency range searched for the pitch peak
    int pitchMax = 2;
    double voicedPeak = 1.0;   // kVoicedRipple as a cepstral value
    int regionHalfWidth = 1;   // bins each side for the voiced region test
};

Settings MakeSettings(const float* p, int rateHz)
{
    Settings s;
    s.floorGain = DbToGain(-static_cast<double>(p[denoise::kLevel]) * p[denoise::kMaxReductionDb]);
    s.noiseScale = std::pow(10.0, p[denoise::kSensitivityDb] / 10.0);
    const double tauSeconds = p[denoise::kTimeSmoothingMs] / 1000.0;
    s.beta = tauSeconds > 0.0 ? std::exp(-static_cast<double>(H) / (tauSeconds * rateHz)) : 0.0;
    const double binHz = static_cast<double>(rateHz) / N;
    s.halfWidth = static_cast<int>(std::lround(p[denoise::kFrequencySmoothingHz] / binHz / 2.0));
    s.halfWidth = std::clamp(s.halfWidth, 0, 64);
    s.noiseOnly = p[denoise::kOutputNoiseOnly] != 0.0f;
    s.voicedBins = std::clamp(static_cast<int>(std::lround(kVoicedBandHz / binHz)), 2, kBins - 2);
    s.pitchMin = std::max(2, static_cast<int>(rateHz / kPitchMaxHz));
    s.pitchMax = std::clamp(static_cast<int>(rateHz / kPitchMinHz), s.pitchMin, kBins - 2);
    // A ripple of amplitude a over 2 * voicedBins of the N points gives a
    // cepstral peak of a * voicedBins / N (both transforms scaled by 1/sqrt(N)).
    s.voicedPeak = kVoicedRipple * s.voicedBins / N * std::sqrt(static_cast<double>(N));
    s.regionHalfWidth = std::max(1, static_cast<int>(std::lround(kVoicedRegionHz / binHz)));
    return s;
}

struct ChannelState {
    std::array<float, N> in{};        // the last N input samples
    std::array<float, N> acc{};       // overlap-add accumulator
    std::array<float, H> out{};       // finished samples being given out
    std::array<float, kBins> clean{}; // previous frame's G^2 P
    std::array<float, kBins> smooth{};
    std::array<float, kBins> floor{}; // tracked noise power, < 0: none yet
    std::array<float, kBins> change{}; // smoothed power's average change per frame (log)
    std::array<float, kBins> noise{};  // the floor's median over the bins around
    std::array<float, kBins> slowNoise{}; // noise smoothed over half a second, < 0: none yet
    int medianCountdown = 0;              // frames until noise is taken anew
};

class CNoiseReduction final : public CEffectBase, public INoiseProfile {
public:
    CNoiseReduction() : CEffectBase(NoiseReductionInfo())
    {
        constexpr double w = 2.0 * std::numbers::pi / N;
        for (int i = 0; i < N; ++i) {
            analysis_[static_cast<std::size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(w * i));
            synthesis_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(w * i));
        }
        // Share of the analysis window's energy in its last k hops.
        double total = 0.0;
        for (int i = 0; i < N; ++i) total += static_cast<double>(analysis_[static_cast<std::size_t>(i)]) * analysis_[static_cast<std::size_t>(i)];
        for (int k = 1; k <= N / H; ++k) {
            double part = 0.0;
            for (int i = N - k * H; i < N; ++i) part += static_cast<double>(analysis_[static_cast<std::size_t>(i)]) * analysis_[static_cast<std::size_t>(i)];
            energyShare_[static_cast<std::size_t>(k - 1)] = part / total;
        }
        for (int k = 1; k < kBins - 1; ++k) slopeStep_[static_cast<std::size_t>(k)] = static_cast<float>((k + 1.0) / k);
        // Analysis times synthesis, summed over the frames that overlap a
        // sample, is the same for every sample of a hop; divide it out.
        for (int i = 0; i < H; ++i) {
            double sum = 0.0;
            for (int k = i; k < N; k += H) sum += static_cast<double>(analysis_[static_cast<std::size_t>(k)]) * synthesis_[static_cast<std::size_t>(k)];
            for (int k = i; k < N; k += H) synthesis_[static_cast<std::size_t>(k)] = static_cast<float>(synthesis_[static_cast<std::size_t>(k)] / sum);
        }
    }

    // IUnknown, shared by both bases.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CEffectBase::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }

    // INoiseProfile
    HRESULT SetNoiseProfile(SAFEARRAY* profile) override
    {
        if (!profile) return E_POINTER;
        VARTYPE vt = VT_EMPTY;
        if (SafeArrayGetDim(profile) != 1 || FAILED(SafeArrayGetVartype(profile, &vt)) || vt != VT_R4 ||
            SafeArrayGetTotalCount(profile) != static_cast<std::size_t>(kNoiseProfileBins))
            return E_INVALIDARG;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(profile, &data))) return E_FAIL;
        std::array<float, kBins> values;
        std::copy_n(static_cast<const float*>(data), kBins, values.begin());
        SafeArrayUnaccessData(profile);
        for (float v : values)
            if (!std::isfinite(v) || v < 0.0f) return E_INVALIDARG;
        std::lock_guard lock(profileMutex_);
        pendingProfile_ = values;
        profilePending_ = true;
        return S_OK;
    }

protected:
    HRESULT QueryEffectInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_INoiseProfile) {
            *ppv = static_cast<INoiseProfile*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    void OnFormat(int, int channels) override
    {
        state_.assign(static_cast<std::size_t>(channels), ChannelState{});
        if (!fft_) fft_ = std::make_unique<CSpectrum2048>();
    }
    void OnParamsChanged(bool) override { settings_ = MakeSettings(Parameters(), RateHz()); }
    void OnReset() override
    {
        TakeProfile();
        for (ChannelState& s : state_) {
            s = ChannelState{};
            s.floor.fill(-1.0f);
            s.slowNoise.fill(-1.0f);
        }
        hopPos_ = 0;
        frames_ = 0;
    }
    int LatencyFrames() const override { return N; }

    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        TakeProfile();
        const int c = Channels();
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            for (int ch = 0; ch < c; ++ch) {
                ChannelState& s = state_[static_cast<std::size_t>(ch)];
                const float x = frame[ch];
                frame[ch] = s.out[static_cast<std::size_t>(hopPos_)];
                s.in[static_cast<std::size_t>(N - H + hopPos_)] = x;
            }
            if (++hopPos_ == H) {
                for (ChannelState& s : state_) Frame(s);
                hopPos_ = 0;
                ++frames_;
            }
        }
    }

private:
    // Takes a profile handed over since the last block; never waits.
    void TakeProfile()
    {
        std::unique_lock lock(profileMutex_, std::try_to_lock);
        if (!lock.owns_lock() || !profilePending_) return;
        for (int k = 0; k < kBins; ++k) {
            const double m = pendingProfile_[static_cast<std::size_t>(k)];
            const bool real = k == 0 || k == kBins - 1;
            profilePower_[static_cast<std::size_t>(k)] = static_cast<float>(m * m * (real ? kMeanToPowerReal : kMeanToPower));
        }
        hasProfile_ = true;
        profilePending_ = false;
    }

    void Frame(ChannelState& s)
    {
        float* buf = buf_.data();
        for (int i = 0; i < N; ++i) buf[i] = s.in[static_cast<std::size_t>(i)] * analysis_[static_cast<std::size_t>(i)];
        fft_->Forward(buf);
        const Settings& st = settings_;
        // The first frames of a run still hold the zeros before it: their
        // power is scaled up by the share of the window's energy that falls
        // on the run, so that the floor tracker can start at once (a frame
        // with too small a share teaches it nothing).
        const int filled = static_cast<int>(std::min<std::int64_t>(N, (frames_ + 1) * H));
        const double share = energyShare_[static_cast<std::size_t>(filled / H - 1)];
        const bool full = share >= kMinShare;
        const double unshare = full ? 1.0 / share : 1.0;
        bool haveNoise = hasProfile_;
        for (int k = 0; k < kBins; ++k) {
            const double re = buf[2 * k], im = buf[2 * k + 1];
            power_[static_cast<std::size_t>(k)] = re * re + im * im;
        }
        if (full) TrackFloor(s, unshare);
        {
            const bool tracked = s.floor[0] >= 0.0f;
            if (!hasProfile_) haveNoise = tracked;
            // The noise moves slowly: its median is taken anew every
            // kMedianPeriod frames (kMedianPeriodWithProfile when it only
            // bounds a profile), which saves most of the tracker's cost.
            const int period = hasProfile_ ? kMedianPeriodWithProfile : kMedianPeriod;
            if (tracked && --s.medianCountdown <= 0) {
                s.medianCountdown = period;
                // The window stays centred on the bin near the ends: one-sided,
                // its median would be a bin further in, which under a falling
                // spectrum (pink noise, rumble) lies well below the bin's own
                // noise. Bins that hold a steady sound are left out of it; where
                // too few others remain (a chord filling the window) the bin
                // keeps the noise it had. The real DC and Nyquist bins, whose
                // minima sit deeper, take their neighbour's noise.
                // Both ends of the window only move up, so one sorted window
                // slides along the bins, a value or two in and out per bin.
                const auto counted = [&s](int j) { return s.change[static_cast<std::size_t>(j)] >= kSteadyChange; };
                CSlidingMedian window;
                int lo = 1, hi = 0; // bins [lo, hi] are in the window
                for (int k = 1; k < kBins - 1; ++k) {
                    const int half = std::min({kFloorMedianHalfWidth, k - 1, kBins - 2 - k});
                    for (; lo < k - half; ++lo)
                        if (counted(lo)) window.Remove(s.floor[static_cast<std::size_t>(lo)]);
                    while (hi < k + half)
                        if (counted(++hi)) window.Add(s.floor[static_cast<std::size_t>(hi)]);
                    if (window.Count() >= std::min(kMinFloorBins, half + 1)) s.noise[static_cast<std::size_t>(k)] = window.Median();
                }
                const auto memory = static_cast<float>(std::pow(kSlowNoiseMemory, period));
                for (int k = 1; k <= kSlopeFromBin; ++k) {
                    float& slow = s.slowNoise[static_cast<std::size_t>(k)];
                    slow = slow < 0.0f ? s.noise[static_cast<std::size_t>(k)] : memory * slow + (1.0f - memory) * s.noise[static_cast<std::size_t>(k)];
                }
                float envelope = s.slowNoise[kSlopeFromBin];
                for (int k = kSlopeFromBin - 1; k >= 1; --k) {
                    envelope = std::min(s.slowNoise[static_cast<std::size_t>(k)], envelope * slopeStep_[static_cast<std::size_t>(k)]);
                    s.noise[static_cast<std::size_t>(k)] = std::min(s.noise[static_cast<std::size_t>(k)], envelope * kSlopeMargin);
                }
                s.noise[0] = s.noise[1];
                s.noise[kBins - 1] = s.noise[kBins - 2];
            }
        }
        if (!haveNoise) {
            // Nothing known about the noise yet: this frame passes as it is.
            for (int k = 0; k < kBins; ++k) gain_[static_cast<std::size_t>(k)] = st.noiseOnly ? 0.0f : 1.0f;
        } else {
            // A-posteriori SNR per bin, then averaged over the neighbours.
            // Every step runs over arrays in single precision without
            // branches, which the compiler runs several bins at a time.
            float* noise = noise_.data();
            float* gamma = gamma_.data();
            const auto scale = static_cast<float>(st.noiseScale);
            NoiseInto(s, noise);
            for (int k = 0; k < kBins; ++k) {
                noise[k] *= scale;
                const auto pw = static_cast<float>(power_[static_cast<std::size_t>(k)]);
                gamma[k] = noise[k] > 1e-30f ? pw / std::max(noise[k], 1e-30f) : (pw > 0.0f ? 1e6f : 0.0f);
            }
            prefix_[0] = 0.0;
            for (int k = 0; k < kBins; ++k) prefix_[static_cast<std::size_t>(k + 1)] = prefix_[static_cast<std::size_t>(k)] + gamma[k];
            float* avg = average_.data();
            float* over = over_.data();
            AverageInto(st.halfWidth, avg);
            std::fill_n(over, kBins, static_cast<float>(kOverSubtraction));
            if (Voiced()) {
                // Bins in a voiced region take their own SNR and the softer
                // over-subtraction.
                float* region = region_.data();
                AverageInto(st.regionHalfWidth, region);
                for (int k = 0; k < kBins; ++k) {
                    const bool inRegion = region[k] > static_cast<float>(kVoicedRegionSnr);
                    avg[k] = inRegion ? gamma[k] : avg[k];
                    over[k] = inRegion ? static_cast<float>(kVoicedOverSubtraction) : over[k];
                }
            }
            const auto beta = static_cast<float>(st.beta);
            const auto floorGain = static_cast<float>(st.floorGain);
            const auto minSnr = static_cast<float>(kMinSnr);
            const bool noiseOnly = st.noiseOnly;
            float* clean = s.clean.data();
            float* gain = gain_.data();
            for (int k = 0; k < kBins; ++k) {
                const float previous = noise[k] > 1e-30f ? clean[k] / std::max(noise[k], 1e-30f) : 0.0f;
                const float directed = std::max(minSnr, beta * previous + (1.0f - beta) * std::max(avg[k] - over[k], 0.0f));
                const float g1 = directed / (1.0f + directed);
                const float xi = std::max(minSnr, g1 * g1 * gamma[k]);
                const float g = std::max(floorGain, xi / (1.0f + xi));
                clean[k] = g * g * static_cast<float>(power_[static_cast<std::size_t>(k)]);
                gain[k] = noiseOnly ? 1.0f - g : g;
            }
            gain_[0] = gain_[1];
            gain_[kBins - 1] = gain_[kBins - 2];
        }
        for (int k = 0; k < kBins; ++k) {
            buf[2 * k] *= gain_[static_cast<std::size_t>(k)];
            buf[2 * k + 1] *= gain_[static_cast<std::size_t>(k)];
        }
        fft_->Inverse(buf);
        for (int i = 0; i < N; ++i) s.acc[static_cast<std::size_t>(i)] += buf[i] * synthesis_[static_cast<std::size_t>(i)];
        // The first hop of the accumulator is finished; move on by a hop.
        std::copy_n(s.acc.begin(), H, s.out.begin());
        std::copy(s.acc.begin() + H, s.acc.end(), s.acc.begin());
        std::fill(s.acc.end() - H, s.acc.end(), 0.0f);
        std::copy(s.in.begin() + H, s.in.end(), s.in.begin());
    }

    // Follows each bin's smoothed power (power_ of this frame, scaled by
    // unshare for a run's first frames) with the floor.
    void TrackFloor(ChannelState& s, double unshare) const
    {
        if (s.floor[0] < 0.0f) {
            // The run's first tracked frame: every bin starts from it.
            for (int k = 0; k < kBins; ++k) {
                const auto v = static_cast<float>(power_[static_cast<std::size_t>(k)] * unshare);
                s.smooth[static_cast<std::size_t>(k)] = s.floor[static_cast<std::size_t>(k)] = v;
                s.change[static_cast<std::size_t>(k)] = 1.0f;
            }
            return;
        }
        // Single precision in a loop without branches, which the compiler
        // runs several bins at a time.
        const auto rise = static_cast<float>(std::pow(10.0, kFloorRiseDbPerSecond * H / RateHz() / 10.0));
        const auto gain = static_cast<float>(unshare);
        for (int k = 0; k < kBins; ++k) {
            float& sm = s.smooth[static_cast<std::size_t>(k)];
            float& fl = s.floor[static_cast<std::size_t>(k)];
            const float pf = static_cast<float>(power_[static_cast<std::size_t>(k)]) * gain;
            const float before = sm;
            sm = 0.7f * sm + 0.3f * pf;
            fl = std::min(fl * rise, sm);
            // The relative change: close to |log(sm / before)| for the
            // small changes the steady test tells apart, without its cost
            // (1 where either is 0).
            const float sum = sm + before;
            const float now = sum > 0.0f && sm > 0.0f && before > 0.0f ? 2.0f * std::abs(sm - before) / sum : 1.0f;
            float& change = s.change[static_cast<std::size_t>(k)];
            change = kChangeMemory * change + (1.0f - kChangeMemory) * now;
        }
    }

    // The a-posteriori SNR averaged over halfWidth bins each side of every
    // bin, into out (the window cut short at the ends).
    void AverageInto(int halfWidth, float* out) const
    {
        const double* pre = prefix_.data();
        const int first = std::min(halfWidth, kBins), last = std::max(first, kBins - halfWidth); // full windows: [first, last)
        for (int k = 0; k < first; ++k) out[k] = static_cast<float>(AverageSnr(k, halfWidth));
        const double width = 2.0 * halfWidth + 1.0;
        for (int k = first; k < last; ++k) out[k] = static_cast<float>((pre[k + halfWidth + 1] - pre[k - halfWidth]) / width);
        for (int k = last; k < kBins; ++k) out[k] = static_cast<float>(AverageSnr(k, halfWidth));
    }

    // The noise power of every bin, into out.
    void NoiseInto(const ChannelState& s, float* out) const
    {
        const auto bias = static_cast<float>(kFloorBias);
        if (!hasProfile_) {
            for (int k = 0; k < kBins; ++k) out[k] = s.noise[static_cast<std::size_t>(k)] * bias;
        } else if (s.floor[0] >= 0.0f) {
            const auto cap = static_cast<float>(kProfileCap);
            const auto far = static_cast<float>(kFarCap);
            for (int k = 0; k < kBins; ++k) {
                const float tracked = s.noise[static_cast<std::size_t>(k)] * bias;
                const float profile = profilePower_[static_cast<std::size_t>(k)];
                out[k] = std::min({profile, cap * tracked, std::max(tracked, far * tracked * tracked / std::max(profile, 1e-30f))});
            }
        } else {
            std::copy(profilePower_.begin(), profilePower_.end(), out);
        }
    }

    // The a-posteriori SNR averaged over halfWidth bins each side of bin k.
    double AverageSnr(int k, int halfWidth) const
    {
        const int lo = std::max(0, k - halfWidth), hi = std::min(kBins - 1, k + halfWidth);
        return (prefix_[static_cast<std::size_t>(hi + 1)] - prefix_[static_cast<std::size_t>(lo)]) / (hi - lo + 1);
    }

    // Whether the frame's a-posteriori SNR (gamma_) has the ripple of a
    // harmonic sound below kVoicedBandHz: the largest peak of its log's
    // cepstrum in the pitch range against settings_.voicedPeak.
    bool Voiced()
    {
        const Settings& st = settings_;
        float* c = cepstrum_.data();
        double mean = 0.0;
        for (int k = 1; k <= st.voicedBins; ++k) {
            const double v = std::log(std::max(static_cast<double>(gamma_[static_cast<std::size_t>(k)]), kVoicedSnrFloor));
            c[k] = static_cast<float>(v);
            mean += v;
        }
        mean /= st.voicedBins;
        // The log spectrum, mean removed, as an even sequence of N points
        // (zero above the band); its transform is real, the cepstrum.
        c[0] = 0.0f;
        for (int k = 1; k <= st.voicedBins; ++k) c[k] = static_cast<float>(c[k] - mean);
        std::fill(c + st.voicedBins + 1, c + N - st.voicedBins, 0.0f);
        for (int k = 1; k <= st.voicedBins; ++k) c[N - k] = c[k];
        fft_->Forward(c);
        float peak = c[2 * st.pitchMin];
        for (int q = st.pitchMin + 1; q <= st.pitchMax; ++q) peak = std::max(peak, c[2 * q]);
        return peak > st.voicedPeak;
    }

    std::array<float, N> analysis_{};
    std::array<double, N / H> energyShare_{};
    std::array<float, kBins> slopeStep_{};
    std::array<float, N> synthesis_{};
    std::unique_ptr<CSpectrum2048> fft_;
    std::vector<ChannelState> state_;
    Settings settings_;
    int hopPos_ = 0;
    std::int64_t frames_ = 0;
    alignas(32) std::array<float, N + 2> buf_{};
    alignas(32) std::array<float, N + 2> cepstrum_{};
    std::array<double, kBins> power_{};
    alignas(32) std::array<float, kBins> gamma_{};
    alignas(32) std::array<float, kBins> noise_{};
    alignas(32) std::array<float, kBins> average_{};
    alignas(32) std::array<float, kBins> region_{};
    alignas(32) std::array<float, kBins> over_{};
    std::array<double, kBins + 1> prefix_{};
    std::array<float, kBins> gain_{};

    std::mutex profileMutex_;
    std::array<float, kBins> pendingProfile_{};
    bool profilePending_ = false;
    std::array<float, kBins> profilePower_{};
    bool hasProfile_ = false;
};

} // namespace

double DenoiseGainDb(const float* params, double snrDb)
{
    const Settings s = MakeSettings(params, 44100);
    const double gamma = std::pow(10.0, snrDb / 10.0) / s.noiseScale;
    const double xi = AprioriSnr(gamma - kOverSubtraction, gamma);
    const double g = std::max(s.floorGain, xi / (1.0 + xi));
    return GainToDb(s.noiseOnly ? 1.0 - g : g);
}

const EffectInfo& NoiseReductionInfo()
{
    static const EffectInfo info{&CLSID_NoiseReduction, "Noise Reduction", &CLSID_NoiseReductionPage, kParams, kPresets,
                                 {'D', 'N', 'O', 'Z'}, 1};
    return info;
}
CEffectBase* NewNoiseReduction() { return new CNoiseReduction; }

} // namespace sv::fx
