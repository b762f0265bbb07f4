#pragma once
// The one rule by which a frame position keeps its time when its audio is
// converted to another sample rate: the document's markers and the wave
// display's selection, cursor and visible range follow it alike.
#include <cstdint>

// The frame at rateAfter that lies at the time of `frames` at rateBefore, to
// the nearest frame (halves round up). Exact for every 64-bit position (the
// product is taken in 128 bits). Both rates must be above 0; frames >= 0.
inline std::int64_t ScaleFramesToRate(std::int64_t frames, std::int64_t rateBefore, std::int64_t rateAfter)
{
    __extension__ using i128 = __int128;
    return std::int64_t((i128(frames) * rateAfter + rateBefore / 2) / rateBefore);
}
