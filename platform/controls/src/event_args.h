#pragma once
// Building event arguments: 64-bit positions as two VT_UI4, high half first.
#include <cstdint>
#include <vector>

#include "win32/variant.h"

namespace sv::controls {

inline void PushPosition(std::vector<CComVariant>& args, std::int64_t value)
{
    auto u = static_cast<std::uint64_t>(value);
    args.emplace_back(static_cast<ULONG>(u >> 32));
    args.emplace_back(static_cast<ULONG>(u & 0xFFFFFFFFu));
}

// Reads back a position pushed by PushPosition at args[index].
inline std::int64_t PositionArg(const std::vector<CComVariant>& args, std::size_t index)
{
    if (index + 1 >= args.size())
        return 0;
    std::uint64_t hi = args[index].ulVal, lo = args[index + 1].ulVal;
    return static_cast<std::int64_t>((hi << 32) | lo);
}

} // namespace sv::controls
