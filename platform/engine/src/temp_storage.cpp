#include "temp_storage.h"

#include <cerrno>

#include "block_store.h"
#include "sequence_source.h"
#include "temp_folder.h"

namespace sv::engine {

bool CTempStorage::Init()
{
    store_ = ConfiguredStore();
    return store_ != nullptr;
}

HRESULT CTempStorage::SetSampleFormat(SHORT bitsPerSample, LONG ditherMode)
{
    if (!IsValidBits(bitsPerSample) || ditherMode < DITHER_NONE || ditherMode > DITHER_SHAPE_TPDF) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    bits_ = bitsPerSample;
    dither_ = ditherMode;
    return S_OK;
}

HRESULT CTempStorage::SetFormat(LONG sampleRate, SHORT channels)
{
    if (sampleRate <= 0 || channels <= 0 || channels > 32) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    rate_ = sampleRate;
    channels_ = channels;
    return S_OK;
}

HRESULT CTempStorage::AddTransform(IUnknown* transform)
{
    std::lock_guard lock(mutex_);
    return effects_.Add(transform);
}

HRESULT CTempStorage::BeginLocked()
{
    if (!store_) return E_UNEXPECTED;
    if (!effects_.Empty()) {
        HRESULT hr = effects_.Start(rate_, channels_);
        if (FAILED(hr)) return hr;
        effectsRunning_ = true;
    }
    lent_ = false;
    builder_.reset(); // before the dither state its blocks under way use
    content_.clear(); // drops the earlier content's blocks (unless a source still holds them)
    contentChannels_ = channels_;
    contentBits_ = bits_;
    contentRate_ = rate_;
    ditherState_ = bits_ != 32 && dither_ != DITHER_NONE ? std::make_unique<DitherState>(dither_, channels_) : nullptr;
    builder_ = std::make_unique<SequenceBuilder>(store_, contentChannels_, contentBits_, ditherState_.get());
    // Float content that is exact at 16 bits (a reversed, cut or silenced
    // 16-bit recording) is kept at 16 bits: the same values at half the disk,
    // and a 16-bit document takes such blocks over as they are.
    builder_->NarrowExactBlocks(contentBits_ == 32);
    writeError_ = S_OK;
    begun_ = true;
    return S_OK;
}

HRESULT CTempStorage::Begin()
{
    std::lock_guard lock(mutex_);
    return BeginLocked();
}

HRESULT CTempStorage::Write(SAFEARRAY* block)
{
    if (!block) return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    std::lock_guard lock(mutex_);
    if (!begun_) {
        HRESULT hr = BeginLocked();
        if (FAILED(hr)) return hr;
    }
    lent_ = false; // a block written takes back any room lent
    const auto frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / contentChannels_;
    if (frames == 0) return S_OK;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(block, &data);
    if (FAILED(hr)) return hr;
    if (effects_.Empty()) {
        hr = StoreLocked(static_cast<const float*>(data), frames);
    } else {
        hr = effects_.Process(static_cast<const float*>(data), frames, processed_);
        if (SUCCEEDED(hr))
            hr = StoreLocked(processed_.data(), static_cast<LONGLONG>(processed_.size()) / contentChannels_);
    }
    SafeArrayUnaccessData(block);
    return hr;
}

HRESULT CTempStorage::LendBuffer(LONGLONG frames, float** buffer, LONGLONG* room)
{
    if (!buffer || !room) return E_POINTER;
    *buffer = nullptr;
    *room = 0;
    if (frames <= 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Effects need the frames as a block of their own.
    if (!effects_.Empty()) return E_NOTIMPL;
    if (!begun_) {
        HRESULT hr = BeginLocked();
        if (FAILED(hr)) return hr;
    }
    std::uint32_t free = 0;
    float* at = builder_->Room(&free);
    if (!at) return E_OUTOFMEMORY;
    *buffer = at;
    *room = std::min<LONGLONG>(frames, free);
    lent_ = true;
    return S_OK;
}

namespace {
// Why a block could not be stored: a full temporary folder is told apart,
// so the user learns what to free.
HRESULT WriteFailure() { return errno == ENOSPC || errno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT; }
} // namespace

HRESULT CTempStorage::CommitBuffer(LONGLONG frames)
{
    std::lock_guard lock(mutex_);
    if (!lent_ || !builder_ || frames < 0) return E_UNEXPECTED;
    lent_ = false;
    if (frames == 0) return S_OK;
    if (!builder_->Commit(static_cast<std::uint32_t>(std::min<LONGLONG>(frames, 1LL << 30)))) {
        writeError_ = WriteFailure();
        return writeError_;
    }
    return S_OK;
}

HRESULT CTempStorage::StoreLocked(const float* samples, LONGLONG frames)
{
    if (frames == 0) return S_OK;
    if (!builder_->Write(samples, frames)) {
        writeError_ = WriteFailure();
        return writeError_;
    }
    return S_OK;
}

bool CTempStorage::FlushLocked()
{
    if (!builder_) return true;
    bool ok = builder_->Flush();
    for (auto& s : builder_->Take()) content_.push_back(std::move(s));
    return ok;
}

HRESULT CTempStorage::End()
{
    std::lock_guard lock(mutex_);
    if (effectsRunning_) {
        // The effects' tails belong to the content.
        effectsRunning_ = false;
        HRESULT hr = effects_.Flush(processed_);
        if (SUCCEEDED(hr)) hr = StoreLocked(processed_.data(), static_cast<LONGLONG>(processed_.size()) / contentChannels_);
        if (FAILED(hr)) {
            if (SUCCEEDED(writeError_)) writeError_ = hr;
            FlushLocked();
            return writeError_;
        }
    }
    if (!FlushLocked()) writeError_ = STG_E_WRITEFAULT;
    return writeError_;
}

HRESULT CTempStorage::GetSource(IAudioSource** source)
{
    if (!source) return E_POINTER;
    *source = nullptr;
    std::lock_guard lock(mutex_);
    if (!FlushLocked()) return STG_E_WRITEFAULT;
    auto seq = std::make_shared<const Sequence>(content_);
    if (seq->Length() == 0) return S_FALSE;
    auto src = CSequenceSource::Create(std::move(seq), AUDIOFORMAT{contentRate_, contentChannels_, contentBits_});
    *source = static_cast<IAudioSource*>(src.Detach());
    return S_OK;
}

} // namespace sv::engine
