// Time and pitch: time stretch, transpose and harmonizer over the Rubber Band
// library in real-time mode, so that they stream block by block. Each job
// gets the engine and options it needs (Engine below): a pure tempo change
// runs the finer engine without the pitch path's resampler, a transpose the
// finer engine with its high-quality pitch path, the harmonizer's voices
// the faster engine, so that several of them stream in real time over many
// channels. Time stretch and transpose run the faster engine too while they
// are previewed (IPreviewMode): the finer one costs several times as much
// and does not keep up with playback at many channels and high rates. Their output length is not their input length at every block: each
// holds back what the stretcher has not given out yet and hands the rest over
// at Flush, trimmed or padded to the exact length of the run.
//
// The stretcher is always fed in chunks of kFeedFrames (whatever blocks the
// caller cuts), so the output does not depend on the caller's blocks.
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "com/out_value.h"
#include "dsp.h"
#include "effects.h"
#include "sample_guard.h"
#include "engineeffects/time_space_params.h"

namespace sv::fx {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int kFeedFrames = 1024;

// The stretcher set-ups of the three effects.
enum class Engine {
    Tempo,     // finer engine, pitch fixed at 1: no resampler in the path
    Pitch,     // finer engine, high-quality pitch shifting
    Faster,    // faster engine (smooth transients), the fastest pitch shifting
    Preview,   // faster engine (smooth transients), high-quality pitch shifting
};

// One stretcher over all channels with its aligned output: the preferred
// start pad goes in first and the start delay is dropped from the output, so
// output frame k belongs to input frame k / timeRatio.
class StretchLane {
public:
    void Build(int rateHz, int channels, bool shortWindow, Engine engine)
    {
        rate_ = rateHz;
        channels_ = channels;
        shortWindow_ = shortWindow;
        engine_ = engine;
        RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime |
                                               RubberBandStretcher::OptionThreadingNever |
                                               RubberBandStretcher::OptionChannelsTogether;
        // The faster engine's default transient handling resets phases on a
        // steady tone and halves its level; smooth transients keep it.
        const bool faster = engine == Engine::Faster || engine == Engine::Preview;
        options |= faster ? RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsSmooth
                          : RubberBandStretcher::OptionEngineFiner;
        // The finer pitch path for a transpose and its preview (in the faster
        // engine the fastest path loses some 5 dB of a transposed steady
        // tone); the fastest for the voices.
        if (engine == Engine::Pitch || engine == Engine::Preview) options |= RubberBandStretcher::OptionPitchHighQuality;
        if (shortWindow) options |= RubberBandStretcher::OptionWindowShort;
        stretcher_ = std::make_unique<RubberBandStretcher>(static_cast<std::size_t>(rateHz),
                                                           static_cast<std::size_t>(channels), options);
        stretcher_->setMaxProcessSize(kFeedFrames);
        in_.assign(static_cast<std::size_t>(channels), std::vector<float>(kFeedFrames, 0.0f));
        out_.assign(static_cast<std::size_t>(channels), std::vector<float>(kFeedFrames * 8, 0.0f));
        fifo_.clear();
        fifo_.reserve(static_cast<std::size_t>(channels) * 1u << 18);
    }
    bool Built() const { return stretcher_ != nullptr; }
    bool ShortWindow() const { return shortWindow_; }

    // A new stretcher for every run, with the engine given: a reset one does
    // not give back exactly what a new one gives, and a run must not depend
    // on the runs before it.
    void Start(double timeRatio, double pitchScale, bool formants, Engine engine)
    {
        Build(rate_, channels_, shortWindow_, engine);
        stretcher_->setTimeRatio(timeRatio);
        stretcher_->setPitchScale(pitchScale);
        stretcher_->setFormantOption(formants ? RubberBandStretcher::OptionFormantPreserved
                                              : RubberBandStretcher::OptionFormantShifted);
        pitch_ = pitchScale;
        fill_ = 0;
        fifo_.clear();
        read_ = 0;
        drop_ = static_cast<std::int64_t>(stretcher_->getStartDelay());
        const auto pad = static_cast<std::int64_t>(stretcher_->getPreferredStartPad());
        FeedSilence(pad);
    }

