/*
 * Makes silence of a requested length by repeating references to one shared silent block, so
 * length adds references, not samples.
 */
#include "sequence_source.h"

#include <algorithm>

#include "block_store.h"

namespace sv::engine {

HRESULT CSilenceSource::Init(LONGLONG lengthFrames, LONG sampleRate, SHORT channels)
{
    if (lengthFrames < 0 || sampleRate <= 0 || channels <= 0) return E_INVALIDARG;
    format_ = AUDIOFORMAT{sampleRate, channels, 32};
    // One silent block, referenced as often as the length needs.
    const std::uint32_t blockFrames = 1u << 20;
    BlockRef silent = BlockStore::Silent(blockFrames, channels);
    std::vector<Segment> pieces;
    // The last reference takes the rest: 2,500,000 frames give two of 1,048,576 and one of
    // 402,848.
    for (LONGLONG left = lengthFrames; left > 0;) {
        const auto n = static_cast<std::uint32_t>(std::min<LONGLONG>(left, blockFrames));
        pieces.push_back(Segment{silent, 0, n});
        left -= n;
    }
    seq_ = std::make_shared<const Sequence>(std::move(pieces));
    // Open readers still hold the replaced sequence.
    readers_.CloseAll();
    return S_OK;
}

} // namespace sv::engine
