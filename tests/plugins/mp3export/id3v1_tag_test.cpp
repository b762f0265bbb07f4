// The ID3v1 tag bytes, the genre list and the float to 16-bit conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mp3export/Id3v1Tag.h"
#include "mp3export/LameExportJob.h"

namespace {

// Takes the bytes with their zeros, so a comparison covers the padding as well as the text.
std::string Field(const Id3v1Tag& tag, std::size_t offset, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(tag.data()) + offset, size);
}

TEST(Id3v1Genre, NamesMatchIgnoringCaseNoGenreIsNoneAndEverythingElseIsOther)
{
    // Only a whole name matches: a trailing space or a longer word such as "Rockabilly" falls back
    // to 12, while empty text gives 255.
    const struct {
        std::u16string text;
        int number;
    } cases[] = {
        {u"Blues", 0},      {u"other", 12},       {u"OTHER", 12},     {u"Comedy", 57},
        {u"hard rock", 79}, {u"Hard Rock", 79},   {u"Rock & Roll", 78}, {u"Pop/Funk", 62},
        {u"", 255},         {u"Hard Rock ", 12},  {u"Polka-ish", 12}, {u"Rockabilly", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Id3v1GenreNumber(c.text), c.number) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(Id3v1GenreName(79), "Hard Rock");
    // One past the last named genre gives an empty name, not an error.
    EXPECT_EQ(Id3v1GenreName(80), "");
}

TEST(Id3v1Tag, FieldsAreCutOrZeroPaddedAtTheirOffsets)
{
    Id3v1Texts texts;
    texts.title = u"A title that is much longer than thirty bytes";
    texts.artist = u"Artist";
    // Exactly 30 characters fill the field with no zero behind them, so a reader of the tag cannot
    // count on a terminator.
    texts.album = std::u16string(30, u'x');
    texts.year = u"19999";
    texts.genre = u"comedy";
    const Id3v1Tag tag = BuildId3v1Tag(texts);

    // The offsets follow from the field sizes: 3 + 30 = 33, 63, 93, then 93 + 4 = 97, and 97 + 30
    // = 127 for the genre byte, 128 bytes in all.
    EXPECT_EQ(Field(tag, 0, 3), "TAG");
    EXPECT_EQ(Field(tag, 3, 30), "A title that is much longer th");
    EXPECT_EQ(Field(tag, 33, 30), std::string("Artist") + std::string(24, '\0'));
    EXPECT_EQ(Field(tag, 63, 30), std::string(30, 'x'));
    EXPECT_EQ(Field(tag, 93, 4), "1999");
    // No text was given for this field, so it is all zeros.
    EXPECT_EQ(Field(tag, 97, 30), std::string(30, '\0'));
    EXPECT_EQ(tag[127], 57);
}

TEST(Id3v1Tag, TextsBecomeLatin1WithQuestionMarksOutsideIt)
{
    const struct {
        std::u16string text;
        std::string latin1;
    } cases[] = {
        {u"Caf\u00e9", "Caf\xe9"},
        {u"\u00ff\u0100", "\xff?"},
        {u"5 \u20ac", "5 ?"},
        {u"\U0001F3B5 x", "? x"},   // a surrogate pair is one character
        {std::u16string(1, char16_t(0xD800)) + u"z", "?z"}, // a lone surrogate too
    };
    for (const auto& c : cases) EXPECT_EQ(ToLatin1(c.text), c.latin1);

    Id3v1Texts texts;
    texts.artist = u"Bj\u00f6rk \u65e5";
    const Id3v1Tag tag = BuildId3v1Tag(texts);
    // Seven bytes, one for each character: the o with umlaut fits Latin-1 as f6, the Japanese
    // character does not.
    EXPECT_EQ(Field(tag, 33, 7), "Bj\xf6rk ?");
    EXPECT_EQ(tag[127], kId3v1GenreNone) << "no genre";
}

TEST(SampleConversion, FollowsTheOffsetRoundingAndLimits)
{
    // The signs are not mirror images: 0.5 gives 16384 but -0.5 gives -16383, and -1.0 gives
    // -32767, with -32768 reached only further out. Infinity is limited like any large value and
    // NaN becomes 0.
    const struct {
        float in;
        int out;
    } cases[] = {
        {0.0f, 0},        {1.0f, 32767},     {-1.0f, -32767},  {0.5f, 16384},
        {-0.5f, -16383},  {2.0f, 32767},     {-2.0f, -32768},  {-0.00001f, 0},
        {1e30f, 32767},   {-1e30f, -32768},  {std::numeric_limits<float>::infinity(), 32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        // Preset to a value no case expects, so a conversion that writes nothing fails even where
        // 0 is the answer.
        std::int16_t out = 1234;
        ConvertFloatToInt16({&c.in, 1}, &out);
        EXPECT_EQ(out, c.out) << "input " << c.in;
    }
}

} // namespace
