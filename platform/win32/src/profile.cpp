/*
 * Keeps a program's settings as registry values below HKEY_CURRENT_USER, in keys of the form
 * Software\registry key\profile\section. The two middle names sit in one mutex-guarded record
 * shared by the process. They are read afresh whenever a path is built, so setting a new name
 * redirects later calls but moves no stored data. Typed reads and writes open the section's key
 * for the length of one call. Reads answer the caller's default, or false for binary data, when
 * the section, entry or type does not match.
 */
#include "win32/profile.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "win32/registry.h"

namespace {

struct ProfileNames {
    std::mutex mutex;
    std::string registryKey = "Veltrane";
    std::string profileName;
    // Separate from the name itself, so that an explicitly set empty name still counts as set and
    // is not replaced by the executable's name.
    bool profileNameSet = false;
};

ProfileNames& Names()
{
    static ProfileNames names;
    return names;
}

std::string ExecutableName()
{
    char buf[4096];
    // readlink adds no terminator, so the view below takes its length from n.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "program";
    std::string_view path(buf, static_cast<std::size_t>(n));
    // For "/usr/bin/app" rfind gives 8 and the name starts at 9: "app". Without a slash, npos + 1
    // wraps to 0 and the whole text is kept.
    return std::string(path.substr(path.rfind('/') + 1));
}

// Keeps a name usable as one key below Software: separators would make it
// a path of several keys.
std::string OneKeyName(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '\\') c = '_';
    return out;
}

// An open section key, closed on scope exit.
class SectionKey {
public:
    SectionKey(const char* section, bool create)
    {
        // A null section leaves rc_ at its initial error, so the object tests false without
        // touching the registry.
        if (!section)
            return;
        std::string path = GetProfileKeyPath() + "\\" + section;
        if (create)
            rc_ = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), &key_);
        else
            rc_ = RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key_);
    }
    ~SectionKey()
    {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;

    explicit operator bool() const { return rc_ == ERROR_SUCCESS && key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
    LONG rc_ = ERROR_INVALID_PARAMETER;
};

} // namespace

void SetRegistryKey(const char* registryKey)
{
    ProfileNames& n = Names();
    std::lock_guard lock(n.mutex);
    n.registryKey = OneKeyName(registryKey);
}

void SetProfileName(const char* profileName)
{
    ProfileNames& n = Names();
    std::lock_guard lock(n.mutex);
    n.profileName = OneKeyName(profileName);
    n.profileNameSet = true;
}

std::string GetRegistryKeyName()
{
    ProfileNames& n = Names();
    std::lock_guard lock(n.mutex);
    return n.registryKey;
}

std::string GetProfileName()
{
    ProfileNames& n = Names();
    std::lock_guard lock(n.mutex);
    // The executable is looked up once, under the lock; later calls return the cached name.
    if (!n.profileNameSet) {
        n.profileName = ExecutableName();
        n.profileNameSet = true;
    }
    return n.profileName;
}

std::string GetProfileKeyPath()
{
    // Both getters lock the non-recursive mutex themselves, so never call this while holding it.
    std::string profile = GetProfileName();
    return "Software\\" + GetRegistryKeyName() + "\\" + profile;
}

UINT GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    SectionKey key(section, false);
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The size test matters for a short REG_DWORD: a 2-byte value is read successfully but fills
    // only half of the variable.
    if (!key || !entry ||
        RegQueryValueEx(key.Get(), entry, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return static_cast<UINT>(defaultValue);
    return value;
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    std::string fallback = defaultValue ? defaultValue : "";
    SectionKey key(section, false);
    DWORD type = REG_NONE;
    // This query fetches just the type. RegGetStringUtf8 would also accept REG_EXPAND_SZ, which is
    // refused here.
    if (!key || !entry || RegQueryValueEx(key.Get(), entry, &type, nullptr, nullptr) != ERROR_SUCCESS ||
        type != REG_SZ)
        return fallback;
    std::string text;
    if (RegGetStringUtf8(key.Get(), entry, text) != ERROR_SUCCESS)
        return fallback;
    return text;
}

bool GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data)
{
    data.clear();
    SectionKey key(section, false);
    if (!key || !entry)
        return false;
    // The value may change between the size query and the read; try again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueEx(key.Get(), entry, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
            return false;
        data.resize(size);
        LONG rc = RegQueryValueEx(key.Get(), entry, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS || type != REG_BINARY)
            break;
        // The value may have shrunk since it was measured: 100 bytes expected and 60 read leaves
        // 60.
        data.resize(size);
        return true;
    }
    data.clear();
    return false;
}

BOOL WriteProfileInt(const char* section, const char* entry, int value)
{
    SectionKey key(section, true);
    if (!key || !entry)
        return FALSE;
    auto dw = static_cast<DWORD>(value);
    return RegSetValueEx(key.Get(), entry, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw) ==
           ERROR_SUCCESS;
}

BOOL WriteProfileString(const char* section, const char* entry, const char* value)
{
    if (!section)
        return FALSE;
    // A null entry removes the whole section with its subkeys. Here and for a null value below,
    // something already missing counts as success.
    if (!entry) {
        std::string path = GetProfileKeyPath() + "\\" + section;
        LONG rc = RegDeleteTree(HKEY_CURRENT_USER, path.c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    // Deleting an entry also needs the create form, because the KEY_READ handle of the other form
    // lacks KEY_SET_VALUE.
    SectionKey key(section, true);
    if (!key)
        return FALSE;
    if (!value) {
        LONG rc = RegDeleteValue(key.Get(), entry);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    return RegSetStringUtf8(key.Get(), entry, value) == ERROR_SUCCESS;
}

BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT bytes)
{
    SectionKey key(section, true);
    if (!key || !entry || (!data && bytes))
        return FALSE;
    return RegSetValueEx(key.Get(), entry, REG_BINARY, data, bytes) == ERROR_SUCCESS;
}
