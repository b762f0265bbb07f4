#include "sequence_source.h"

#include <algorithm>

#include "block_store.h"

namespace sv::engine {

HRESULT CSequenceSource::GetFormat(LONG* sampleRate, SHORT* channels)
{
    if (sampleRate) *sampleRate = format_.nSamplesPerSec;
    if (channels) *channels = format_.nChannels;
    return S_OK;
}

HRESULT CSequenceSource::GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample)
{
    GetFormat(sampleRate, channels);
    if (bitsPerSample) *bitsPerSample = format_.wBitsPerSample;
    return S_OK;
}

HRESULT CSequenceSource::GetLength(LONGLONG* frames)
{
    if (!frames) return E_POINTER;
    *frames = seq_->Length();
    return S_OK;
}

SequenceRef CSequenceSource::GetSequence(AUDIOFORMAT* format)
{
    if (format) *format = format_;
    return seq_;
}

HRESULT CSilenceSource::Init(LONGLONG lengthFrames, LONG sampleRate, SHORT channels)
{
    if (lengthFrames < 0 || sampleRate <= 0 || channels <= 0) return E_INVALIDARG;
    format_ = AUDIOFORMAT{sampleRate, channels, 32};
    // One silent block, referenced as often as the length needs.
    const std::uint32_t blockFrames = 1u << 20;
    BlockRef silent = BlockStore::Silent(blockFrames, channels);
    std::vector<Segment> pieces;
    for (LONGLONG left = lengthFrames; left > 0;) {
        const auto n = static_cast<std::uint32_t>(std::min<LONGLONG>(left, blockFrames));
        pieces.push_back(Segment{silent, 0, n});
        left -= n;
    }
    seq_ = std::make_shared<const Sequence>(std::move(pieces));
    readers_.CloseAll();
    return S_OK;
}

HRESULT CSilenceSource::GetFormat(LONG* sampleRate, SHORT* channels)
{
    if (sampleRate) *sampleRate = format_.nSamplesPerSec;
    if (channels) *channels = format_.nChannels;
    return S_OK;
}

HRESULT CSilenceSource::GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample)
{
    GetFormat(sampleRate, channels);
    if (bitsPerSample) *bitsPerSample = format_.wBitsPerSample;
    return S_OK;
}

HRESULT CSilenceSource::GetLength(LONGLONG* frames)
{
    if (!frames) return E_POINTER;
    *frames = seq_->Length();
    return S_OK;
}

SequenceRef CSilenceSource::GetSequence(AUDIOFORMAT* format)
{
    if (format) *format = format_;
    return seq_;
}

} // namespace sv::engine
