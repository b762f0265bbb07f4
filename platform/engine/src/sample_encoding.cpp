#include "engine/sample_encoding.h"

#include <bit>

#include "sample_codec.h"

namespace sv::engine {

// The storage's encoder writes samples in the machine's byte order; files
// want little-endian.
static_assert(std::endian::native == std::endian::little, "file samples are written in the machine's byte order");

bool EncodeSamplesForFile(const float* src, std::size_t samples, int bits, std::uint8_t* dst)
{
    if (!IsValidBits(bits)) return false;
    EncodeSamples(src, samples, 1, bits, dst, nullptr);
    return true;
}

} // namespace sv::engine
