// The shared COM side of the built-in effects: streaming with latency
// alignment, bypass, lock-free parameter hand-over, state and presets.
#include "engineeffects/effect_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "com/out_value.h"
#include "common/PropertyPage.h"
#include "sample_guard.h"

namespace sv::fx {

namespace {

// Four bytes with no terminator, compared by memcmp in Load. Changing them makes each state saved
// before the change fail to load.
constexpr char kStateMagic[4] = {'S', 'V', 'F', 'X'};
// The full fade between effect and dry signal lasts 10 ms; StartRun turns it into a step per
// frame, for example 1/480 at 48000 Hz.
constexpr float kBypassFadeSeconds = 0.010f;

// Low byte first whatever the host's byte order, so 0x0102 is stored as 02 01. GetU16 reads the
// same order back.
void PutU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
std::uint16_t GetU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The float's bits go through an integer by memcpy, which keeps the value exact, and are then
// shifted out low byte first: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
void PutF32(unsigned char* p, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
float GetF32(const unsigned char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Makes a live value usable instead of refusing it: NaN becomes the default, infinities land on
// the nearest limit, and choices and toggles go to a whole number. The NaN test comes first
// because clamp would let NaN through.
float ClampParam(const ParamInfo& p, float v)
{
    if (std::isnan(v)) return p.defaultValue;
    v = std::clamp(v, p.minValue, p.maxValue);
    if (p.kind == ParamKind::Choice || p.kind == ParamKind::Toggle) v = std::round(v);
    return v;
}

// The strict counterpart of ClampParam, used for stored states: a value is accepted exactly as it
// is or not at all. Without the isfinite test NaN would pass, since both range comparisons are
// false for it.
bool InRange(const ParamInfo& p, float v)
{
    if (!std::isfinite(v) || v < p.minValue || v > p.maxValue) return false;
    if ((p.kind == ParamKind::Choice || p.kind == ParamKind::Toggle) && v != std::round(v)) return false;
    return true;
}

} // namespace

// Three copies of the parameters exist: target_ is what callers write and read, active_ is what
// the current run uses, and pending_ is scratch space for PullParams, allocated here so that a
// pull does not allocate.
CEffectBase::CEffectBase(const EffectInfo& info)
    : info_(info), count_(info.params.size()), target_(count_), active_(count_), pending_(count_)
{
    for (std::size_t i = 0; i < count_; ++i) {
        active_[i] = info.params[i].defaultValue;
        target_[i].store(active_[i], std::memory_order_relaxed);
    }
}

// Gives back the reference that Connect took on each page that was not disconnected.
CEffectBase::~CEffectBase()
{
    for (IUnknown* page : pages_) page->Release();
}

// --- parameters --------------------------------------------------------------

void CEffectBase::WriteParams(const float* values)
{
    // Sequence lock: odd while writing, so Process skips a torn copy.
    std::uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    // Keeps the odd sequence number ahead of the values: a reader that sees one of the new values
    // will also see that the number has moved. Callers hold writeMutex_, because two writers at
    // once would break the odd and even scheme.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < count_; ++i) target_[i].store(values[i], std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
}

// Copies target_ into active_ and returns true when the effect has to be told. Without force, an
// unchanged sequence number or equal values give false. A torn or running write also gives false
// but leaves seenSeq_ alone, so the next call tries again.
bool CEffectBase::PullParams(bool force)
{
    std::uint32_t s1 = seq_.load(std::memory_order_acquire);
    if (!force && s1 == seenSeq_) return false;
    if (s1 & 1u) return false;
    for (std::size_t i = 0; i < count_; ++i) pending_[i] = target_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // The second read of the number proves the copy whole: if a writer started or finished in
    // between, the number differs and pending_ is discarded before active_ is touched.
    if (seq_.load(std::memory_order_relaxed) != s1) return false;
    seenSeq_ = s1;
    if (!force && std::equal(pending_.begin(), pending_.end(), active_.begin())) return false;
    std::copy(pending_.begin(), pending_.end(), active_.begin());
    return true;
}

HRESULT CEffectBase::SetParameter(LONG index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= count_) return E_INVALIDARG;
    // The lock covers the read of the other values as well as the write. Two callers setting
    // different parameters would otherwise each write back the old value of the other's.
    std::lock_guard lock(writeMutex_);
    std::vector<float> values(count_);
    for (std::size_t i = 0; i < count_; ++i) values[i] = target_[i].load(std::memory_order_relaxed);
    values[static_cast<std::size_t>(index)] = ClampParam(info_.params[static_cast<std::size_t>(index)], value);
    WriteParams(values.data());
    return S_OK;
}

HRESULT CEffectBase::GetParameter(LONG index, float* value)
{
    if (!value) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= count_) return E_INVALIDARG;
    *value = target_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    return S_OK;
}

// --- presets -----------------------------------------------------------------

HRESULT CEffectBase::GetPresetCount(LONG* count)
{
    return ReturnOut(count, static_cast<LONG>(info_.presets.size()));
}

HRESULT CEffectBase::GetPresetName(LONG index, WCHAR* name, LONG capacity)
{
    if (!name || capacity <= 0) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= info_.presets.size()) return E_INVALIDARG;
    std::u16string text = Utf8ToUtf16(info_.presets[static_cast<std::size_t>(index)].name);
    // One place is kept for the terminator, so a longer name is cut and still returns S_OK. A
    // capacity of 1 yields an empty string.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.begin(), n, name);
    name[n] = 0;
    return S_OK;
}

