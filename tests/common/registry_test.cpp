// CRegistry over the settings store: the behaviours the programs rely on,
// including the size limits of the string reads and the stream transfers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Registry.h"
#include "testsupport/registry_dump.h"
#include "win32/stream.h"

namespace {

// Every valid path the tests open lies under this key, in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE,
// so deleting it in both hives removes all they created.
const std::string kBase = "Software\\Veltrane\\CRegistryTest";

class CRegistryTest : public ::testing::Test {
protected:
    // Open creates the key when it is missing, so each test starts with reg on an empty, writable
    // key; FALSE asks for write access.
    void SetUp() override { ASSERT_EQ(reg.Open(HKEY_CURRENT_USER, kBase + "\\Key", FALSE), ERROR_SUCCESS); }
    void TearDown() override
    {
        // Both hives are cleared because one test writes under HKEY_LOCAL_MACHINE. The results are
        // ignored, since for the other tests that branch does not exist.
        RegDeleteTree(HKEY_CURRENT_USER, kBase.c_str());
        RegDeleteTree(HKEY_LOCAL_MACHINE, kBase.c_str());
    }
    // Writes through the registry API instead of CRegistry, so a test can store types and byte
    // lengths that WriteString and WriteDWORD would not produce. The key must already exist,
    // because RegOpenKeyEx does not create it. A failed ASSERT leaves only this helper, not the
    // calling test.
    void SetRaw(const char* name, DWORD type, const std::vector<BYTE>& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (kBase + "\\Key").c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Builds terminated UTF-16LE by giving each character a zero high byte, which is right for
    // ASCII only. "ok" becomes 'o', 0, 'k', 0, 0, 0: 2 * length + 2 bytes.
    static std::vector<BYTE> Wide(const std::string& ascii)
    {
        std::vector<BYTE> out;
        for (char c : ascii) {
            out.push_back(static_cast<BYTE>(c));
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(0);
        return out;
    }
    CRegistry reg;
};

// A stream whose reads fail after some bytes.
class CFailingStream final : public CComObject<CFailingStream, IStream> {
public:
    // The first call fills the whole request with ones and later calls fail. A caller therefore
    // already holds good data when the error comes, which shows whether it stores a partial value.
    HRESULT Read(void* buffer, ULONG cb, ULONG* read) override
    {
        if (calls++ == 0) {
            std::fill_n(static_cast<BYTE*>(buffer), cb, BYTE{1});
            if (read) *read = cb;
            return S_OK;
        }
        if (read) *read = 0;
        return STG_E_READFAULT;
    }
    // Lets the same class serve as a target that refuses data, for the ReadBinaryToStream check.
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_WRITEFAULT; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    // Counts reads over the object's whole life and is not reset by Seek, so one object gives one
    // good read.
    int calls = 0;
};

// Rewinds first, because a stream that was just written to stands at its end and would read as
// empty. Reading then goes on in blocks of up to 512 bytes until a read fails or yields nothing.
std::vector<BYTE> StreamBytes(IStream* stream)
{
    LARGE_INTEGER zero;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<BYTE> out;
    BYTE buf[512];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0)
        out.insert(out.end(), buf, buf + got);
    return out;
}

} // namespace

TEST_F(CRegistryTest, OpenCreatesEvenReadOnlyAndHoldsOneKey)
{
    CRegistry ro;
    ASSERT_EQ(ro.Open(HKEY_CURRENT_USER, kBase + "\\Fresh\\ReadOnly", TRUE), ERROR_SUCCESS);
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CURRENT_USER, kBase + "\\Fresh\\ReadOnly"));
    ro.WriteDWORD("x", 1); // refused by the read-only key
    EXPECT_FALSE(ro.ValueExists("x"));

    // Reopening moves the object to the second key.
    CRegistry moving;
    // The two opens differ in hive as well as path, so a handle kept from the first would send the
    // write to the wrong place. The value must then be found under Second and be absent under
    // First.
    ASSERT_EQ(moving.Open(HKEY_CURRENT_USER, kBase + "\\First"), ERROR_SUCCESS);
    ASSERT_EQ(moving.Open(HKEY_LOCAL_MACHINE, kBase + "\\Second"), ERROR_SUCCESS);
    moving.WriteDWORD("where", 2);
    CRegistry check;
    ASSERT_EQ(check.Open(HKEY_LOCAL_MACHINE, kBase + "\\Second", TRUE), ERROR_SUCCESS);
    EXPECT_EQ(check.ReadDWORD("where", 0), 2u);
    ASSERT_EQ(check.Open(HKEY_CURRENT_USER, kBase + "\\First", TRUE), ERROR_SUCCESS);
    EXPECT_FALSE(check.ValueExists("where"));

    // A failed open leaves no key: everything fails or defaults.
    CRegistry none;
    // The leading backslash makes the path invalid. The calls after it pin what an object without
    // a key answers: an error code, REG_NONE or the caller's default.
    EXPECT_EQ(none.Open(HKEY_CURRENT_USER, "\\bad path"), ERROR_BAD_PATHNAME);
    std::vector<std::string> names;
    EXPECT_EQ(none.EnumKeys(names), ERROR_INVALID_HANDLE);
    EXPECT_EQ(none.ReadDWORD("x", 5), 5u);
    EXPECT_EQ(none.ReadString("x", "d"), "d");
    EXPECT_EQ(none.GetValueType("x"), REG_NONE);
    EXPECT_EQ(none.WriteBinary("x", "a", 1), ERROR_INVALID_HANDLE);
}

