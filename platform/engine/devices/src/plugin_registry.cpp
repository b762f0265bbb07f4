/*
 * Keeps filter entries in the machine's category keys and copies the audio effect filters from
 * there into a list for the current user. The two free functions add and remove one filter under a
 * category, each in a subkey named by its CLSID. Rescan reads the category through ReadCategory
 * and then rebuilds the "DirectX" subkey of the key it is given. CategoryPath builds the path for
 * all of them, so writers and reader meet at the same place.
 */
#include "enginedevices/plugin_registry.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com/class_factory.h"
#include "plugin_registry_object.h"
#include "win32/registry.h"

namespace {

std::string CategoryPath(const GUID& category)
{
    return std::string(kFilterCategoriesKey) + "\\" + GuidToString(category) + "\\Instance";
}

// Our own registry key handle that closes itself.
class CKey {
public:
    CKey() = default;
    ~CKey()
    {
        if (m_key) RegCloseKey(m_key);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    // For one open or create call per object: a second handle stored here would replace the first
    // without closing it.
    HKEY* Out() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Friendly names become value names: control characters go, surrounding
// blanks go.
std::string CleanName(const std::string& name)
{
    std::string out;
    // Taken as unsigned, so the bytes of UTF-8 letters from 0x80 up pass the test instead of
    // counting as negative.
    for (unsigned char ch : name)
        if (ch >= 0x20 && ch != 0x7F) out += static_cast<char>(ch);
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

struct FilterEntry {
    std::string name;
    CLSID clsid;
};

std::vector<FilterEntry> ReadCategory(const GUID& category)
{
    std::vector<FilterEntry> filters;
    CKey instances;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, CategoryPath(category).c_str(), 0, KEY_READ, instances.Out()) != ERROR_SUCCESS)
        return filters;
    for (DWORD i = 0;; ++i) {
        char keyName[256];
        // Set anew in each pass, because the call overwrites it with the length of the name found.
        DWORD chars = sizeof(keyName);
        const LONG r = RegEnumKeyEx(instances, i, keyName, &chars);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue; // a name too long for a CLSID
        CKey filter;
        if (RegOpenKeyEx(instances, keyName, 0, KEY_READ, filter.Out()) != ERROR_SUCCESS) continue;
        std::string name, clsidText;
        RegGetStringUtf8(filter, "FriendlyName", name);
        // Without a CLSID value the subkey's own name is tried. A missing friendly name leaves
        // name empty, and the entry is skipped below.
        if (RegGetStringUtf8(filter, "CLSID", clsidText) != ERROR_SUCCESS) clsidText = keyName;
        const std::optional<GUID> clsid = ParseGuid(clsidText);
        name = CleanName(name);
        if (!clsid || name.empty()) continue;
        filters.push_back({name, *clsid});
    }
    return filters;
}

} // namespace

// An existing key is opened and its values are overwritten, so registering twice is harmless. The
// first failing step skips the rest and gives the result.
HRESULT RegisterCategoryFilter(const GUID& category, const CLSID& filter, const char* friendlyName)
{
    if (!friendlyName) return E_POINTER;
    const std::string path = CategoryPath(category) + "\\" + GuidToString(filter);
    CKey key;
    LONG r = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), key.Out());
    if (r == ERROR_SUCCESS) r = RegSetStringUtf8(key, "FriendlyName", friendlyName);
    if (r == ERROR_SUCCESS) r = RegSetStringUtf8(key, "CLSID", GuidToString(filter));
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

// A category or filter that is not there counts as removed and gives S_OK.
HRESULT UnregisterCategoryFilter(const GUID& category, const CLSID& filter)
{
    CKey instances;
    LONG r = RegOpenKeyEx(HKEY_CLASSES_ROOT, CategoryPath(category).c_str(), 0, KEY_ALL_ACCESS, instances.Out());
    if (r == ERROR_FILE_NOT_FOUND) return S_OK;
    if (r == ERROR_SUCCESS) r = RegDeleteTree(instances, GuidToString(filter).c_str());
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(r);
}

namespace devices {

HRESULT CPlugInRegistry::Rescan(BSTR key, void*)
{
    const std::string root = BstrToUtf8(key);
    // An empty path would name HKEY_CURRENT_USER itself, and the delete below would act directly
    // under it.
    if (root.empty()) return E_INVALIDARG;
    const std::vector<FilterEntry> filters = ReadCategory(CATID_AudioEffectFilters);

    CKey plugIns;
    LONG r = RegCreateKeyEx(HKEY_CURRENT_USER, root.c_str(), plugIns.Out());
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    // The old list goes as a whole, so filters no longer registered disappear. With no filters
    // found, no "DirectX" key remains.
    r = RegDeleteTree(plugIns, "DirectX");
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(r);
    if (filters.empty()) return S_OK;

    CKey list;
    r = RegCreateKeyEx(plugIns, "DirectX", list.Out());
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    std::set<std::string> used;
    for (const FilterEntry& f : filters) {
        std::string name = f.name;
        // Names are value names here, so an equal one would overwrite the entry before it. Three
        // filters called Echo become "Echo", "Echo (2)" and "Echo (3)".
        for (int n = 2; used.count(name); ++n) name = f.name + " (" + std::to_string(n) + ")";
        used.insert(name);
        r = RegSetStringUtf8(list, name.c_str(), GuidToString(f.clsid));
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    }
    return S_OK;
}

} // namespace devices
