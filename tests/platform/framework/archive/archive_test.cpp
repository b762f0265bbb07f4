// The object archive: exact bytes of strings and object tags, and the errors a
// reader gives for malformed input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/archive.h"
#include "sample_classes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs a writer against an archive in memory and returns what it wrote. The bytes are fetched
// while the archive is still open, so this relies on writes reaching the file without a close.
Bytes Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    return file.Data();
}

// Joins byte groups in order, so that expected streams below can be written field by field.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Low byte first. v must fit 16 bits, as the casts drop anything higher without notice.
Bytes Le16(unsigned v) { return {BYTE(v & 0xFF), BYTE(v >> 8)}; }

// Low byte first: 0x80007FFF becomes FF 7F 00 80.
Bytes Le32(unsigned v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

// The new-class tag as written for a class of schema 1.
Bytes NewClass(const std::string& name, unsigned schema = 1)
{
    // The tag FF FF, then schema and name length as 16-bit words, then the name with no
    // terminator. For "CSampleItem" that is FF FF 01 00 0B 00 and 11 letters, 17 bytes in all.
    return Concat({{0xFF, 0xFF}, Le16(schema), Le16(static_cast<unsigned>(name.size())), Ascii(name)});
}

class ArchiveTest : public ::testing::Test {
protected:
    // The reader finds classes by their stored name, so they have to be registered before anything
    // is loaded. This runs before each test, so registering a class again must do no harm.
    void SetUp() override { RegisterSampleClasses(); }
};

// ---- strings ----------------------------------------------------------------

TEST_F(ArchiveTest, StringLengthFormsAtEachBoundary)
{
    struct Case {
        std::size_t length;
        Bytes lengthBytes;  // after the UTF-16 marker FF FE FF
    };
    // Up to 254 the length is one byte; FF announces a 16-bit word, and FF FF FF a 32-bit one. The
    // word form stops at 0xFFFD because a length of 0xFFFE would be written FF FE FF, which is the
    // UTF-16 marker itself, and FFFF is the escape to the longer form.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // A different last character reveals text that was cut or shifted. An empty string has no
        // last character to set.
        if (c.length > 0)
            text.back() = 'z';
        Bytes bytes = Store([&](CArchive& ar) { ar << text; });
        Bytes head = Concat({{0xFF, 0xFE, 0xFF}, c.lengthBytes});
        // Two bytes per character. This is an ASSERT because the comparisons below index into
        // bytes and would run past a shorter result.
        ASSERT_EQ(bytes.size(), head.size() + 2 * c.length);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
        if (c.length > 0) {
            // For length 1 the first character is also the last, hence 'z'.
            EXPECT_EQ(bytes[head.size()], text.size() == 1 ? 'z' : 'a');
            EXPECT_EQ(bytes[bytes.size() - 2], 'z');
            EXPECT_EQ(bytes.back(), 0);
        }
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), text);
        // Nothing left over means the reader took the same length form as the writer, byte for
        // byte.
        EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    }
}

TEST_F(ArchiveTest, TextTravelsAsUtf16AndComesBackAsUtf8)
{
    struct Case {
        std::string utf8;
        Bytes units;  // the UTF-16LE characters written
        std::string readBack;
    };
    // The first literal is split before "e" because a hex escape would otherwise swallow that
    // letter as another digit. The surrogate pair stands for U+1F3B5: less 0x10000 that is 0xF3B5,
    // whose upper ten bits 0x3C give D83C and lower ten bits 0x3B5 give DFB5, each stored low byte
    // first.
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e", {'G', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e', 0}, "Gr\xC3\xBC\xC3\x9F" "e"},
        {"\xE6\x97\xA5", {0xE5, 0x65}, "\xE6\x97\xA5"},
        // Outside the basic plane: a surrogate pair.
        {"\xF0\x9F\x8E\xB5", {0x3C, 0xD8, 0xB5, 0xDF}, "\xF0\x9F\x8E\xB5"},
        // Broken UTF-8 is replaced, not dropped.
        {"a\xFF", {'a', 0, 0xFD, 0xFF}, "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readBack);
        Bytes bytes = Store([&](CArchive& ar) { ar << c.utf8; });
        // The length counts UTF-16 units, not UTF-8 bytes or characters: the surrogate pair has
        // length 2 although it began as 4 bytes. One byte is enough, as all cases are far below
        // 255 units.
        Bytes expected = Concat({{0xFF, 0xFE, 0xFF, BYTE(c.units.size() / 2)}, c.units});
        EXPECT_EQ(bytes, expected);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), c.readBack);
    }
}

