#pragma once
// The bytes of a memory stream, as the chain and preset files store an
// effect's state.
#include <cstdint>
#include <vector>

#include "win32/stream.h"

// Everything the stream holds, from its start; empty when it cannot be read
// whole. Leaves the stream's position at the end of what was read.
std::vector<std::uint8_t> StreamBytes(IStream* stream);
