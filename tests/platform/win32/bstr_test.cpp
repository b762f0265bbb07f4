#include <gtest/gtest.h>

#include "win32/bstr.h"

namespace {

TEST(Bstr, RoundTripsTextWithNonBmpCharacters)
{
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5z"; // A é € 🎵 z
    BSTR b = SysAllocString(text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 6u); // the note takes a surrogate pair
    EXPECT_EQ(SysStringByteLen(b), 12u);
    EXPECT_EQ(b[6], 0) << "terminator kept";
    EXPECT_EQ(b[3], 0xD83C);
    EXPECT_EQ(b[4], 0xDFB5);
    EXPECT_EQ(BstrToUtf8(b), text);
    SysFreeString(b);
}

TEST(Bstr, EmbeddedNulsAndNullStrings)
{
    const WCHAR chars[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(chars, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(BstrToUtf8(b), std::string("a\0b", 3));
    SysFreeString(b);

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(zeros[i], 0);
    SysFreeString(zeros);

    EXPECT_EQ(SysAllocString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(SysAllocString(static_cast<const WCHAR*>(nullptr)), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    SysFreeString(nullptr);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        std::string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},                  // byte never valid
        {"\xC3", u"\uFFFD"},                          // truncated at the end
        {"\xC3(", u"\uFFFD("},                        // bad continuation keeps the next byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},      // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                      // truncated three-byte form
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},          // valid four-byte form
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << "input size " << c.input.size();

    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 4)), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Bstr, OwnerFreesAndHandsOut)
{
    CComBSTR a("hello");
    CComBSTR b = a;
    EXPECT_NE(static_cast<BSTR>(a), static_cast<BSTR>(b)) << "copy is independent";
    EXPECT_EQ(b.ToUtf8(), "hello");
    // Self-assignment keeps the text (through a second name, as it happens in
    // real code; clang refuses the literal `b = b`).
    const CComBSTR& same = b;
    b = same;
    EXPECT_EQ(b.ToUtf8(), "hello");

    // Out-parameter use frees what was held first (ASan would report the leak).
    auto produce = [](BSTR* out) { *out = SysAllocString(u"out"); };
    produce(&a);
    EXPECT_EQ(a.ToUtf8(), "out");

    BSTR raw = a.Detach();
    EXPECT_EQ(static_cast<BSTR>(a), nullptr);
    a.Attach(raw);
    EXPECT_EQ(a.Length(), 3u);
}

} // namespace