TEST_F(ArchiveTest, ReadsSingleByteStringsAndUnpairedSurrogates)
{
    struct Case {
        Bytes stored;
        std::string text;
    };
    // Built by hand, since the writer uses the UTF-16 form. In the single-byte form each byte is
    // one character: E9 becomes U+00E9, which is C3 A9 in UTF-8. A lone surrogate has no valid
    // UTF-8 form and turns into U+FFFD.
    const Case cases[] = {
        {{0x03, 'a', 'b', 0xE9}, "ab\xC3\xA9"},                       // single-byte form, Latin-1
        {{0xFF, 0x03, 0x00, 'x', 'y', 'z'}, "xyz"},                   // single-byte form, word length
        {{0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}, "\xEF\xBF\xBD"},       // lone high surrogate
    };
    for (const Case& c : cases) {
        CMemFile file(c.stored.data(), c.stored.size());
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), c.text);
    }
}

// ---- objects ----------------------------------------------------------------

TEST_F(ArchiveTest, TagsNewAndKnownClassesAndReferences)
{
    CSampleItem first;
    first.m_value = 7;
    CSampleItem second;
    second.m_value = 8;
    CSampleNamed named;
    named.m_value = 9;
    named.m_name = "x";
    Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(&first);
        ar.WriteObject(&second);
        ar.WriteObject(&named);
        ar.WriteObject(&first);
        ar.WriteObject(nullptr);
    });
    // Classes and objects draw their indices from one counter that starts at 1, which leaves 0
    // free for null. A known class is written as 0x8000 plus its index, so class 1 gives 01 80,
    // and a repeated object as its bare index. Inserting an object here shifts all later indices.
    Bytes expected = Concat({
        NewClass("CSampleItem"), {7},           // class 1, object 2
        {0x01, 0x80}, {8},                      // known class 1, object 3
        NewClass("CSampleNamed"), {9}, {0xFF, 0xFE, 0xFF, 0x01, 'x', 0x00},  // class 4, object 5
        {0x02, 0x00},                           // object 2 again
        {0x00, 0x00},                           // null
    });
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    auto a = ar.ReadObject(SV_RUNTIME_CLASS(CSampleItem));
    auto b = ar.ReadObject(SV_RUNTIME_CLASS(CSampleItem));
    auto c = ar.ReadObject(SV_RUNTIME_CLASS(CSampleItem));  // a derived class is welcome
    // The fourth entry only refers to the first object, so it needs the call that can return a
    // shared pointer. That pointer is valid only as long as a, which owns the object.
    CArchive::LoadedObject again = ar.ReadObjectOrReference(SV_RUNTIME_CLASS(CSampleItem));
    auto none = ar.ReadObject(nullptr);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(static_cast<CSampleItem*>(a.get())->m_value, 7);
    EXPECT_EQ(static_cast<CSampleItem*>(b.get())->m_value, 8);
    ASSERT_TRUE(c->IsKindOf(SV_RUNTIME_CLASS(CSampleNamed)));
    EXPECT_EQ(static_cast<CSampleNamed*>(c.get())->m_name, "x");
    EXPECT_EQ(again.shared, a.get());
    EXPECT_FALSE(again.owned);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ArchiveTest, IndicesFrom0x7FFFUseTheLongTag)
{
    // Class 1 and objects 2..0x7FFE, so the second class gets index 0x7FFF.
    constexpr int kItems = 0x7FFD;
    // Sized at once so that the elements stay where they are: the archive recognises an object
    // written before by its address.
    std::vector<CSampleItem> items(kItems);
    CSampleNamed named[2];
    named[0].m_value = 1;
    named[1].m_value = 2;
    Bytes bytes = Store([&](CArchive& ar) {
        for (const auto& item : items)
            ar.WriteObject(&item);
        ar.WriteObject(&named[0]);  // class 0x7FFF, object 0x8000
        ar.WriteObject(&named[1]);  // known class 0x7FFF: long form
        ar.WriteObject(&named[0]);  // reference to object 0x8000: long form
        ar.WriteObject(&items[0]);  // reference to object 2: short form
    });
    // The first item takes the 17-byte class tag and 1 byte of payload, each further one a 2-byte
    // tag and 1 byte: 18 + 32764 x 3 = 98310.
    std::size_t itemsEnd = NewClass("CSampleItem").size() + 1 + (kItems - 1) * 3;
    const Bytes emptyName = {0xFF, 0xFE, 0xFF, 0x00};
    // The word 7FFF now announces a 32-bit tag, so index 0x7FFF can no longer be written short. In
    // the long form the class mark moves to the top bit: 0x80000000 + 0x7FFF. Object 0x8000 needs
    // the long form too, because as a word it would look like a class tag.
    Bytes tail = Concat({
        NewClass("CSampleNamed"), {1}, emptyName,
        {0xFF, 0x7F}, Le32(0x80007FFFu), {2}, emptyName,
        {0xFF, 0x7F}, Le32(0x8000u),
        {0x02, 0x00},
    });
    ASSERT_EQ(bytes.size(), itemsEnd + tail.size());
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(itemsEnd), bytes.end()), tail);
    // The last short class tag before the switch: known class 1.
    EXPECT_EQ(bytes[itemsEnd - 3], 0x01);
    EXPECT_EQ(bytes[itemsEnd - 2], 0x80);

    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CObject>> loaded;
    // All objects are kept, as the two references read afterwards are compared with their
    // addresses. named[0] is at kItems and named[1] at kItems + 1.
    for (int i = 0; i < kItems + 2; ++i)
        loaded.push_back(ar.ReadObject(SV_RUNTIME_CLASS(CSampleItem)));
    EXPECT_EQ(static_cast<CSampleItem*>(loaded[kItems + 1].get())->m_value, 2);
    EXPECT_EQ(ar.ReadObjectOrReference(nullptr).shared, loaded[kItems].get());
    EXPECT_EQ(ar.ReadObjectOrReference(nullptr).shared, loaded[0].get());
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
}