    void SetPitch(double pitchScale)
    {
        if (pitchScale != pitch_) {
            stretcher_->setPitchScale(pitchScale);
            pitch_ = pitchScale;
        }
    }

    // Interleaved frames of the run's channel count.
    void Feed(const float* frames, std::int64_t count)
    {
        const int c = channels_;
        for (std::int64_t f = 0; f < count; ++f) {
            for (int ch = 0; ch < c; ++ch) in_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(fill_)] = frames[f * c + ch];
            if (++fill_ == kFeedFrames) Push(false);
        }
    }
    void FeedSilence(std::int64_t count)
    {
        for (std::int64_t f = 0; f < count; ++f) {
            for (auto& ch : in_) ch[static_cast<std::size_t>(fill_)] = 0.0f;
            if (++fill_ == kFeedFrames) Push(false);
        }
    }
    // The end of the input: enough silence to push the last frames through,
    // then the final chunk.
    void Finish(std::int64_t silence)
    {
        FeedSilence(silence);
        Push(true);
    }

    // Aligned output frames waiting.
    std::int64_t Available() const { return static_cast<std::int64_t>(fifo_.size() - read_) / channels_; }
    const float* Peek() const { return fifo_.data() + read_; }
    void Consume(std::int64_t frames)
    {
        read_ += static_cast<std::size_t>(frames * channels_);
        if (read_ == fifo_.size()) {
            fifo_.clear();
            read_ = 0;
        } else if (read_ > fifo_.size() / 2 && read_ > 65536) {
            fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(read_));
            read_ = 0;
        }
    }
    std::int64_t StartPad() const { return static_cast<std::int64_t>(stretcher_->getPreferredStartPad()); }
    std::int64_t StartDelay() const { return static_cast<std::int64_t>(stretcher_->getStartDelay()); }

private:
    void Push(bool final)
    {
        float* ptrs[kMaxChannels];
        for (int ch = 0; ch < channels_; ++ch) ptrs[ch] = in_[static_cast<std::size_t>(ch)].data();
        stretcher_->process(ptrs, static_cast<std::size_t>(fill_), final);
        fill_ = 0;
        Retrieve();
    }
    void Retrieve()
    {
        float* ptrs[kMaxChannels];
        for (;;) {
            const int avail = stretcher_->available();
            if (avail <= 0) break;
            const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(avail), out_[0].size());
            for (int ch = 0; ch < channels_; ++ch) ptrs[ch] = out_[static_cast<std::size_t>(ch)].data();
            const std::size_t got = stretcher_->retrieve(ptrs, want);
            if (got == 0) break;
            std::size_t from = 0;
            if (drop_ > 0) {
                from = static_cast<std::size_t>(std::min<std::int64_t>(drop_, static_cast<std::int64_t>(got)));
                drop_ -= static_cast<std::int64_t>(from);
            }
            for (std::size_t f = from; f < got; ++f)
                for (int ch = 0; ch < channels_; ++ch) fifo_.push_back(out_[static_cast<std::size_t>(ch)][f]);
        }
    }

    std::unique_ptr<RubberBandStretcher> stretcher_;
    int rate_ = 44100;
    int channels_ = 1;
    bool shortWindow_ = false;
    Engine engine_ = Engine::Pitch;
    double pitch_ = 1.0;
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    std::int64_t fill_ = 0;
    std::int64_t drop_ = 0;
    std::vector<float> fifo_;
    std::size_t read_ = 0;
};

double PitchScale(double semitones, double cents) { return std::pow(2.0, (semitones + cents / 100.0) / 12.0); }

// What the three share: a run whose output length is decided at Flush, the
// input counted, bypass taken at the start of the run (the input then comes
// out as it went in), and the stretchers fed whole chunks.
class CStretchEffectBase : public CEffectBase, public IPreviewMode {
public:
    // IUnknown, answered by the effect.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CEffectBase::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }

