// The print layout record and the paper presets in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "common/Registry.h"
#include "coverdraw/print_layout.h"

// Checks the factory paper presets, the conversion between millimetres and the tenths kept in the
// layout record, and the user presets stored in the registry. IsPrintPosition decides which typed
// millimetre values are acceptable, MillimetresToTenths turns them into whole tenths, and
// TenthsToText gives text with one decimal. The last test writes to the user's registry key, so
// its counts hold only when that key has no other presets.
TEST(PaperPresets, FactoryTableAndDefaults)
{
    const PAPERPRESET* presets = FactoryPaperPresets();
    EXPECT_EQ(FactoryPresetName(0), "Default");
    EXPECT_EQ(FactoryPresetName(1), "Avery J8434 - CD Inserts");
    const PRINTLAYOUT& avery = presets[1].layout;
    EXPECT_EQ(avery.bPrint[0], 1);
    EXPECT_EQ(TenthsToText(avery.x[0]), "59.5");
    EXPECT_EQ(TenthsToText(avery.y[0]), "24.0");
    EXPECT_EQ(TenthsToText(avery.x[2]), "36.0");
    EXPECT_EQ(TenthsToText(avery.y[2]), "155.0");
    PRINTLAYOUT d = DefaultPrintLayout();
    EXPECT_EQ(d.x[2], 250);
    EXPECT_EQ(d.y[2], 1500);
    EXPECT_EQ(d.bPrint[0] + d.bPrint[1], 0);
    // 12.35 mm is 123.5 tenths, which rounds up to 124 and so reads back as 12.4.
    EXPECT_EQ(MillimetresToTenths(12.35), 124);
    EXPECT_EQ(TenthsToText(MillimetresToTenths(12.35)), "12.4");
}

TEST(PaperPresets, TypedPositionsMustLieOnAPaper)
{
    struct Case {
        double mm;
        bool ok;
    };
    // NaN compares false with both bounds, so a check that only rejected values outside the range
    // would let it through.
    const Case cases[] = {
        {0.0, true}, {25.0, true}, {kMaxPrintPositionMm, true},
        {-0.1, false}, {3276.8, false}, {1e12, false}, {-1e12, false},
        {std::numeric_limits<double>::infinity(), false}, {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPrintPosition(c.mm), c.ok) << c.mm;
    // The highest accepted position gives 32767, the top of a signed 16-bit value; 3276.8 mm would
    // need 32768.
    EXPECT_EQ(MillimetresToTenths(kMaxPrintPositionMm), 32767);
}

TEST(PaperPresets, NamesAreCheckedWithoutCase)
{
    const std::vector<std::string> user{"Mine"};
    EXPECT_EQ(CPaperPresets::CheckName("", user), CPaperPresets::AddCheck::Empty);
    EXPECT_EQ(CPaperPresets::CheckName("dEfAuLt", user), CPaperPresets::AddCheck::FactoryName);
    EXPECT_EQ(CPaperPresets::CheckName("MINE", user), CPaperPresets::AddCheck::UserExists);
    EXPECT_EQ(CPaperPresets::CheckName("Other", user), CPaperPresets::AddCheck::New);
}

TEST(PaperPresets, UserPresetsRoundTripAndLongNamesHideNothing)
{
    PRINTLAYOUT layout = DefaultPrintLayout();
    layout.x[3] = 1234;
    const std::string longName(300, 'L');
    ASSERT_TRUE(CPaperPresets::Write("First", layout));
    ASSERT_TRUE(CPaperPresets::Write(longName, layout));
    ASSERT_TRUE(CPaperPresets::Write("Last", layout));
    std::vector<std::string> names = CPaperPresets::UserNames();
    EXPECT_EQ(names.size(), 3u);
    // Last was written after the 300-character name, so a listing that gave up at the long one
    // could miss it.
    EXPECT_NE(std::find(names.begin(), names.end(), "Last"), names.end());

    PRINTLAYOUT read{};
    ASSERT_TRUE(CPaperPresets::Read(longName, read));
    EXPECT_EQ(std::memcmp(&read, &layout, sizeof layout), 0);

    // A value that is not a 44-byte record leaves the layout alone.
    {
        CRegistry reg;
        ASSERT_EQ(reg.Open(HKEY_CURRENT_USER, CPaperPresets::KeyPath()), ERROR_SUCCESS);
        reg.WriteBinary("Short", "abc", 3);
    }
    PRINTLAYOUT untouched = DefaultPrintLayout();
    EXPECT_FALSE(CPaperPresets::Read("Short", untouched));
    EXPECT_EQ(untouched.x[3], 250);

    CPaperPresets::Remove("First");
    CPaperPresets::Remove("Short");
    // Of the four values stored, the long name and Last remain.
    EXPECT_EQ(CPaperPresets::UserNames().size(), 2u);
}
