// Convolution reverb: a recorded room (an impulse response read through the
// engine's import filters) convolved with the signal by the zero-latency
// partitioned convolver. The response is scaled to unit energy so that its
// loudness does not depend on how its file was levelled, brought to the
// run's rate, trimmed to the length parameter (with a short fade) and
// transformed before a run; a response loaded while a run goes on is picked
// up between blocks.
//
// Its state is the parameters followed by the response's path (uint32 LE
// byte count, then UTF-8); loading a state opens that file again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/time_space_params.h"
#include "impulse_reader.h"
#include "partitioned_convolver.h"
#include "win32/bstr.h"
#include "win32/stream.h"

namespace sv::fx {

namespace {

constexpr std::uint32_t kMaxPathBytes = 4096;
constexpr double kTrimFadeSeconds = 0.010;
constexpr std::int64_t kMaxKernelBytes = std::int64_t{1} << 30;

constexpr ParamInfo kConvolutionParams[] = {
    {"Reverb", "dB", -60.0f, 12.0f, -6.0f},
    {"Dry", "dB", -96.0f, 6.0f, 0.0f},
    {"Length", "ms", 10.0f, 60000.0f, 60000.0f, ParamKind::Log},
};
constexpr PresetValue kConvFull[] = {{convolution::kWetDb, -6}};
constexpr PresetValue kConvWetOnly[] = {{convolution::kWetDb, 0}, {convolution::kDryDb, -96}};
constexpr PresetValue kConvSubtle[] = {{convolution::kWetDb, -18}};
constexpr PresetValue kConvShort[] = {{convolution::kWetDb, -9}, {convolution::kLengthMs, 800}};
constexpr PresetInfo kConvolutionPresets[] = {
    {"Balanced", kConvFull}, {"Reverb only", kConvWetOnly}, {"Subtle", kConvSubtle}, {"Short tail", kConvShort}};

float LevelOf(float db) { return db <= -96.0f ? 0.0f : static_cast<float>(DbToGain(db)); }

// What a run convolves with: the kernel and one stream state per channel.
struct Bundle {
    std::unique_ptr<ConvolutionKernel> kernel;
    std::vector<std::unique_ptr<ConvolverState>> states;
    std::int64_t trimFrames = 0;
    int rateHz = 0;
};

class CConvolutionReverb final : public CEffectBase, public IImpulseResponse {
public:
    CConvolutionReverb() : CEffectBase(ConvolutionReverbInfo()) {}

    // IUnknown, for both bases.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IImpulseResponse) {
            *ppv = static_cast<IImpulseResponse*>(this);
            AddRef();
            return S_OK;
        }
        return CEffectBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }

    // IImpulseResponse
    HRESULT LoadImpulse(BSTR path) override
    {
        const std::string p = BstrToUtf8(path);
        if (p.empty() || p.size() > kMaxPathBytes) {
            SetMessage("Choose an impulse response file.");
            return E_INVALIDARG;
        }
        return Open(p);
    }
    HRESULT GetImpulsePath(BSTR* path) override
    {
        if (!path) return E_POINTER;
        std::lock_guard lock(uiMutex_);
        *path = SysAllocString(path_);
        return S_OK;
    }
    HRESULT GetImpulseFormat(LONGLONG* frames, SHORT* channels, LONG* rateHz) override
    {
        std::lock_guard lock(uiMutex_);
        if (frames) *frames = impulse_ ? impulse_->Frames() : 0;
        if (channels) *channels = static_cast<SHORT>(impulse_ ? impulse_->channels : 0);
        if (rateHz) *rateHz = impulse_ ? impulse_->rateHz : 0;
        return S_OK;
    }
    HRESULT GetMessage(BSTR* text) override
    {
        if (!text) return E_POINTER;
        std::lock_guard lock(uiMutex_);
        *text = SysAllocString(message_);
        return S_OK;
    }
    HRESULT GetEnvelope(float* peaks, LONG count, LONG* written) override
    {
        if (!peaks || !written) return E_POINTER;
        *written = 0;
        std::lock_guard lock(uiMutex_);
        if (!impulse_ || count <= 0) return S_OK;
        const std::int64_t n = impulse_->Frames();
        const int c = impulse_->channels;
        float top = 0.0f;
        for (std::int64_t i = 0; i < n; ++i) top = std::max(top, std::abs(impulse_->frames[static_cast<std::size_t>(i * c)]));
        for (LONG k = 0; k < count; ++k) {
            const std::int64_t from = n * k / count, to = std::max(from + 1, n * (k + 1) / count);
            float peak = 0.0f;
            for (std::int64_t i = from; i < std::min(to, n); ++i) peak = std::max(peak, std::abs(impulse_->frames[static_cast<std::size_t>(i * c)]));
            peaks[k] = top > 0.0f ? peak / top : 0.0f;
        }
        *written = count;
        return S_OK;
    }

