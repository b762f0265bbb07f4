/*
 * Converts GUIDs to text, to 16 bytes and back, and makes new random ones. The byte form stores
 * the first three fields lowest byte first on any machine, so GuidToBytes and GuidFromBytes undo
 * each other. Data4 is already a byte array and keeps its order.
 */
#include "win32/guid.h"

#include <cstdio>
#include <random>

std::string GuidToString(const GUID& g)
{
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the NUL.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::array<std::uint8_t, 16> GuidToBytes(const GUID& g)
{
    std::array<std::uint8_t, 16> b{};
    // Data1 of 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        b[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
        b[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        b[8 + i] = g.Data4[i];
    return b;
}

// `b` must point to at least 16 readable bytes.
GUID GuidFromBytes(const std::uint8_t* b)
{
    GUID g;
    g.Data1 = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
    g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = b[8 + i];
    return g;
}

GUID NewGuid()
{
    std::random_device rd;
    GUID g;
    g.Data1 = rd();
    std::uint32_t r = rd();
    g.Data2 = static_cast<std::uint16_t>(r);
    // The top four bits hold version 4, meaning random: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<std::uint16_t>(((r >> 16) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; i += 4) {
        std::uint32_t v = rd();
        for (int j = 0; j < 4; ++j)
            g.Data4[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    // The top two bits become 10, the standard variant: 0xFF becomes 0xBF.
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}