HRESULT CEffectBase::SetPreset(LONG index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= info_.presets.size()) return E_INVALIDARG;
    {
        std::lock_guard lock(writeMutex_);
        std::vector<float> values(count_);
        // A preset lists only what differs from the defaults, so starting from the defaults makes
        // the result independent of the settings before it. Entries with an index outside the
        // parameter list are skipped.
        for (std::size_t i = 0; i < count_; ++i) values[i] = info_.params[i].defaultValue;
        for (const PresetValue& v : info_.presets[static_cast<std::size_t>(index)].values)
            if (v.index >= 0 && static_cast<std::size_t>(v.index) < count_)
                values[static_cast<std::size_t>(v.index)] = ClampParam(info_.params[static_cast<std::size_t>(v.index)], v.value);
        WriteParams(values.data());
    }
    // Called after writeMutex_ is released, so a page that sets a parameter in response does not
    // block on a lock its own thread holds.
    NotifyPages();
    return S_OK;
}

// --- state -------------------------------------------------------------------

HRESULT CEffectBase::GetSizeMax(DWORD* bytes)
{
    return ReturnOut(bytes, kStateHeaderBytes + static_cast<DWORD>(4 * count_));
}

HRESULT CEffectBase::Save(IStream* stream)
{
    if (!stream) return E_POINTER;
    std::vector<unsigned char> bytes(kStateHeaderBytes + 4 * count_);
    // Layout: magic in bytes 0 to 3, effect tag in 4 to 7, version in 8 and 9, parameter count in
    // 10 and 11, then four bytes per parameter from kStateHeaderBytes on. Load depends on the same
    // offsets.
    std::memcpy(bytes.data(), kStateMagic, 4);
    std::memcpy(bytes.data() + 4, info_.stateTag, 4);
    PutU16(bytes.data() + 8, info_.stateVersion);
    PutU16(bytes.data() + 10, static_cast<std::uint16_t>(count_));
    for (std::size_t i = 0; i < count_; ++i)
        PutF32(bytes.data() + kStateHeaderBytes + 4 * i, target_[i].load(std::memory_order_relaxed));
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr)) return hr;
    return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

// Everything is read and checked before WriteParams runs, so a short stream, a foreign tag or a
// single value out of range leaves the current parameters as they were.
HRESULT CEffectBase::Load(IStream* stream)
{
    if (!stream) return E_POINTER;
    unsigned char header[kStateHeaderBytes];
    ULONG got = 0;
    HRESULT hr = stream->Read(header, kStateHeaderBytes, &got);
    if (FAILED(hr)) return hr;
    if (got != kStateHeaderBytes) return STG_E_READFAULT;
    if (std::memcmp(header, kStateMagic, 4) != 0 || std::memcmp(header + 4, info_.stateTag, 4) != 0)
        return E_INVALIDARG;
    // Only the layout this build writes exists so far; a newer one may mean
    // something else by the same numbers.
    if (GetU16(header + 8) != info_.stateVersion) return E_INVALIDARG;
    if (GetU16(header + 10) != count_) return E_INVALIDARG;
    std::vector<unsigned char> body(4 * count_);
    hr = stream->Read(body.data(), static_cast<ULONG>(body.size()), &got);
    if (FAILED(hr)) return hr;
    if (got != body.size()) return STG_E_READFAULT;
    std::vector<float> values(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        values[i] = GetF32(body.data() + 4 * i);
        if (!InRange(info_.params[i], values[i])) return E_INVALIDARG;
    }
    {
        std::lock_guard lock(writeMutex_);
        WriteParams(values.data());
    }
    NotifyPages();
    return S_OK;
}

