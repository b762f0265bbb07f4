// Profile settings: round trips, where and how they are stored, and the
// defaults for missing or mistyped entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/profile.h"
#include "win32/registry.h"

namespace {

// The registry key and profile name are process-wide, so SetUp sets both again for each test, also
// after one that changed the name. TearDown deletes the fixed path, so no entry is left for the
// next test.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
    }
    void TearDown() override { RegDeleteTree(HKEY_CURRENT_USER, "Software\\Veltrane\\Sonavelle 5"); }
};

// Asks the registry directly, past the profile functions, so a test can check how a value was
// stored. A missing section or entry gives REG_NONE.
DWORD StoredType(const char* section, const char* entry)
{
    std::string path = std::string("Software\\Veltrane\\Sonavelle 5\\") + section;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(key, entry, &type, nullptr, nullptr) != ERROR_SUCCESS)
        type = REG_NONE;
    RegCloseKey(key);
    return type;
}

} // namespace

TEST_F(Profile, RoundTripsWithTheirStoredTypes)
{
    EXPECT_EQ(GetProfileKeyPath(), "Software\\Veltrane\\Sonavelle 5");
    ASSERT_TRUE(WriteProfileInt("General", "EnableStartupDialog", 0));
    ASSERT_TRUE(WriteProfileInt("General", "Negative", -5));
    ASSERT_TRUE(WriteProfileString("General", "LastCmdLine", "\"/music/Caf\xC3\xA9 take 2.wav\""));
    const std::vector<BYTE> blob = {0, 1, 2, 0xFF, 0};
    ASSERT_TRUE(WriteProfileBinary("Window", "Placement", blob.data(), static_cast<UINT>(blob.size())));
    // An empty value still exists: reading it must succeed and clear the five bytes left in back.
    ASSERT_TRUE(WriteProfileBinary("Window", "Empty", nullptr, 0));

    EXPECT_EQ(GetProfileInt("General", "EnableStartupDialog", 1), 0u);
    // -5 is stored as the DWORD 4294967291, and the cast brings it back. The lower-case names show
    // that lookup ignores case.
    EXPECT_EQ(static_cast<int>(GetProfileInt("general", "negative", 0)), -5);
    EXPECT_EQ(GetProfileString("General", "LastCmdLine"), "\"/music/Caf\xC3\xA9 take 2.wav\"");
    std::vector<BYTE> back;
    ASSERT_TRUE(GetProfileBinary("Window", "Placement", back));
    EXPECT_EQ(back, blob);
    ASSERT_TRUE(GetProfileBinary("Window", "Empty", back));
    EXPECT_TRUE(back.empty());

    EXPECT_EQ(StoredType("General", "EnableStartupDialog"), REG_DWORD);
    EXPECT_EQ(StoredType("General", "LastCmdLine"), REG_SZ);
    EXPECT_EQ(StoredType("Window", "Placement"), REG_BINARY);
}

TEST_F(Profile, MissingOrMistypedEntriesGiveDefaults)
{
    ASSERT_TRUE(WriteProfileInt("S", "number", 7));
    ASSERT_TRUE(WriteProfileString("S", "text", "7"));
    // Two bytes are too few for a four-byte DWORD, so this entry must give the default.
    const BYTE two[] = {7, 0};
    ASSERT_TRUE(WriteProfileBinary("S", "short", two, 2));

    struct Case {
        const char* section;
        const char* entry;
    };
    // The third case holds the text "7", which is not converted to a number.
    const Case cases[] = {{"S", "missing"}, {"NoSection", "number"}, {"S", "text"}, {"S", "short"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetProfileInt(c.section, c.entry, 99), 99u) << c.section << "/" << c.entry;
    EXPECT_EQ(GetProfileString("S", "number", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString("S", "missing", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString("S", "missing"), "");
    // Starts with one byte to show that a failed read empties the vector.
    std::vector<BYTE> data = {1};
    EXPECT_FALSE(GetProfileBinary("S", "text", data));
    EXPECT_TRUE(data.empty());
}

TEST_F(Profile, NullValueDeletesEntryAndNullEntryDeletesSection)
{
    ASSERT_TRUE(WriteProfileString("S", "a", "1"));
    ASSERT_TRUE(WriteProfileString("S", "b", "2"));
    ASSERT_TRUE(WriteProfileString("S", "a", nullptr));
    EXPECT_EQ(GetProfileString("S", "a", "gone"), "gone");
    EXPECT_EQ(GetProfileString("S", "b"), "2");
    ASSERT_TRUE(WriteProfileString("S", nullptr, nullptr));
    EXPECT_EQ(GetProfileString("S", "b", "gone"), "gone");
    HKEY key = nullptr;
    // The key itself must be gone, not just its values.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Veltrane\\Sonavelle 5\\S", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Profile, NamesAreOneKeyEach)
{
    // Each backslash becomes "_", so the name cannot add key levels; the dots stay.
    SetProfileName("Evil\\..\\Name");
    EXPECT_EQ(GetProfileKeyPath(), "Software\\Veltrane\\Evil_.._Name");
}
