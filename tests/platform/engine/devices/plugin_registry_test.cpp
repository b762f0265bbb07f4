// Rebuilding the user's list of effect filters from the class registry's category.
#include "device_fixture.h"
#include "win32/registry.h"

namespace devicetest {
namespace {

// Checks that a rescan rebuilds a per-user registry list of effect filters from the filters
// registered under a category. The input sits under HKEY_CLASSES_ROOT and the result under
// HKEY_CURRENT_USER, so state passes between the steps through the registry and SetUp has to clear
// both places. The list tests prepare keys, call Rescan and read the outcome back with
// DirectXList, which keeps the stored order.
const char* const kPlugIns = "Software\\Veltrane\\Sonavelle Tavrin 5\\Plug Ins";

// These differ only in their last digit, so their sorted order is the order of declaration. The
// expected list below depends on that.
constexpr CLSID kEcho = MakeGuid("{11111111-2222-3333-4444-555555555501}");
constexpr CLSID kChorus = MakeGuid("{11111111-2222-3333-4444-555555555502}");
constexpr CLSID kOtherEcho = MakeGuid("{11111111-2222-3333-4444-555555555503}");
constexpr CLSID kOddName = MakeGuid("{11111111-2222-3333-4444-555555555504}");

// The values of HKCU\<Plug Ins>\DirectX in order, or none when the key is missing.
std::vector<std::pair<std::string, std::string>> DirectXList(bool* exists = nullptr)
{
    std::vector<std::pair<std::string, std::string>> out;
    HKEY key = nullptr;
    const bool found = RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kPlugIns) + "\\DirectX").c_str(), 0, KEY_READ,
                                    &key) == ERROR_SUCCESS;
    if (exists) *exists = found;
    if (!found) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Has to be reset in each round, because RegEnumValue overwrites it with the length of the
        // name it found. Left at 4 after "Echo", it would be too small for "Chorus", and the list
        // would end early.
        DWORD chars = sizeof(name);
        if (RegEnumValue(key, i, name, &chars, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string data;
        // Not fatal, so the loop goes on and the key is still closed after a failed read.
        EXPECT_EQ(ERROR_SUCCESS, RegGetStringUtf8(key, name, data));
        out.emplace_back(name, data);
    }
    RegCloseKey(key);
    return out;
}

class PlugInRegistryTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The results are ignored because either key may not exist yet.
        RegDeleteTree(HKEY_CLASSES_ROOT, kFilterCategoriesKey);
        RegDeleteTree(HKEY_CURRENT_USER, kPlugIns);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PlugInRegistry, registry));
    }
    // Hands back the raw HRESULT so that each test can assert on it. The key path is relative to
    // HKEY_CURRENT_USER, where DirectXList looks for the result.
    HRESULT Rescan()
    {
        CComBSTR key(kPlugIns);
        return registry->Rescan(key, nullptr);
    }
    CComPtr<IPlugInRegistry> registry;
};

TEST_F(PlugInRegistryTest, EmptyCategoryRemovesAStaleList)
{
    HKEY key = nullptr;
    // The stale list has a subkey, so removing it takes a recursive delete: RegDeleteKey refuses a
    // key that still has subkeys.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kPlugIns) + "\\DirectX\\Old").c_str(), &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kPlugIns) + "\\VST").c_str(), &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(key, "Delay", "/plugins/delay.so"));
    RegCloseKey(key);

    ASSERT_EQ(S_OK, Rescan());
    // Starts as true so that the check below passes only if the helper really found the key
    // missing.
    bool exists = true;
    EXPECT_TRUE(DirectXList(&exists).empty());
    EXPECT_FALSE(exists);
    // The other plug-in lists stay.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kPlugIns) + "\\VST").c_str(), 0, KEY_READ, &key));
    RegCloseKey(key);
}

// Covers naming and filtering in one scan: surrounding white space is trimmed from " Flanger\n\t",
// a repeated name gets a number, and unusable entries are left out without making the scan fail.
TEST_F(PlugInRegistryTest, PopulatedCategoryIsListedByNameWithCleanUniqueNames)
{
    ASSERT_EQ(S_OK, RegisterCategoryFilter(CATID_AudioEffectFilters, kEcho, "Echo"));
    ASSERT_EQ(S_OK, RegisterCategoryFilter(CATID_AudioEffectFilters, kChorus, "Chorus"));
    ASSERT_EQ(S_OK, RegisterCategoryFilter(CATID_AudioEffectFilters, kOtherEcho, "Echo"));
    ASSERT_EQ(S_OK, RegisterCategoryFilter(CATID_AudioEffectFilters, kOddName, " Flanger\n\t"));
    // Entries that cannot be used: no valid CLSID, no name; and a filter of another category.
    HKEY key = nullptr;
    // The path is put together by hand because RegisterCategoryFilter takes a CLSID and so cannot
    // create an entry whose key name is not one.
    const std::string instances = std::string(kFilterCategoriesKey) + "\\" + GuidToString(CATID_AudioEffectFilters) +
                                  "\\Instance";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, (instances + "\\not a clsid").c_str(), &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(key, "FriendlyName", "Broken"));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, RegisterCategoryFilter(CATID_AudioEffectFilters, MakeGuid("{11111111-2222-3333-4444-555555555505}"), ""));
    ASSERT_EQ(S_OK, RegisterCategoryFilter(MakeGuid("{99999999-2222-3333-4444-555555555505}"),
                                           MakeGuid("{11111111-2222-3333-4444-555555555506}"), "Elsewhere"));

    ASSERT_EQ(S_OK, Rescan());
    const auto list = DirectXList();
    // Filters come in the category's (sorted CLSID) order; the second Echo is told apart.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Echo", GuidToString(kEcho)},
        {"Chorus", GuidToString(kChorus)},
        {"Echo (2)", GuidToString(kOtherEcho)},
        {"Flanger", GuidToString(kOddName)},
    };
    // Compares order, names and CLSID strings at once; an extra entry would fail it too.
    EXPECT_EQ(expected, list);

    // Unregistering and scanning again drops the filter.
    ASSERT_EQ(S_OK, UnregisterCategoryFilter(CATID_AudioEffectFilters, kChorus));
    ASSERT_EQ(S_OK, UnregisterCategoryFilter(CATID_AudioEffectFilters, kChorus));
    ASSERT_EQ(S_OK, Rescan());
    // Of the four listed filters Chorus is gone, which shows that a scan replaces the old list and
    // does not add to it.
    EXPECT_EQ(3u, DirectXList().size());
}

TEST_F(PlugInRegistryTest, EmptyKeyIsRefused)
{
    CComBSTR empty("");
    EXPECT_EQ(E_INVALIDARG, registry->Rescan(empty, nullptr));
    // A null key path counts as an invalid argument here, unlike a null source in the device's
    // Play, which gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, registry->Rescan(nullptr, nullptr));
}

} // namespace
} // namespace devicetest
