#include "appdoc/AnchorMapping.h"

namespace {
// Products of two frame counts need more than 64 bits.
__extension__ typedef __int128 Wide;
} // namespace

std::int64_t MapAnchorPosition(std::int64_t x, std::int64_t s, std::int64_t e, std::int64_t newLength)
{
    if (x <= s)
        return x;
    if (e <= s || x > e)
        return x - (e > s ? e : s) + s + newLength;
    // s < x <= e: s + floor((x - s) * L / (e - s)); all terms are non-negative.
    const auto scaled = static_cast<Wide>(x - s) * newLength / (e - s);
    return s + static_cast<std::int64_t>(scaled);
}