// --- format and runs ---------------------------------------------------------

HRESULT CEffectBase::SetFormat(LONG sampleRate, SHORT channels)
{
    if (sampleRate < kMinRateHz || sampleRate > kMaxRateHz || channels < 1 || channels > kMaxChannels)
        return E_INVALIDARG;
    rate_ = static_cast<int>(sampleRate);
    channels_ = channels;
    prepared_ = false;
    // The vectors sized below may throw; the exception is turned into an HRESULT here because it
    // must not cross a COM call.
    try {
        Prepare();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CEffectBase::SetSection(LONGLONG start, LONGLONG end)
{
    sectionStart_ = start;
    sectionEnd_ = end;
    return S_OK;
}

void CEffectBase::Prepare()
{
    // Buffers and OnFormat depend only on rate and channel count, so a Reset at the same format
    // goes straight to StartRun.
    if (preparedRate_ != rate_ || preparedChannels_ != channels_) {
        OnFormat(rate_, channels_);
        work_.assign(static_cast<std::size_t>(kChunkFrames * channels_), 0.0f);
        dryOut_.assign(work_.size(), 0.0f);
        preparedRate_ = rate_;
        preparedChannels_ = channels_;
    }
    StartRun();
    prepared_ = true;
}

void CEffectBase::StartRun()
{
    // Lock-free like Process (Flush starts the next run here); a write in
    // progress is picked up by the next block.
    for (int attempt = 0; attempt < 64 && !PullParams(true); ++attempt) {
    }
    // The order matters: the effect gets its parameters, then clears its memory, and only then is
    // asked for its latency, which sizes the dry ring and sets how many output frames to drop.
    OnParamsChanged(true);
    OnReset();
    latency_ = std::max(0, LatencyFrames());
    // Sized once per latency: a latency only changes at Reset.
    std::size_t dryNeeded = static_cast<std::size_t>(latency_) * static_cast<std::size_t>(channels_);
    if (dry_.size() != dryNeeded) dry_.assign(dryNeeded, 0.0f);
    else std::fill(dry_.begin(), dry_.end(), 0.0f);
    dryPos_ = 0;
    runFrames_ = 0;
    skip_ = latency_;
    // A run starts fully on one side, without a fade; only a bypass change during the run is
    // faded.
    bypassMix_ = bypass_.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    bypassStep_ = 1.0f / std::max(1.0f, kBypassFadeSeconds * static_cast<float>(rate_));
}

HRESULT CEffectBase::Reset()
{
    try {
        Prepare();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CEffectBase::RunChunk(const float* in, float* out, int frames)
{
    const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    // The effect sees silence where the input holds NaN or infinities; the
    // dry path (bypass) keeps the input as it is.
    CopySilencingNonFinite(in, work_.data(), n);
    // The dry signal lined up with the effect's output.
    const float* dry = in;
    if (latency_ > 0) {
        // Each slot gives its old sample and takes the new one, in runs up
        // to the end of the ring.
        const std::size_t ring = dry_.size();
        for (std::size_t done = 0; done < n;) {
            // With a latency of 3 mono frames and a first chunk of 5, the first pass yields three
            // zeros and stores samples 0 to 2; the second yields samples 0 and 1 and stores 3 and
            // 4. A chunk longer than the ring thus reads back what it has just stored.
            const std::size_t run = std::min(n - done, ring - dryPos_);
            std::copy_n(dry_.data() + dryPos_, run, dryOut_.data() + done);
            std::copy_n(in + done, run, dry_.data() + dryPos_);
            dryPos_ += run;
            if (dryPos_ == ring) dryPos_ = 0;
            done += run;
        }
        dry = dryOut_.data();
    }
    // The effect runs even while bypassed, so its memory follows the input and the fade back does
    // not start from stale state.
    ProcessChunk(work_.data(), frames, runFrames_);
    runFrames_ += frames;

    const float targetMix = bypass_.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    if (bypassMix_ == targetMix) {
        std::copy_n(targetMix == 1.0f ? dry : work_.data(), n, out);
        return;
    }
    const int c = channels_;
    for (int f = 0; f < frames; ++f) {
        // The min and max make the ramp land exactly on its target, which the equality test above
        // needs to return to the plain copy.
        if (bypassMix_ < targetMix) bypassMix_ = std::min(targetMix, bypassMix_ + bypassStep_);
        else if (bypassMix_ > targetMix) bypassMix_ = std::max(targetMix, bypassMix_ - bypassStep_);
        const float m = bypassMix_;
        for (int ch = 0; ch < c; ++ch) {
            std::size_t i = static_cast<std::size_t>(f * c + ch);
            // The exact cases at 0 and 1 are more than a shortcut: a NaN kept in the dry signal
            // times 0 is still NaN and would reach the output.
            out[i] = m == 1.0f ? dry[i] : (m == 0.0f ? work_[i] : dry[i] * m + work_[i] * (1.0f - m));
        }
    }
}

HRESULT CEffectBase::CheckProcessArrays(SAFEARRAY* input, SAFEARRAY** output, int channels, std::int64_t& count)
{
    if (!output) return E_POINTER;
    *output = nullptr;
    if (!input) return E_POINTER;
    if (SafeArrayGetDim(input) != 1) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(input, &vt)) || vt != VT_R4) return E_INVALIDARG;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(input, 1, &lower);
    SafeArrayGetUBound(input, 1, &upper);
    // Bounds are inclusive, so 0 to -1 is an empty array and counts 0. The sum is done in 64 bits
    // so that extreme bounds cannot overflow. The result counts samples, not frames, and must
    // divide evenly into channels.
    count = static_cast<std::int64_t>(upper) - lower + 1;
    if (count < 0 || count % channels != 0) return E_INVALIDARG;
    return S_OK;
}

HRESULT CEffectBase::Process(SAFEARRAY* input, SAFEARRAY** output)
{
    std::int64_t count = 0;
    if (HRESULT hr = CheckProcessArrays(input, output, channels_, count); FAILED(hr)) return hr;
    if (!prepared_) {
        // A caller that skipped Reset gets a fresh run rather than a failure.
        HRESULT hr = Reset();
        if (FAILED(hr)) return hr;
    }
    // Parameters are taken once per call, before the first chunk, so all chunks of a block use the
    // same set.
    if (PullParams(false)) OnParamsChanged(false);

    const std::int64_t frames = count / channels_;
    // The output is shorter while latency is still being dropped. With a latency of 100 and blocks
    // of 64 frames, the first call returns 0 frames, the second 28, and later ones 64.
    const std::int64_t drop = std::min(skip_, frames);
    SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>((frames - drop) * channels_));
    if (!out) return E_OUTOFMEMORY;
    void* inData = nullptr;
    void* outData = nullptr;
    if (FAILED(SafeArrayAccessData(input, &inData))) {
        SafeArrayDestroy(out);
        return E_FAIL;
    }
    SafeArrayAccessData(out, &outData);
    const float* src = static_cast<const float*>(inData);
    float* dst = static_cast<float*>(outData);
    const int c = channels_;
    std::int64_t done = 0;
    while (done < frames) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunkFrames, frames - done));
        // Output frames of this chunk that are not dropped.
        if (skip_ == 0) {
            RunChunk(src + done * c, dst, n);
            dst += static_cast<std::ptrdiff_t>(n) * c;
        } else {
            // Rare (start of a run): process into a temporary chunk and keep
            // what follows the latency.
            float tmp[kChunkFrames * kMaxChannels];
            RunChunk(src + done * c, tmp, n);
            dst = KeepAfterLatency(tmp, n, dst);
        }
        done += n;
    }
    SafeArrayUnaccessData(out);
    SafeArrayUnaccessData(input);
    *output = out;
    return S_OK;
}

