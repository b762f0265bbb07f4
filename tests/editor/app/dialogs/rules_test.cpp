// The dialogs' rules without windows: preset records, the key and tuning
// mapping, the tempo calculation, note names, the track-splitting profile's
// rounding, file types of a save filter, and the genre table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "appdialogs/DocumentRules.h"
#include "appdialogs/Genres.h"

namespace {

TEST(DocumentRules, PresetRecordsAreEightLittleEndianBytes)
{
    // The record is the rate in four bytes, then bits and channels in two bytes each, low byte
    // first. 44100 is 0xAC44, so it starts 0x44, 0xAC. The bytes are compared literally because a
    // round trip alone would pass with any layout the two functions shared.
    const auto bytes = EncodePresetRecord(CSampleFormat{44100, 24, 6});
    EXPECT_EQ((std::array<BYTE, 8>{0x44, 0xAC, 0x00, 0x00, 24, 0, 6, 0}), bytes);
    EXPECT_EQ((CSampleFormat{44100, 24, 6}), DecodePresetRecord({bytes.begin(), bytes.end()}));

    // Bad values go through the encoder too, so these records have the right length and can be
    // refused only for what they contain.
    auto record = [](int rate, int bits, int channels) {
        const auto b = EncodePresetRecord(CSampleFormat{rate, bits, channels});
        return std::vector<BYTE>(b.begin(), b.end());
    };
    struct Case {
        const char* name;
        std::vector<BYTE> data;
        bool usable;
    };
    // A good record with one byte appended: only its length can make it unusable.
    std::vector<BYTE> nine = record(48000, 16, 2);
    nine.push_back(0);
    // The rate cases bracket the accepted range: 1 and 512000 pass, while 0, negative rates and
    // 600000 do not. One bad field is enough to refuse the whole record.
    for (const Case& c : {
             Case{"48 kHz 32-bit stereo", record(48000, 32, 2), true},
             Case{"1 Hz 8-bit 7.1", record(1, 8, 8), true},
             Case{"512 kHz mono", record(512000, 16, 1), true},
             Case{"rate 0", record(0, 16, 2), false},
             Case{"rate 600000", record(600000, 16, 2), false},
             Case{"negative rate", record(-44100, 16, 2), false},
             Case{"12 bits", record(44100, 12, 2), false},
             Case{"3 channels", record(44100, 16, 3), false},
             Case{"short", std::vector<BYTE>{0x44, 0xAC, 0, 0, 16, 0}, false},
             Case{"too long", nine, false},
             Case{"empty", {}, false},
             Case{"garbage", std::vector<BYTE>(8, 0xFF), false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.usable, DecodePresetRecord(c.data).has_value());
    }
}

TEST(DocumentRules, KeysAndTuning)
{
    // Document keys: 0 none, 2..13 C..B; a stored 1 shows as unpitched.
    const int keys[][2] = {{0, 0}, {1, 0}, {2, 1}, {7, 6}, {13, 12}};
    // For the pitched keys the page index is the key less one, so 7 gives 6 and 13 gives 12. Keys
    // 0 and 1 share index 0.
    for (const auto& k : keys)
        EXPECT_EQ(k[1], KeyToPageIndex(k[0])) << k[0];
    // Index 0 goes back to key 0, so a stored 1 does not survive a trip through the page, while
    // the pitched keys do.
    const int back[][2] = {{0, 0}, {1, 2}, {12, 13}};
    for (const auto& k : back)
        EXPECT_EQ(k[1], PageIndexToKey(k[0])) << k[0];
    // Cents are the nearest; writing them back and reading again is stable.
    const std::pair<DWORD, int> cents[] = {{0, 0}, {0x80000000u, 50}, {0xFFFFFFFFu, 100}, {42949673u, 1},
                                          {21474836u, 0}, {21474837u, 1}};
    // The fraction spans 32 bits, so one cent is about 42949672.96 and half a cent about
    // 21474836.48. That is why 21474836 rounds down to 0 and 21474837 up to 1. The largest
    // fraction rounds to 100, one more than the loop below writes.
    for (const auto& [fraction, expected] : cents)
        EXPECT_EQ(expected, PitchFractionToCents(fraction)) << fraction;
    for (int c = 0; c <= 99; ++c)
        EXPECT_EQ(c, PitchFractionToCents(CentsToPitchFraction(c))) << c;
    EXPECT_EQ(0u, CentsToPitchFraction(0));
    // One less than the 0x80000000 above; both read back as 50 cents.
    EXPECT_EQ(2147483647u, CentsToPitchFraction(50));
}

TEST(DocumentRules, TempoNotesRoundingAndFileTypes)
{
    // Sixteen beats in eight seconds are two a second, hence 120 a minute. Zero beats give a real
    // result of 0.0, which differs from having no result.
    EXPECT_DOUBLE_EQ(120.0, *CalculateTempo(16, 8 * 44100, 44100));
    EXPECT_DOUBLE_EQ(0.0, *CalculateTempo(0, 8 * 44100, 44100));
    EXPECT_FALSE(CalculateTempo(16, 0, 44100)) << "no length: no tempo, never inf";
    EXPECT_FALSE(CalculateTempo(16, 1000, 0)) << "no rate: no tempo, never nan";

    // Each octave is twelve notes and note 0 lies in octave -1: 60 / 12 - 1 = 4, and 127 is ten
    // octaves and seven semitones up, a G.
    EXPECT_EQ("C-1", NoteName(0));
    EXPECT_EQ("C4", NoteName(60));
    EXPECT_EQ("G9", NoteName(127));

    // Seconds are stored as whole hundredths. 2.3f lies slightly below 2.3, so cutting the exact
    // product would give 229; the result has to be rounded.
    EXPECT_EQ(250, SecondsToProfile(2.5f));
    EXPECT_EQ(3000, SecondsToProfile(30.0f));
    EXPECT_EQ(230, SecondsToProfile(2.3f));
    // Decibels are stored as whole tenths, and the rounding must work for negative values too.
    EXPECT_EQ(-355, DecibelsToProfile(-35.5f));
    EXPECT_EQ(-400, DecibelsToProfile(-40.0f));
    EXPECT_EQ(10, DecibelsToProfile(1.0f));
    EXPECT_EQ(-355, DecibelsToProfile(float(-355) * 0.1f)) << "what the dialog reads back stores the same";

    // Descriptions and patterns alternate between the bars, and the closing bar must not add a
    // fourth, empty entry.
    const std::string filter =
        "Wave Files (*.wav;*.wave)|*.wav;*.wave|MPEG Layer 3 Audio Files (*.mp3)|*.mp3|Other|*|";
    EXPECT_EQ((std::vector<std::string>{"Wave Files (*.wav;*.wave)", "MPEG Layer 3 Audio Files (*.mp3)", "Other"}),
              FilterDescriptions(filter));
    EXPECT_TRUE(FilterDescriptions("|").empty());
    // The first of several patterns decides, parentheses are not required, and a description
    // without a pattern gives an empty extension.
    EXPECT_EQ("wav", ExtensionOfDescription("Wave Files (*.wav;*.wave)"));
    EXPECT_EQ("mp3", ExtensionOfDescription("MPEG Layer 3 Audio Files (*.mp3)"));
    EXPECT_EQ("flac", ExtensionOfDescription("*.flac"));
    EXPECT_EQ("", ExtensionOfDescription("Other"));
}

TEST(DocumentRules, GenresFollowTheListsCodes)
{
    // Position and exact spelling are both pinned. An entry inserted early in the table would
    // shift the later ones and change the meaning of their codes.
    EXPECT_STREQ("Blues", g_szGenres[0]);
    EXPECT_STREQ("Instrumental Pop", g_szGenres[46]);
    EXPECT_STREQ("Comedy", g_szGenres[57]);
    EXPECT_STREQ("Psychadelic", g_szGenres[67]);
    EXPECT_STREQ("Hard Rock", g_szGenres[79]);
}

} // namespace
