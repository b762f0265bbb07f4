/*
 * Keeps numbered readers, each with its own reference to an immutable sequence and a frame
 * position. Open and Seek pin the content they are given, so a reader sees a later edit only after
 * its next Seek. Read copies from the pinned content and moves the position on by what it got.
 */
#include "source_readers.h"

#include <algorithm>

namespace sv::engine {

HRESULT SourceReaders::Open(const SequenceRef& current, AUDIOREADER* reader)
{
    if (!reader) return E_POINTER;
    std::lock_guard lock(mutex_);
    auto r = std::make_shared<Reader>();
    r->seq = current;
    if (next_ <= 0) next_ = 1;
    *reader = next_++;
    readers_[*reader] = std::move(r);
    return S_OK;
}

HRESULT SourceReaders::Close(AUDIOREADER reader)
{
    std::lock_guard lock(mutex_);
    return readers_.erase(reader) ? S_OK : E_INVALIDARG;
}

void SourceReaders::CloseAll()
{
    std::lock_guard lock(mutex_);
    readers_.clear();
}

HRESULT SourceReaders::Seek(AUDIOREADER reader, const SequenceRef& current, LONGLONG frame)
{
    if (frame < 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    auto it = readers_.find(reader);
    if (it == readers_.end()) return E_INVALIDARG;
    it->second->seq = current;
    it->second->position = frame;
    return S_OK;
}

HRESULT SourceReaders::Read(AUDIOREADER reader, int channels, SAFEARRAY* block)
{
    if (!block) return E_POINTER;
    if (SafeArrayGetDim(block) != 1) return DISP_E_BADVARTYPE;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    // Sharing ownership keeps the reader alive if Close or CloseAll removes it during the copy,
    // which runs without the mutex.
    std::shared_ptr<Reader> r;
    {
        std::lock_guard lock(mutex_);
        auto it = readers_.find(reader);
        if (it == readers_.end()) return E_INVALIDARG;
        r = it->second;
    }
    if (channels <= 0) return E_UNEXPECTED;
    const auto elements = static_cast<LONGLONG>(SafeArrayGetTotalCount(block));
    const LONGLONG wanted = elements / channels;
    LONGLONG got = 0;
    if (wanted > 0) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, &data))) return DISP_E_ARRAYISLOCKED;
        got = r->seq->Read(r->position, wanted, channels, static_cast<float*>(data));
        SafeArrayUnaccessData(block);
    }
    r->position += got;
    // The array's size tells the caller how much arrived: 10 elements at 4 channels ask for 2
    // frames and shrink to 8. At the end it shrinks to none, with S_FALSE. Resizing has to follow
    // SafeArrayUnaccessData, since a locked array cannot be redimensioned.
    if (got * channels != elements) {
        SAFEARRAYBOUND bound;
        bound.cElements = static_cast<ULONG>(got * channels);
        bound.lLbound = 0;
        HRESULT hr = SafeArrayRedim(block, &bound);
        if (FAILED(hr)) return hr;
    }
    return got > 0 ? S_OK : S_FALSE;
}

} // namespace sv::engine