TEST_F(ArchiveTest, VersionableClassAcceptsAnotherSchemaAndReportsIt)
{
    // The class is declared with schema 1 and as versionable, so a stored 5 is let through.
    // Serialize then asks the archive for the stored schema and keeps it in m_loadedSchema, which
    // lets a class choose how to read older data.
    Bytes bytes = Concat({NewClass("CSampleItem", 5), {3}});
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    auto object = ar.ReadObject(nullptr);
    ASSERT_TRUE(object);
    EXPECT_EQ(static_cast<CSampleItem*>(object.get())->m_value, 3);
    EXPECT_EQ(static_cast<CSampleItem*>(object.get())->m_loadedSchema, 5u);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
}

// ---- malformed input ----------------------------------------------------------

TEST_F(ArchiveTest, MalformedInputGivesTheMatchingError)
{
    struct Case {
        const char* what;
        Bytes bytes;
        // Null accepts an object of any registered class.
        const CRuntimeClass* expected;
        CArchiveException::Cause cause;
    };
    // A valid object by itself, so the case that uses it can fail only because of the class
    // expected.
    const Bytes itemObject = Concat({NewClass("CSampleItem"), {1}});
    // The known-class tag 0x8001 names index 1 while the table is still empty. The string longer
    // than the file claims 16 characters and has one. The huge length climbs through the byte,
    // word and 32-bit forms to the 64-bit value 0x7FFFFFFFFFFFFFFF; doubling that for UTF-16 would
    // overflow, so it has to be held against the bytes left before any multiplication or
    // allocation.
    const Case cases[] = {
        {"empty input", {}, nullptr, CArchiveException::endOfFile},
        {"half a tag", {0xFF}, nullptr, CArchiveException::endOfFile},
        {"unknown class", NewClass("CNoSuchClass"), nullptr, CArchiveException::badClass},
        {"class name of 64 characters", NewClass(std::string(64, 'A')), nullptr, CArchiveException::badClass},
        {"truncated class name", Concat({{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00}, Ascii("CSam")}), nullptr,
         CArchiveException::endOfFile},
        {"class that is not the expected one", NewClass("CSampleStrict", 2), SV_RUNTIME_CLASS(CSampleItem),
         CArchiveException::badClass},
        {"base class where a derived one is expected", itemObject, SV_RUNTIME_CLASS(CSampleNamed),
         CArchiveException::badClass},
        {"strict class with another schema", NewClass("CSampleStrict", 1), nullptr, CArchiveException::badSchema},
        {"known-class tag before any class", {0x01, 0x80}, nullptr, CArchiveException::badIndex},
        {"long class tag for index 0", Concat({{0xFF, 0x7F}, Le32(0x80000000u)}), nullptr,
         CArchiveException::badIndex},
        {"reference to an object never read", {0x05, 0x00}, nullptr, CArchiveException::badIndex},
        {"class that cannot be created", NewClass("CObject", 0xFFFF), nullptr, CArchiveException::badClass},
        {"payload cut short", NewClass("CSampleItem"), nullptr, CArchiveException::endOfFile},
        {"string longer than the file", Concat({NewClass("CSampleNamed"), {9, 0xFF, 0xFE, 0xFF, 0x10, 'A', 0}}),
         nullptr, CArchiveException::endOfFile},
        {"huge string length", Concat({NewClass("CSampleNamed"), {9, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF},
                                       Le32(0xFFFFFFFFu), Le32(0xFFFFFFFFu), Le32(0x7FFFFFFFu)}),
         nullptr, CArchiveException::endOfFile},
        {"UTF-16 marker twice", Concat({NewClass("CSampleNamed"), {9, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}}),
         nullptr, CArchiveException::badIndex},
    };
    // Without this the CObject case would end as an unknown class, which gives the same badClass,
    // and the path for a known class that cannot be created would go untested.
    CRuntimeClass::Register(&CObject::classCObject);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemFile file(c.bytes.data(), c.bytes.size());
        // No such file is opened; the path is there to be found again in the exception.
        file.SetFilePath("/covers/broken.cover");
        CArchive ar(&file, CArchive::load);
        try {
            ar.ReadObject(c.expected);
            ADD_FAILURE() << "no error";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
            EXPECT_EQ(e.m_strFileName, "/covers/broken.cover");
            // Only a bad class has its own message; the other causes share one.
            EXPECT_EQ(e.GetMessageId(), c.cause == CArchiveException::badClass ? 61878u : 61877u);
        }
    }
}

