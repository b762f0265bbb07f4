#pragma once
// The beat grid of a document's tempo, shared by the document's time display
// and the view's time ruler.
#include <cstdint>

// Frames per beat for a rate and a tempo: rate x 60 / tempo truncated, and
// 1 when that is below 1 or the tempo is not a positive finite number.
// Saturates at the largest 64-bit value for a tempo too small to count.
std::int64_t SamplesPerBeat(std::int64_t rate, double tempo);