// Copies the part of a chunk that lies past the remaining latency and returns the next write
// position. With skip_ at 36, 64 stereo frames lose 72 samples and keep 56, and skip_ becomes 0.
float* CEffectBase::KeepAfterLatency(const float* chunk, int frames, float* dst)
{
    const std::int64_t drop = std::min<std::int64_t>(skip_, frames);
    const std::size_t keep = static_cast<std::size_t>(frames - drop) * static_cast<std::size_t>(channels_);
    std::copy_n(chunk + drop * channels_, keep, dst);
    skip_ -= drop;
    return dst + keep;
}

HRESULT CEffectBase::Flush(SAFEARRAY** remainder)
{
    if (!remainder) return E_POINTER;
    *remainder = nullptr;
    if (!prepared_) return E_FAIL;
    // Feeding silence for latency plus tail pushes out what is still held back. Process and Flush
    // together return the input length plus the tail, also for an input shorter than the latency,
    // as the rest of skip_ is dropped here.
    const std::int64_t extra = static_cast<std::int64_t>(latency_) + std::max(0, TailFrames());
    const std::int64_t drop = std::min(skip_, extra);
    SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>((extra - drop) * channels_));
    if (!out) return E_OUTOFMEMORY;
    void* outData = nullptr;
    SafeArrayAccessData(out, &outData);
    float* dst = static_cast<float*>(outData);
    static constexpr float kSilence[kChunkFrames * kMaxChannels] = {};
    float tmp[kChunkFrames * kMaxChannels];
    std::int64_t done = 0;
    while (done < extra) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunkFrames, extra - done));
        RunChunk(kSilence, tmp, n);
        dst = KeepAfterLatency(tmp, n, dst);
        done += n;
    }
    SafeArrayUnaccessData(out);
    *remainder = out;
    // The next Process starts a new run.
    StartRun();
    return S_OK;
}