TEST_F(ArchiveTest, OwningReadRefusesAReferenceToAnEarlierObject)
{
    // Class 1, object 2, then a bare reference to object 2. Returning that as an owning pointer
    // would give one object two owners and delete it twice.
    Bytes bytes = Concat({NewClass("CSampleItem"), {1}, {0x02, 0x00}});
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    auto first = ar.ReadObject(nullptr);
    try {
        ar.ReadObject(nullptr);
        ADD_FAILURE() << "a shared object was handed out as owned";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST_F(ArchiveTest, EveryTruncationOfAValidArchiveFailsCleanly)
{
    CSampleNamed named;
    named.m_name = "title";
    CSampleLink link;
    // The target is written before the link, so the link holds only a short reference back to it
    // and truncation is tried there as well.
    link.m_pTarget = &named;
    Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(&named);
        ar.WriteObject(&link);
        // 300 characters are more than 254, so cuts also fall inside the word form of the length,
        // FF 2C 01.
        ar << std::string(300, 'q');
    });
    // Stops before the full size, which would load without error. At every shorter length at least
    // one of the three reads runs out of bytes, and any exception of another type fails the test.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CMemFile file(bytes.data(), cut);
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(
            {
                auto a = ar.ReadObject(nullptr);
                auto b = ar.ReadObject(nullptr);
                ar.ReadString();
            },
            CArchiveException)
            << "cut at " << cut;
    }
}

TEST_F(ArchiveTest, CountsAreBoundedByTheBytesLeft)
{
    // With ten bytes left, 5 x 2 just fits and 6 x 2 = 12 does not. 0x7FFFFFFF x 4 would wrap to
    // -4 in 32 bits and pass for a small amount, so the check must not multiply in that width.
    Bytes bytes(10, 0);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    EXPECT_NO_THROW(ar.CheckCount(5, 2));
    EXPECT_NO_THROW(ar.CheckCount(0, 4));
    EXPECT_THROW(ar.CheckCount(6, 2), CArchiveException);
    EXPECT_THROW(ar.CheckCount(-1, 1), CArchiveException);
    EXPECT_THROW(ar.CheckCount(0x7FFFFFFF, 4), CArchiveException);
}

TEST_F(ArchiveTest, WrongDirectionIsAnError)
{
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    BYTE b = 0;
    try {
        // The file is empty, so the writeOnly cause also shows that the direction is checked
        // before any byte is asked for.
        storing >> b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    CArchive loading(&file, CArchive::load);
    try {
        loading << b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

} // namespace
