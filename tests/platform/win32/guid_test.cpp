/*
 * Checks that a GUID survives the trip through text and through 16 bytes, that malformed text
 * gives no value, and that two new ones differ.
 */
#include <gtest/gtest.h>

#include "win32/guid.h"

TEST(Guid, FormatParseAndBytesRoundTrip)
{
    constexpr GUID g = MakeGuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GuidToString(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // Lower case and missing braces are accepted; output has upper case and braces.
    EXPECT_EQ(ParseGuid("6b29fc40-ca47-1067-b31d-00dd010662da"), g);
    auto bytes = GuidToBytes(g);
    // Data1..Data3 little-endian, Data4 as stored.
    const std::uint8_t expected[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                       0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
    EXPECT_EQ(GuidFromBytes(bytes.data()), g);
}

TEST(Guid, RejectsMalformedText)
{
    // In turn: empty, no closing brace, no dashes, G as a digit, + for a dash.
    for (const char* bad : {"", "{6B29FC40-CA47-1067-B31D-00DD010662DA", "6B29FC40CA471067B31D00DD010662DA",
                            "{6B29FC40-CA47-1067-B31D-00DD010662DG}", "{6B29FC40+CA47-1067-B31D-00DD010662DA}"})
        EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
}

TEST(Guid, NewGuidsDiffer)
{
    EXPECT_NE(GuidToString(NewGuid()), GuidToString(NewGuid()));
}