TEST_F(CRegistryTest, ReadStringOnlyForShortRegSz)
{
    // This text is short enough to be returned, so the default can only come from its type,
    // REG_EXPAND_SZ.
    SetRaw("expand", REG_EXPAND_SZ, Wide("%HOME%"));
    reg.WriteDWORD("dword", 65);
    // With the terminator, 300 characters take 602 bytes and must give the default, while 254
    // characters take 510 bytes and must come back whole.
    SetRaw("long300", REG_SZ, Wide(std::string(300, 'a')));
    SetRaw("max254", REG_SZ, Wide(std::string(254, 'b')));
    // Four bytes without a terminator: the reader has to end the text itself. The next value has a
    // zero after 'a', and reading stops there although 'b' follows.
    SetRaw("unterminated", REG_SZ, {'o', 0, 'k', 0});
    SetRaw("embedded", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
    // The literal is split before "e" because a hex escape takes every hex digit after it, so
    // \x9Fe would be read as one escape.
    reg.WriteString("unicode", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");

    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"missing", "default"},
        {"expand", "default"},
        {"dword", "default"},
        {"long300", "default"},
        {"max254", std::string(254, 'b')},
        {"unterminated", "ok"},
        {"embedded", "a"},
        {"unicode", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reg.ReadString(c.name, "default"), c.expected) << c.name;

    // WriteString stores (length + 1) * 2 bytes.
    reg.WriteString("hello", "Hello");
    DWORD size = 0;
    DWORD type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (kBase + "\\Key").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // A null data pointer asks for type and size alone. "Hello" has 5 characters, so (5 + 1) * 2 =
    // 12 bytes.
    EXPECT_EQ(RegQueryValueEx(key, "hello", &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
}

TEST_F(CRegistryTest, ReadDwordTakesUpToFourBytesOfAnyType)
{
    reg.WriteDWORD("dword", 0xA1B2C3D4u);
    // Short values are read little-endian with the missing high bytes as zero, so 0x34, 0x12 gives
    // 0x1234. Eight bytes do not fit and give the default, and the REG_SZ bytes 'A', 0, 0, 0 give
    // 0x41 because the type is not checked. An existing empty value gives 0, not the default.
    SetRaw("two", REG_BINARY, {0x34, 0x12});
    SetRaw("eight", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
    SetRaw("text", REG_SZ, {'A', 0, 0, 0});
    SetRaw("empty", REG_BINARY, {});
    struct Case {
        const char* name;
        DWORD expected;
    };
    const Case cases[] = {
        {"dword", 0xA1B2C3D4u}, {"two", 0x1234u}, {"eight", 77u}, {"text", 0x41u}, {"empty", 0u}, {"missing", 77u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reg.ReadDWORD(c.name, 77), c.expected) << c.name;
    EXPECT_EQ(reg.GetValueType("dword"), REG_DWORD);
    EXPECT_EQ(reg.GetValueType("missing"), REG_NONE);
}

TEST_F(CRegistryTest, EnumerationsWalkEverything)
{
    reg.WriteString("first", "one");
    reg.WriteDWORD("number", 5);
    reg.WriteString("second", "two");
    // The long name, long text and, further down, long key name catch an enumeration that stops at
    // or cuts entries too big for a small buffer.
    const std::string longName(150, 'n');
    const std::string longText(1000, 't');
    reg.WriteString(longName, longText);
    reg.WriteString("last", "end");

    std::vector<std::string> names, data;
    // ERROR_NO_MORE_ITEMS is the normal result of a full walk. The DWORD "number" is left out here
    // but does appear in EnumValueNames.
    EXPECT_EQ(reg.EnumValues(names, data), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", longName, "last"}));
    EXPECT_EQ(data, (std::vector<std::string>{"one", "two", longText, "end"}));

    // The entry already in the vector must survive, since names are appended and not put in place
    // of the old content.
    std::vector<std::string> all = {"kept"};
    EXPECT_EQ(reg.EnumValueNames(all), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(all, (std::vector<std::string>{"kept", "first", "number", "second", longName, "last"}));

    CRegistry sub;
    const std::string longKey(120, 'k');
    // Only the creation matters, so one object moves from key to key. They are made as b, k..., A
    // but must be listed sorted.
    for (const std::string& name : {std::string("b"), longKey, std::string("A")})
        ASSERT_EQ(sub.Open(HKEY_CURRENT_USER, kBase + "\\Key\\" + name), ERROR_SUCCESS);
    std::vector<std::string> keys;
    EXPECT_EQ(reg.EnumKeys(keys), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "b", longKey}));
}

TEST_F(CRegistryTest, DeleteKeyValueAndExistence)
{
    CRegistry sub;
    // The nested key makes the delete below recursive, and sub still has it open at that moment.
    ASSERT_EQ(sub.Open(HKEY_CURRENT_USER, kBase + "\\Key\\Sub\\Deeper"), ERROR_SUCCESS);
    sub.WriteDWORD("v", 1);
    EXPECT_TRUE(reg.DeleteKey("Sub"));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CURRENT_USER, kBase + "\\Key\\Sub"));
    EXPECT_FALSE(reg.DeleteKey("Sub"));
    EXPECT_FALSE(reg.DeleteKey("")) << "an empty name must not empty the key itself";

    reg.WriteDWORD("v", 1);
    // Written as "v" and looked up as "V": value names ignore case.
    EXPECT_TRUE(reg.ValueExists("V"));
    reg.DeleteValue("v");
    EXPECT_FALSE(reg.ValueExists("v"));
}

TEST_F(CRegistryTest, BinaryAndStreams)
{
    const BYTE bytes[] = {9, 8, 7, 6, 5};
    ASSERT_EQ(reg.WriteBinary("bin", bytes, sizeof bytes), ERROR_SUCCESS);
    BYTE back[8] = {};
    // A buffer larger than the five stored bytes is fine; the one of 4 bytes below is too small
    // and gives ERROR_MORE_DATA.
    EXPECT_EQ(reg.ReadBinary("bin", back, sizeof back), ERROR_SUCCESS);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(reg.ReadBinary("bin", back, 4), ERROR_MORE_DATA);
    EXPECT_EQ(reg.ReadBinary("missing", back, 4), ERROR_FILE_NOT_FOUND);

    // Stream sizes around the 256-byte chunk, each from a stream positioned
    // after a 3-byte header that must not be stored.
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 600u}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> content(size + 3);
        // The pattern makes a wrong start visible: the stored bytes must begin with content[3],
        // which is 21, and not with the header's 0, 7, 14.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<BYTE>(i * 7);
        CComPtr<IStream> source;
        ASSERT_EQ(CreateMemoryStream(content.data(), content.size(), &source), S_OK);
        LARGE_INTEGER skip;
        skip.QuadPart = 3;
        ASSERT_EQ(source->Seek(skip, STREAM_SEEK_SET, nullptr), S_OK);
        // The same value name is written on each turn, so a bigger or smaller value also has to
        // replace the one before it.
        ASSERT_EQ(reg.WriteBinaryFromStream("state", source), ERROR_SUCCESS);
        EXPECT_EQ(reg.GetValueType("state"), REG_BINARY);

        CComPtr<IStream> target;
        ASSERT_EQ(CreateMemoryStream(&target), S_OK);
        ASSERT_EQ(reg.ReadBinaryToStream("state", target), ERROR_SUCCESS);
        EXPECT_EQ(StreamBytes(target), std::vector<BYTE>(content.begin() + 3, content.end()));
    }

    // A failing read stores nothing; a missing value writes nothing.
    reg.DeleteValue("state");
    CComPtr<CFailingStream> failing = CFailingStream::Create();
    EXPECT_EQ(reg.WriteBinaryFromStream("state", failing.Get()), ERROR_READ_FAULT);
    EXPECT_FALSE(reg.ValueExists("state"));
    CComPtr<IStream> target;
    ASSERT_EQ(CreateMemoryStream(&target), S_OK);
    EXPECT_EQ(reg.ReadBinaryToStream("state", target), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(StreamBytes(target).empty());
    // "bin" still holds its five bytes, so there is data to write and the failure comes from the
    // stream.
    EXPECT_EQ(reg.ReadBinaryToStream("bin", failing.Get()), ERROR_WRITE_FAULT);
}