    // IPreviewMode: read at the start of a run.
    HRESULT SetPreview(VARIANT_BOOL preview) override
    {
        preview_.store(preview != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT GetPreview(VARIANT_BOOL* preview) override
    {
        return ReturnOut(preview, preview_.load() ? VARIANT_TRUE : VARIANT_FALSE);
    }

    HRESULT Reset() override
    {
        HRESULT hr = CEffectBase::Reset();
        if (FAILED(hr)) return hr;
        VARIANT_BOOL bypass = VARIANT_FALSE;
        GetBypass(&bypass);
        bypassRun_ = bypass != VARIANT_FALSE;
        inFrames_ = 0;
        outFrames_ = 0;
        try {
            StartStretch();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        running_ = true;
        return S_OK;
    }

    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override
    {
        const int c = Channels();
        std::int64_t count = 0;
        if (HRESULT hr = CheckProcessArrays(input, output, c, count); FAILED(hr)) return hr;
        if (!running_) {
            HRESULT hr = Reset();
            if (FAILED(hr)) return hr;
        }
        const std::int64_t frames = count / c;
        void* inData = nullptr;
        if (FAILED(SafeArrayAccessData(input, &inData))) return E_FAIL;
        const float* src = static_cast<const float*>(inData);
        if (bypassRun_) {
            SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
            if (!out) {
                SafeArrayUnaccessData(input);
                return E_OUTOFMEMORY;
            }
            void* outData = nullptr;
            SafeArrayAccessData(out, &outData);
            std::copy_n(src, count, static_cast<float*>(outData));
            SafeArrayUnaccessData(out);
            SafeArrayUnaccessData(input);
            inFrames_ += frames;
            outFrames_ += frames;
            *output = out;
            return S_OK;
        }
        try {
            FollowParameters();
            // NaN and infinities become silence before they reach the
            // stretchers (and the harmonizer's dry line).
            const std::int64_t chunk = kChunkFrames;
            for (std::int64_t at = 0; at < frames; at += chunk) {
                const std::int64_t n = std::min(chunk, frames - at);
                CopySilencingNonFinite(src + at * c, clean_.data(), static_cast<std::size_t>(n * c));
                FeedStretch(clean_.data(), n);
            }
        } catch (const std::bad_alloc&) {
            SafeArrayUnaccessData(input);
            return E_OUTOFMEMORY;
        }
        SafeArrayUnaccessData(input);
        inFrames_ += frames;
        // Never more than the run can end with, so the length stays exact.
        const std::int64_t most = std::max<std::int64_t>(0, ExpectedFrames(inFrames_) - outFrames_);
        return Emit(std::min(most, ReadyFrames()), 0, output);
    }

    HRESULT Flush(SAFEARRAY** remainder) override
    {
        if (!remainder) return E_POINTER;
        *remainder = nullptr;
        if (!running_) return E_FAIL;
        const std::int64_t total = bypassRun_ ? inFrames_ : ExpectedFrames(inFrames_);
        HRESULT hr = S_OK;
        try {
            if (!bypassRun_) FinishStretch();
            const std::int64_t left = std::max<std::int64_t>(0, total - outFrames_);
            const std::int64_t ready = bypassRun_ ? 0 : std::min(left, ReadyFrames());
            hr = Emit(ready, left - ready, remainder);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        // The next Process starts a new run.
        running_ = false;
        return hr;
    }

    HRESULT SetFormat(LONG sampleRate, SHORT channels) override
    {
        running_ = false;
        return CEffectBase::SetFormat(sampleRate, channels);
    }

protected:
    explicit CStretchEffectBase(const EffectInfo& info) : CEffectBase(info) {}

    // Effects that have a cheaper way for a preview answer IPreviewMode.
    virtual bool HasPreviewWay() const { return false; }
    HRESULT QueryEffectInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IPreviewMode && HasPreviewWay()) {
            *ppv = static_cast<IPreviewMode*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The engine of a run that starts now: the faster one in a preview (for
    // a pure tempo change without a pitch path to choose).
    Engine RunEngine(Engine best) const
    {
        if (!preview_.load()) return best;
        return best == Engine::Tempo ? Engine::Faster : Engine::Preview;
    }

    // Unused: these effects stream through Process above.
    void ProcessChunk(float*, int, std::int64_t) override {}
    void OnParamsChanged(bool) override {}
    void OnReset() override {}

    // A parameter as the caller last set it (read between blocks).
    float Current(int index)
    {
        float v = Param(index);
        GetParameter(index, &v);
        return v;
    }

    virtual void StartStretch() = 0;
    virtual void FollowParameters() {}
    virtual void FeedStretch(const float* frames, std::int64_t count) = 0;
    virtual void FinishStretch() = 0;
    // Output frames ready to hand out, and writing them (interleaved).
    virtual std::int64_t ReadyFrames() const = 0;
    virtual void TakeFrames(float* dst, std::int64_t frames) = 0;
    // Frames a run of `in` input frames gives.
    virtual std::int64_t ExpectedFrames(std::int64_t in) const { return in; }

private:
    // `frames` ready frames and then `silence` frames of zeros.
    HRESULT Emit(std::int64_t frames, std::int64_t silence, SAFEARRAY** output)
    {
        const int c = Channels();
        SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>((frames + silence) * c));
        if (!out) return E_OUTOFMEMORY;
        void* outData = nullptr;
        SafeArrayAccessData(out, &outData);
        float* dst = static_cast<float*>(outData);
        if (frames > 0) TakeFrames(dst, frames);
        std::fill_n(dst + frames * c, silence * c, 0.0f);
        SafeArrayUnaccessData(out);
        outFrames_ += frames + silence;
        *output = out;
        return S_OK;
    }

    std::array<float, kChunkFrames * kMaxChannels> clean_{};
    std::atomic<bool> preview_{false};
    bool running_ = false;
    bool bypassRun_ = false;
    std::int64_t inFrames_ = 0;
    std::int64_t outFrames_ = 0;
};

// --- Time stretch ----------------------------------------------------------------

constexpr ParamInfo kStretchParams[] = {
    {"Length", "%", 25.0f, 400.0f, 100.0f, ParamKind::Log},
    {"Window", "", 0.0f, 1.0f, 0.0f, ParamKind::Choice, "Standard (music)|Short (speech)"},
    {"Keep formants", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle},
};
constexpr PresetValue kStretchHalf[] = {{stretch::kLengthPercent, 50.0f}};
constexpr PresetValue kStretchDouble[] = {{stretch::kLengthPercent, 200.0f}};
constexpr PresetValue kStretch90[] = {{stretch::kLengthPercent, 90.0f}};
constexpr PresetValue kStretch110[] = {{stretch::kLengthPercent, 110.0f}};
constexpr PresetValue kStretchSpeech[] = {{stretch::kLengthPercent, 80.0f}, {stretch::kWindow, 1.0f}, {stretch::kFormants, 1.0f}};
// PAL speed-up undone: 25 fps back to 24 fps.
constexpr PresetValue kStretchPal[] = {{stretch::kLengthPercent, 104.1667f}};
constexpr PresetInfo kStretchPresets[] = {
    {"Half the length (double tempo)", kStretchHalf}, {"Double the length (half tempo)", kStretchDouble},
    {"10 % faster", kStretch90}, {"10 % slower", kStretch110}, {"Faster speech", kStretchSpeech},
    {"25 to 24 frames per second", kStretchPal},
};

class CTimeStretch final : public CStretchEffectBase {
public:
    CTimeStretch() : CStretchEffectBase(TimeStretchInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        rate_ = rateHz;
        lane_.Build(rateHz, channels, Param(stretch::kWindow) != 0.0f, Engine::Tempo);
    }
    bool HasPreviewWay() const override { return true; }
    void StartStretch() override
    {
        const bool shortWindow = Param(stretch::kWindow) != 0.0f;
        if (!lane_.Built() || lane_.ShortWindow() != shortWindow) lane_.Build(rate_, Channels(), shortWindow, Engine::Tempo);
        ratio_ = Param(stretch::kLengthPercent) / 100.0;
        lane_.Start(ratio_, 1.0, Param(stretch::kFormants) != 0.0f, RunEngine(Engine::Tempo));
    }
    void FeedStretch(const float* frames, std::int64_t count) override { lane_.Feed(frames, count); }
    void FinishStretch() override { lane_.Finish(lane_.StartPad() + static_cast<std::int64_t>(lane_.StartDelay() / ratio_) + 2 * kFeedFrames); }
    std::int64_t ReadyFrames() const override { return lane_.Available(); }
    void TakeFrames(float* dst, std::int64_t frames) override
    {
        std::copy_n(lane_.Peek(), frames * Channels(), dst);
        lane_.Consume(frames);
    }
    std::int64_t ExpectedFrames(std::int64_t in) const override
    {
        return std::llround(static_cast<double>(in) * ratio_);
    }

private:
    StretchLane lane_;
    int rate_ = 44100;
    double ratio_ = 1.0;
};

// --- Transpose ---------------------------------------------------------------------

constexpr ParamInfo kTransposeParams[] = {
    {"Semitones", "", -24.0f, 24.0f, 0.0f},
    {"Cents", "cents", -100.0f, 100.0f, 0.0f},
    {"Keep formants", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle},
};
constexpr PresetValue kTransOctUp[] = {{transpose::kSemitones, 12.0f}};
constexpr PresetValue kTransOctDown[] = {{transpose::kSemitones, -12.0f}};
constexpr PresetValue kTransFifthUp[] = {{transpose::kSemitones, 7.0f}};
constexpr PresetValue kTransSemiUp[] = {{transpose::kSemitones, 1.0f}};
constexpr PresetValue kTransSemiDown[] = {{transpose::kSemitones, -1.0f}};
constexpr PresetValue kTransVoiceUp[] = {{transpose::kSemitones, 3.0f}, {transpose::kFormants, 1.0f}};
// 440 Hz tuning down to 432 Hz.
constexpr PresetValue kTrans432[] = {{transpose::kCents, -31.77f}};
constexpr PresetInfo kTransposePresets[] = {
    {"Octave up", kTransOctUp},         {"Octave down", kTransOctDown},     {"Fifth up", kTransFifthUp},
    {"Semitone up", kTransSemiUp},      {"Semitone down", kTransSemiDown},  {"Voice up (formants kept)", kTransVoiceUp},
    {"A = 440 Hz to 432 Hz", kTrans432},
};

class CTranspose final : public CStretchEffectBase {
public:
    CTranspose() : CStretchEffectBase(TransposeInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override { lane_.Build(rateHz, channels, false, Engine::Pitch); }
    bool HasPreviewWay() const override { return true; }
    void StartStretch() override
    {
        lane_.Start(1.0, PitchScale(Param(transpose::kSemitones), Param(transpose::kCents)), Param(transpose::kFormants) != 0.0f,
                    RunEngine(Engine::Pitch));
    }
    void FollowParameters() override { lane_.SetPitch(PitchScale(Current(transpose::kSemitones), Current(transpose::kCents))); }
    void FeedStretch(const float* frames, std::int64_t count) override { lane_.Feed(frames, count); }
    void FinishStretch() override { lane_.Finish(lane_.StartPad() + lane_.StartDelay() + 2 * kFeedFrames); }
    std::int64_t ReadyFrames() const override { return lane_.Available(); }
    void TakeFrames(float* dst, std::int64_t frames) override
    {
        std::copy_n(lane_.Peek(), frames * Channels(), dst);
        lane_.Consume(frames);
    }

private:
    StretchLane lane_;
};

// --- Harmonizer --------------------------------------------------------------------

std::array<ParamInfo, harmonizer::kCount> MakeHarmonizerParams()
{
    using namespace harmonizer;
    std::array<ParamInfo, kCount> p{};
    p[kVoiceCount] = {"Voices", "", 1.0f, static_cast<float>(kMaxVoices), 2.0f, ParamKind::Choice};
    p[kDryDb] = {"Dry", "dB", -96.0f, 6.0f, 0.0f};
    p[kFormants] = {"Keep formants", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle};
    const float intervals[kMaxVoices] = {4.0f, 7.0f, 12.0f, -12.0f};
    const float pans[kMaxVoices] = {-50.0f, 50.0f, 0.0f, 0.0f};
    for (int v = 0; v < kMaxVoices; ++v) {
        p[static_cast<std::size_t>(VoiceIndex(v, kSemitones))] = {"Interval", "semitones", -24.0f, 24.0f, intervals[v]};
        p[static_cast<std::size_t>(VoiceIndex(v, kLevelDb))] = {"Level", "dB", -60.0f, 6.0f, -6.0f};
        p[static_cast<std::size_t>(VoiceIndex(v, kPan))] = {"Pan", "%", -100.0f, 100.0f, pans[v]};
    }
    return p;
}
const std::array<ParamInfo, harmonizer::kCount> kHarmonizerParams = MakeHarmonizerParams();
using harmonizer::VoiceIndex;
constexpr PresetValue kHarmMajor[] = {{harmonizer::kVoiceCount, 2}, {VoiceIndex(0, harmonizer::kSemitones), 4}, {VoiceIndex(1, harmonizer::kSemitones), 7}};
constexpr PresetValue kHarmMinor[] = {{harmonizer::kVoiceCount, 2}, {VoiceIndex(0, harmonizer::kSemitones), 3}, {VoiceIndex(1, harmonizer::kSemitones), 7}};
constexpr PresetValue kHarmOctaves[] = {{harmonizer::kVoiceCount, 2},
                                        {VoiceIndex(0, harmonizer::kSemitones), 12}, {VoiceIndex(0, harmonizer::kPan), 0},
                                        {VoiceIndex(1, harmonizer::kSemitones), -12}, {VoiceIndex(1, harmonizer::kPan), 0}};
constexpr PresetValue kHarmThirdBelow[] = {{harmonizer::kVoiceCount, 1}, {VoiceIndex(0, harmonizer::kSemitones), -4}, {VoiceIndex(0, harmonizer::kPan), 0}};
constexpr PresetValue kHarmDetune[] = {{harmonizer::kVoiceCount, 2},
                                       {VoiceIndex(0, harmonizer::kSemitones), 0.1f}, {VoiceIndex(0, harmonizer::kPan), -100},
                                       {VoiceIndex(1, harmonizer::kSemitones), -0.1f}, {VoiceIndex(1, harmonizer::kPan), 100}};
constexpr PresetInfo kHarmonizerPresets[] = {
    {"Major triad", kHarmMajor}, {"Minor triad", kHarmMinor}, {"Octaves", kHarmOctaves},
    {"Major third below", kHarmThirdBelow}, {"Stereo detune", kHarmDetune},
};

class CHarmonizer final : public CStretchEffectBase {
public:
    CHarmonizer() : CStretchEffectBase(HarmonizerInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        for (auto& lane : lanes_) lane.Build(rateHz, channels, false, Engine::Faster);
        dry_.clear();
        dry_.reserve(static_cast<std::size_t>(channels) * 1u << 18);
    }
    void StartStretch() override
    {
        using namespace harmonizer;
        voices_ = static_cast<int>(Param(kVoiceCount));
        const bool formants = Param(kFormants) != 0.0f;
        for (int v = 0; v < voices_; ++v)
            lanes_[static_cast<std::size_t>(v)].Start(1.0, PitchScale(Param(VoiceIndex(v, kSemitones)), 0.0), formants, Engine::Faster);
        dry_.clear();
        dryRead_ = 0;
        Gains();
    }
    void FollowParameters() override
    {
        using namespace harmonizer;
        for (int v = 0; v < voices_; ++v)
            lanes_[static_cast<std::size_t>(v)].SetPitch(PitchScale(Current(VoiceIndex(v, kSemitones)), 0.0));
        Gains();
    }
    void FeedStretch(const float* frames, std::int64_t count) override
    {
        dry_.insert(dry_.end(), frames, frames + count * Channels());
        for (int v = 0; v < voices_; ++v) lanes_[static_cast<std::size_t>(v)].Feed(frames, count);
    }
    void FinishStretch() override
    {
        for (int v = 0; v < voices_; ++v) {
            auto& lane = lanes_[static_cast<std::size_t>(v)];
            lane.Finish(lane.StartPad() + lane.StartDelay() + 2 * kFeedFrames);
        }
    }
    std::int64_t ReadyFrames() const override
    {
        std::int64_t n = static_cast<std::int64_t>(dry_.size() - dryRead_) / Channels();
        for (int v = 0; v < voices_; ++v) n = std::min(n, lanes_[static_cast<std::size_t>(v)].Available());
        return n;
    }
    void TakeFrames(float* dst, std::int64_t frames) override
    {
        const int c = Channels();
        const float* dry = dry_.data() + dryRead_;
        for (std::int64_t i = 0; i < frames * c; ++i) dst[i] = dry[i] * dryGain_;
        for (int v = 0; v < voices_; ++v) {
            auto& lane = lanes_[static_cast<std::size_t>(v)];
            const float* wet = lane.Peek();
            const auto& g = gains_[static_cast<std::size_t>(v)];
            for (std::int64_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < c; ++ch) dst[f * c + ch] += wet[f * c + ch] * g[static_cast<std::size_t>(ch)];
            lane.Consume(frames);
        }
        dryRead_ += static_cast<std::size_t>(frames * c);
        if (dryRead_ == dry_.size()) {
            dry_.clear();
            dryRead_ = 0;
        } else if (dryRead_ > 65536 && dryRead_ > dry_.size() / 2) {
            dry_.erase(dry_.begin(), dry_.begin() + static_cast<std::ptrdiff_t>(dryRead_));
            dryRead_ = 0;
        }
    }

private:
    void Gains()
    {
        using namespace harmonizer;
        const float dryDb = Current(kDryDb);
        dryGain_ = dryDb <= -96.0f ? 0.0f : static_cast<float>(DbToGain(dryDb));
        for (int v = 0; v < voices_; ++v) {
            const double level = DbToGain(Current(VoiceIndex(v, kLevelDb)));
            const double pan = Current(VoiceIndex(v, kPan)) / 100.0;
            auto& g = gains_[static_cast<std::size_t>(v)];
            for (int ch = 0; ch < kMaxChannels; ++ch) {
                // Equal-power pan between the first two channels; the others
                // get the voice at its level.
                double w = 1.0;
                if (Channels() >= 2 && ch < 2) {
                    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
                    w = std::numbers::sqrt2 * (ch == 0 ? std::cos(angle) : std::sin(angle));
                }
                g[static_cast<std::size_t>(ch)] = static_cast<float>(level * w);
            }
        }
    }

    std::array<StretchLane, harmonizer::kMaxVoices> lanes_;
    std::array<std::array<float, kMaxChannels>, harmonizer::kMaxVoices> gains_{};
    int voices_ = 0;
    float dryGain_ = 1.0f;
    std::vector<float> dry_;
    std::size_t dryRead_ = 0;
};

} // namespace

const EffectInfo& TimeStretchInfo()
{
    static const EffectInfo info{&CLSID_TimeStretch, "Time Stretch", &CLSID_TimeStretchPage, kStretchParams, kStretchPresets,
                                 {'T', 'S', 'T', 'R'}, 1};
    return info;
}
CEffectBase* NewTimeStretch() { return new CTimeStretch; }

const EffectInfo& TransposeInfo()
{
    static const EffectInfo info{&CLSID_Transpose, "Transpose", &CLSID_TransposePage, kTransposeParams, kTransposePresets,
                                 {'T', 'R', 'N', 'S'}, 1};
    return info;
}
CEffectBase* NewTranspose() { return new CTranspose; }

const EffectInfo& HarmonizerInfo()
{
    static const EffectInfo info{&CLSID_Harmonizer, "Harmonizer", &CLSID_HarmonizerPage, kHarmonizerParams,
                                 kHarmonizerPresets, {'H', 'R', 'M', 'Z'}, 1};
    return info;
}
CEffectBase* NewHarmonizer() { return new CHarmonizer; }

} // namespace sv::fx
