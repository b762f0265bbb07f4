/*
 * Builds expected archive contents from small little-endian pieces that Concat joins in order, so
 * a test can spell out a stream field by field.
 */
#pragma once
// Helpers for writing expected archive bytes by hand.
#include <string>
#include <vector>

#include "win32/types.h"

using Bytes = std::vector<BYTE>;

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes I16(int v) { return {BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF)}; }

inline Bytes I32(long long v)
{
    auto u = static_cast<unsigned>(v);
    return {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
}

inline Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A short ASCII string in the archive's UTF-16 form.
inline Bytes Str(const std::string& ascii)
{
    // The length takes a single byte, so 256 characters would wrap to 0.
    Bytes out = {0xFF, 0xFE, 0xFF, BYTE(ascii.size())};
    for (char c : ascii) {
        out.push_back(BYTE(c));
        out.push_back(0);
    }
    return out;
}

inline Bytes NewClass(const std::string& name)
{
    // The name follows its 16-bit length as plain single bytes, unlike the two-byte characters of
    // Str.
    return Concat({{0xFF, 0xFF, 0x01, 0x00}, I16(static_cast<int>(name.size())), Ascii(name)});
}

inline Bytes KnownClass(int index) { return I16(0x8000 | index); }
