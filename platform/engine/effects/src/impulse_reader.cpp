// Impulse responses through the engine's import filters.
#include "impulse_reader.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "com/com.h"
#include "common/Registry.h"
#include "engine/audio_format.h"
#include "engine/audio_stream.h"
#include "engine/core_task.h"
#include "enginefilters/engine_filters.h"
#include "win32/bstr.h"
#include "win32/guid.h"

namespace sv::fx {

namespace {

// Collects what the import job decodes, refusing frames past the bound.
class CImpulseSink final : public CComObject<CImpulseSink, IAudioSink> {
public:
    explicit CImpulseSink(double maxSeconds) : maxSeconds_(maxSeconds) {}

    // Has to succeed before the first Write, which refuses data while the channel count is still
    // zero. Begin drops collected samples but keeps the format, so the format may come before it.
    HRESULT SetFormat(LONG rateHz, SHORT channels) override
    {
        if (rateHz <= 0 || channels <= 0) return E_INVALIDARG;
        rate_ = static_cast<int>(rateHz);
        channels_ = channels;
        return S_OK;
    }
    HRESULT Begin() override
    {
        data_.clear();
        tooLong_ = false;
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    HRESULT Write(SAFEARRAY* block) override
    {
        if (!block || channels_ <= 0) return E_INVALIDARG;
        const auto count = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        // The bound counts single samples over all channels: 60 s of stereo at 48 kHz allows
        // 5,760,000. It is tested before the block is copied, so the memory held stays limited
        // even when a header gives no length or a wrong one.
        const double most = maxSeconds_ * rate_ * channels_;
        if (static_cast<double>(data_.size() + count) > most) {
            // The flag lets ReadImpulseFile tell this refusal from other failures, as E_FAIL alone
            // does not.
            tooLong_ = true;
            return E_FAIL;
        }
        void* p = nullptr;
        if (FAILED(SafeArrayAccessData(block, &p))) return E_FAIL;
        const float* f = static_cast<const float*>(p);
        // The exception is turned into an error code so that it does not leave through the COM
        // call, and the block is released on this path too.
        try {
            data_.insert(data_.end(), f, f + count);
        } catch (const std::bad_alloc&) {
            SafeArrayUnaccessData(block);
            return E_OUTOFMEMORY;
        }
        SafeArrayUnaccessData(block);
        return S_OK;
    }

    // ReadImpulseFile reads these fields directly once the job has ended.
    double maxSeconds_;
    int rate_ = 0;
    int channels_ = 0;
    bool tooLong_ = false;
    std::vector<float> data_;
};

// Gives the class ids found in the registry values under the import filter key. A key that does
// not open gives an empty list, and text that does not parse as a GUID is passed over.
std::vector<CLSID> ListedImportFilters()
{
    std::vector<CLSID> out;
    CRegistry key;
    if (key.Open(HKEY_LOCAL_MACHINE, kImportFiltersKey, TRUE) != ERROR_SUCCESS) return out;
    std::vector<std::string> names, data;
    key.EnumValues(names, data);
    for (const std::string& text : data)
        if (auto clsid = ParseGuid(text)) out.push_back(*clsid);
    return out;
}

// Keeps the string alive for the CanOpen and Open calls and frees it on each return path of
// ReadImpulseFile.
struct BstrHolder {
    BSTR value;
    explicit BstrHolder(const std::string& s) : value(SysAllocString(s)) {}
    ~BstrHolder() { SysFreeString(value); }
};

} // namespace

// Picks a filter, opens the file into a sink, runs the filter's decoding job to its end and then
// checks what was collected. out is written only on success; each failure sets message, and
// success clears it.
HRESULT ReadImpulseFile(const std::string& path, double maxSeconds, ImpulseAudio& out, std::string& message)
{
    BstrHolder bpath(path);
    CComPtr<IImportFilter> best;
    int bestPriority = -1;
    for (const CLSID& clsid : ListedImportFilters()) {
        CComPtr<IImportFilter> filter;
        // A filter that cannot be created is skipped, so one broken registration does not keep the
        // others from being tried.
        if (FAILED(CoCreateInstance(clsid, filter, CLSCTX_ALL)) || !filter) continue;
        SHORT priority = -1;
        // Only S_OK counts as a yes; S_FALSE is a success code too, so SUCCEEDED would not do
        // here.
        if (filter->CanOpen(bpath.value) != S_OK || FAILED(filter->GetPriority(&priority))) continue;
        // The strict comparison keeps the earlier filter on a tie: priorities 5, 10, 10 select the
        // second. A priority below zero is not chosen.
        if (priority > bestPriority) {
            best = filter;
            bestPriority = priority;
        }
    }
    if (!best) {
        message = "No import filter reads this file as audio.";
        return ENGINE_E_UNSUPPORTED;
    }
    auto sink = CImpulseSink::Create(maxSeconds);
    HRESULT hr = best->Open(bpath.value, static_cast<IAudioSink*>(sink.Get()));
    if (FAILED(hr)) {
        const char* text = EngineFilterErrorText(hr);
        message = text && *text ? text : "The file cannot be opened.";
        return hr;
    }
    // The header's length and the sink's format, when the filter gives them
    // before decoding, refuse an overlong file at once.
    LONGLONG frames = 0;
    // This check is only a shortcut: if the length or format is not available yet, the bound in
    // CImpulseSink::Write still applies. With 60 s at 48 kHz, more than 2,880,000 frames are
    // refused here.
    if (SUCCEEDED(best->GetLength(&frames))) {
        LONG rate = 0;
        SHORT channels = 0;
        CComPtr<IAudioFormat> format = best.As<IAudioFormat>();
        if (format && SUCCEEDED(format->GetFormat(&rate, &channels, nullptr)) && rate > 0 &&
            static_cast<double>(frames) > maxSeconds * rate) {
            message = "The impulse response is longer than 60 seconds.";
            return E_INVALIDARG;
        }
    }
    // The filter object is also its own decoding job, reached through a second interface.
    CComPtr<ICoreTask> job = best.As<ICoreTask>();
    if (!job || FAILED(job->Start())) {
        message = "The file cannot be decoded.";
        return E_FAIL;
    }
    // The job runs on its own thread; a response is short, so waiting here
    // (on the caller's thread) is brief.
    HRESULT result = S_FALSE;
    // S_FALSE stands for a job still running, which is also why result starts with that value.
    while (SUCCEEDED(job->GetResult(&result)) && result == S_FALSE)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // This has to come before the sink is read, so that the worker no longer writes to it.
    job->Abort(); // joins the finished worker
    // Tested before the job's result, because the sink's refusal can also make the job fail and
    // would then be reported as a general decoding error.
    if (sink->tooLong_) {
        message = "The impulse response is longer than 60 seconds.";
        return E_INVALIDARG;
    }
    if (FAILED(result)) {
        const char* text = EngineFilterErrorText(result);
        message = text && *text ? text : "The file cannot be decoded.";
        return result;
    }
    if (sink->channels_ <= 0 || sink->data_.empty()) {
        message = "The file holds no audio.";
        return E_FAIL;
    }
    // ResampleImpulse mixes each sample into its neighbours, so a single NaN or infinity would
    // spread over many frames.
    for (float v : sink->data_)
        if (!std::isfinite(v)) {
            message = "The file holds values that are not numbers.";
            return E_FAIL;
        }
    // The samples are moved, not copied, which leaves the sink empty; nothing may read its data
    // after this.
    out.frames = std::move(sink->data_);
    out.rateHz = sink->rate_;
    out.channels = sink->channels_;
    message.clear();
    return S_OK;
}

// Windowed-sinc interpolation: each output frame is a weighted sum of the input frames around its
// position. The input comes back as a copy if the rates match or its own rate is not positive;
// rateHz must be positive, as it is a divisor.
ImpulseAudio ResampleImpulse(const ImpulseAudio& in, int rateHz)
{
    if (in.rateHz == rateHz || in.rateHz <= 0) return in;
    constexpr int kHalf = 24; // taps each side
    const double ratio = static_cast<double>(in.rateHz) / rateHz;
    // The cut-off is a fraction of the input's Nyquist frequency. Going from 96 to 48 kHz the
    // ratio is 2 and the cut-off 0.485, which removes what would alias; going up it stays at 0.97.
    const double cutoff = std::min(1.0, 1.0 / ratio) * 0.97;
    const std::int64_t inFrames = in.Frames();
    // Rounding up keeps the tail: 1000 frames from 44.1 to 48 kHz become 1089.
    const auto outFrames = static_cast<std::int64_t>(std::ceil(static_cast<double>(inFrames) / ratio));
    ImpulseAudio out;
    out.rateHz = rateHz;
    out.channels = in.channels;
    out.frames.assign(static_cast<std::size_t>(outFrames * in.channels), 0.0f);
    // A lower cut-off widens the sinc, so the reach grows with it: 24 / 0.485 is about 49.5 input
    // frames each side.
    const double half = kHalf / cutoff;
    for (std::int64_t t = 0; t < outFrames; ++t) {
        // Computed from t each time, not summed up, so rounding errors do not build up along the
        // response.
        const double at = static_cast<double>(t) * ratio;
        const auto first = static_cast<std::int64_t>(std::ceil(at - half));
        const auto last = static_cast<std::int64_t>(std::floor(at + half));
        // Positions outside the input count as silence, so the range is cut to the frames that
        // exist.
        for (std::int64_t j = std::max<std::int64_t>(0, first); j <= std::min(inFrames - 1, last); ++j) {
            const double d = at - static_cast<double>(j);
            const double xw = d / half;
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * xw); // Hann
            const double arg = std::numbers::pi * cutoff * d;
            // At d = 0 the quotient would be 0 / 0, so its limit of 1 is used.
            const double sinc = d == 0.0 ? 1.0 : std::sin(arg) / arg;
            // The cutoff factor makes the weights add up to about 1 away from the ends, so sample
            // levels are kept.
            const double w = cutoff * sinc * window;
            for (int c = 0; c < in.channels; ++c)
                out.frames[static_cast<std::size_t>(t * in.channels + c)] +=
                    static_cast<float>(w * in.frames[static_cast<std::size_t>(j * in.channels + c)]);
        }
    }
    return out;
}

} // namespace sv::fx