    // State: the parameters, then the response's path.
    HRESULT GetSizeMax(DWORD* bytes) override
    {
        HRESULT hr = CEffectBase::GetSizeMax(bytes);
        if (FAILED(hr)) return hr;
        std::lock_guard lock(uiMutex_);
        *bytes += 4 + static_cast<DWORD>(path_.size());
        return S_OK;
    }
    HRESULT Save(IStream* stream) override
    {
        HRESULT hr = CEffectBase::Save(stream);
        if (FAILED(hr)) return hr;
        std::string path;
        {
            std::lock_guard lock(uiMutex_);
            path = path_;
        }
        unsigned char len[4];
        const auto n = static_cast<std::uint32_t>(path.size());
        for (int i = 0; i < 4; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
        ULONG written = 0;
        hr = stream->Write(len, 4, &written);
        if (FAILED(hr)) return hr;
        if (written != 4) return STG_E_MEDIUMFULL;
        if (n == 0) return S_OK;
        hr = stream->Write(path.data(), n, &written);
        if (FAILED(hr)) return hr;
        return written == n ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT Load(IStream* stream) override
    {
        if (!stream) return E_POINTER;
        // Read all of it first: a state refused in its last byte changes nothing.
        DWORD paramBytes = 0;
        CEffectBase::GetSizeMax(&paramBytes);
        std::vector<unsigned char> head(paramBytes);
        ULONG got = 0;
        HRESULT hr = stream->Read(head.data(), paramBytes, &got);
        if (FAILED(hr)) return hr;
        if (got != paramBytes) return STG_E_READFAULT;
        unsigned char len[4];
        hr = stream->Read(len, 4, &got);
        if (FAILED(hr)) return hr;
        if (got != 4) return STG_E_READFAULT;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(len[i]) << (8 * i);
        if (n > kMaxPathBytes) return E_INVALIDARG;
        std::string path(n, '\0');
        if (n > 0) {
            hr = stream->Read(path.data(), n, &got);
            if (FAILED(hr)) return hr;
            if (got != n) return STG_E_READFAULT;
            if (path.find('\0') != std::string::npos) return E_INVALIDARG;
        }
        CComPtr<IStream> params;
        if (FAILED(CreateMemoryStream(head.data(), head.size(), &params))) return E_OUTOFMEMORY;
        hr = CEffectBase::Load(params);
        if (FAILED(hr)) return hr;
        // The parameters stand; a response that no longer opens leaves the
        // one in use, and the page says why.
        if (!path.empty()) Open(path);
        else {
            std::lock_guard lock(uiMutex_);
            if (!path_.empty()) {
                path_.clear();
                impulse_.reset();
                InstallFor(RateHz(), Channels());
            }
        }
        return S_OK;
    }

protected:
    void OnFormat(int rateHz, int channels) override { InstallFor(rateHz, channels); }
    void OnParamsChanged(bool snap) override
    {
        const int glide = static_cast<int>(0.02 * RateHz());
        if (snap) {
            wet_.Snap(LevelOf(Param(convolution::kWetDb)));
            dry_.Snap(LevelOf(Param(convolution::kDryDb)));
        } else {
            wet_.Set(LevelOf(Param(convolution::kWetDb)), glide);
            dry_.Set(LevelOf(Param(convolution::kDryDb)), glide);
        }
    }
    void OnReset() override
    {
        // A length changed since the kernel was built is taken here, at the
        // start of a run.
        if (active_ && active_->trimFrames != TrimFrames(RateHz())) InstallFor(RateHz(), Channels());
        Adopt();
        if (active_)
            for (auto& s : active_->states) s->Clear();
    }
    int TailFrames() const override { return active_ && active_->kernel ? static_cast<int>(active_->kernel->Frames()) : 0; }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        Adopt();
        const int c = Channels();
        if (!active_ || !active_->kernel) {
            // No response: the dry part only.
            for (int f = 0; f < frames; ++f) {
                const float d = dry_.Next();
                wet_.Next();
                for (int ch = 0; ch < c; ++ch) io[f * c + ch] *= d;
            }
            return;
        }
        float wetGain[kChunkFrames], dryGain[kChunkFrames], wet[kChunkFrames];
        for (int f = 0; f < frames; ++f) {
            wetGain[f] = wet_.Next();
            dryGain[f] = dry_.Next();
        }
        for (int ch = 0; ch < c; ++ch) {
            active_->states[static_cast<std::size_t>(ch)]->Process(io + ch, wet, frames, c);
            for (int f = 0; f < frames; ++f) {
                float& x = io[f * c + ch];
                x = dryGain[f] * x + wetGain[f] * wet[f];
            }
        }
    }

private:
    // The kernel's length for the length parameter at a rate (from the
    // value the caller set, so that any thread may ask).
    std::int64_t TrimFrames(int rateHz)
    {
        float ms = Param(convolution::kLengthMs);
        GetParameter(convolution::kLengthMs, &ms);
        const std::int64_t trim = std::llround(ms / 1000.0 * rateHz);
        return std::max<std::int64_t>(1, trim);
    }

    void SetMessage(const std::string& text)
    {
        std::lock_guard lock(uiMutex_);
        message_ = text;
    }

    HRESULT Open(const std::string& path)
    {
        auto audio = std::make_shared<ImpulseAudio>();
        std::string message;
        HRESULT hr;
        try {
            hr = ReadImpulseFile(path, convolution::kMaxImpulseSeconds, *audio, message);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
            message = "There is not enough memory for this impulse response.";
        }
        if (FAILED(hr)) {
            SetMessage(message);
            return hr;
        }
        {
            std::lock_guard lock(uiMutex_);
            impulse_ = audio;
            path_ = path;
            message_.clear();
        }
        try {
            InstallFor(RateHz(), Channels());
        } catch (const std::bad_alloc&) {
            SetMessage("There is not enough memory for this impulse response.");
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Builds the kernel for a format and hands it to the processing side.
    void InstallFor(int rateHz, int channels)
    {
        std::shared_ptr<ImpulseAudio> impulse;
        {
            std::lock_guard lock(uiMutex_);
            impulse = impulse_;
        }
        auto bundle = std::make_unique<Bundle>();
        bundle->rateHz = rateHz;
        bundle->trimFrames = TrimFrames(rateHz);
        if (impulse) {
            ImpulseAudio at = ResampleImpulse(*impulse, rateHz);
            const int ic = at.channels;
            // The spectra take about 8 bytes a tap for each response channel
            // and each stream channel: a minute of many channels at a high
            // rate is shortened to what fits in kMaxKernelBytes.
            const std::int64_t fits = kMaxKernelBytes / (8 * static_cast<std::int64_t>(ic + channels));
            const std::int64_t frames = std::min({at.Frames(), bundle->trimFrames, fits});
            std::vector<float> taps(at.frames.begin(), at.frames.begin() + static_cast<std::ptrdiff_t>(frames * ic));
            // Unit energy over all channels, on average per channel.
            double energy = 0.0;
            for (float v : taps) energy += static_cast<double>(v) * v;
            const double scale = energy > 0.0 ? 1.0 / std::sqrt(energy / ic) : 0.0;
            // A short fade where the length cuts the response.
            const auto fade = std::min<std::int64_t>(frames, static_cast<std::int64_t>(kTrimFadeSeconds * rateHz));
            for (std::int64_t i = 0; i < frames; ++i) {
                double g = scale;
                if (frames < at.Frames() && i >= frames - fade)
                    g *= 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - (frames - fade) + 1) / static_cast<double>(fade + 1));
                for (int ch = 0; ch < ic; ++ch) taps[static_cast<std::size_t>(i * ic + ch)] = static_cast<float>(taps[static_cast<std::size_t>(i * ic + ch)] * g);
            }
            bundle->kernel = std::make_unique<ConvolutionKernel>(taps.data(), frames, ic);
            for (int ch = 0; ch < channels; ++ch)
                bundle->states.push_back(std::make_unique<ConvolverState>(*bundle->kernel, ch % ic));
        }
        std::lock_guard lock(handMutex_);
        retired_.reset(); // anything Process has let go of
        pending_ = std::move(bundle);
        hasPending_.store(true, std::memory_order_release);
    }

    // Processing side: takes a pending bundle when the hand-over is free.
    void Adopt()
    {
        if (!hasPending_.load(std::memory_order_acquire)) return;
        std::unique_lock lock(handMutex_, std::try_to_lock);
        if (!lock.owns_lock() || !pending_) return;
        if (pending_->rateHz != RateHz() || static_cast<int>(pending_->states.size()) != (pending_->kernel ? Channels() : 0)) {
            if (pending_->kernel) return; // built for another format; SetFormat brings the right one
        }
        retired_ = std::move(active_);
        active_ = std::move(pending_);
        if (active_)
            for (auto& s : active_->states) s->Clear();
        hasPending_.store(false, std::memory_order_release);
    }

    std::mutex uiMutex_;
    std::shared_ptr<ImpulseAudio> impulse_;
    std::string path_;
    std::string message_;

    std::mutex handMutex_;
    std::unique_ptr<Bundle> pending_, retired_;
    std::atomic<bool> hasPending_{false};
    std::unique_ptr<Bundle> active_;
    Ramp wet_, dry_;
};

} // namespace

const EffectInfo& ConvolutionReverbInfo()
{
    static const EffectInfo info{&CLSID_ConvolutionReverb, "Convolution Reverb", &CLSID_ConvolutionReverbPage, kConvolutionParams,
                                 kConvolutionPresets, {'C', 'O', 'N', 'V'}, 1};
    return info;
}
CEffectBase* NewConvolutionReverb() { return new CConvolutionReverb; }

} // namespace sv::fx
