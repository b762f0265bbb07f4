#pragma once
// Where a marker goes when the range [start, end) of a document was replaced
// by `newLength` frames: positions up to the start stay, positions inside
// are stretched in proportion (rounded toward the start), positions after
// the end move by exactly the change in length. Computed in exact integer
// arithmetic, so a marker right after the range never lands a frame off
// whatever the ratio. An empty range stretches nothing: later positions
// move by the new length.
#include <cstdint>

std::int64_t MapAnchorPosition(std::int64_t position, std::int64_t start, std::int64_t end, std::int64_t newLength);
