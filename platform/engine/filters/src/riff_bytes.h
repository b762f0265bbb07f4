#pragma once
// Little-endian fields appended to a byte buffer, as RIFF chunks and the
// WAVE header hold them. Inline: called for every field of a header.
#include <cstdint>
#include <vector>

namespace sv::filters {

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// A four-character chunk or form id ("RIFF", "fmt ").
inline void PutId(std::vector<std::uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

} // namespace sv::filters