// --- the rest of IAudioTransform ---------------------------------------------

HRESULT CEffectBase::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    // An effect without a page is no error: the caller gets an empty list. Otherwise the array
    // comes from CoTaskMemAlloc and is the caller's to free.
    if (!info_.page) return S_OK;
    auto* elems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!elems) return E_OUTOFMEMORY;
    elems[0] = *info_.page;
    pages->cElems = 1;
    pages->pElems = elems;
    return S_OK;
}

HRESULT CEffectBase::GetName(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = SysAllocString(info_.name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

// --- bypass ------------------------------------------------------------------

HRESULT CEffectBase::SetBypass(VARIANT_BOOL bypass)
{
    // Only sets the flag; RunChunk reads it at its next chunk and starts the fade.
    bypass_.store(bypass != VARIANT_FALSE, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CEffectBase::GetBypass(VARIANT_BOOL* bypass)
{
    return ReturnOut(bypass, bypass_.load(std::memory_order_relaxed) ? VARIANT_TRUE : VARIANT_FALSE);
}

// --- pages -------------------------------------------------------------------

HRESULT CEffectBase::Connect(IUnknown* page, IUnknown** transform)
{
    if (!page || !transform) return E_POINTER;
    {
        std::lock_guard lock(pagesMutex_);
        // A page connected twice is stored and referenced once, so one Disconnect removes it. The
        // transform pointer, in contrast, carries a new reference on each call, which the caller
        // must release.
        if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) {
            page->AddRef();
            pages_.push_back(page);
        }
    }
    *transform = static_cast<IAudioTransform*>(this);
    AddRef();
    return S_OK;
}

HRESULT CEffectBase::Disconnect(IUnknown* page)
{
    IUnknown* found = nullptr;
    {
        std::lock_guard lock(pagesMutex_);
        auto it = std::find(pages_.begin(), pages_.end(), page);
        if (it != pages_.end()) {
            found = *it;
            pages_.erase(it);
        }
    }
    // Released outside the lock, since this may be the last reference and the page's cleanup could
    // call back into Connect or Disconnect. An unknown page is ignored and still gives S_OK.
    if (found) found->Release();
    return S_OK;
}

HRESULT CEffectBase::GetFormat(LONG* sampleRate, SHORT* channels)
{
    if (!sampleRate || !channels) return E_POINTER;
    *sampleRate = rate_;
    *channels = static_cast<SHORT>(channels_);
    return S_OK;
}

// Collects the pages under the lock and calls them after it, holding its own references. A page
// may therefore disconnect itself or another during Show without a deadlock or a dangling pointer.
// Pages without IPropertyPage are passed over.
void CEffectBase::NotifyPages()
{
    std::vector<CComPtr<IPropertyPage>> pages;
    {
        std::lock_guard lock(pagesMutex_);
        for (IUnknown* p : pages_) {
            CComPtr<IPropertyPage> page;
            if (SUCCEEDED(p->QueryInterface(IID_IPropertyPage, page.AsVoidOut())) && page) pages.push_back(page);
        }
    }
    for (auto& page : pages) page->Show(SW_SHOW);
}

} // namespace sv::fx
