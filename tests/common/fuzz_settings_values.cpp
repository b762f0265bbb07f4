// Fuzz entry: values in the settings store as the programs read them.
// Another program, an older version or a hand edit can leave a value of any
// type and size under any name; every reader (profile, raw query, the
// registry key wrapper, enumeration) answers its default or the value,
// never reads past what is stored, and keeps its promises on sizes.
//
// Input: a list of values, each: type (1 byte), name length (1 byte),
// data length (1 byte), name, data.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/Registry.h"
#include "testsupport/fuzz.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

constexpr const char* kSection = "Fuzz Section";

} // namespace

SV_FUZZ_ENTRY(FuzzSettingsValues)(const std::uint8_t* data, std::size_t size)
{
    if (SvFuzzHome().empty())
        return 0;
    const std::string keyPath = GetProfileKeyPath() + "\\" + kSection;
    RegDeleteTree(HKEY_CURRENT_USER, keyPath.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), &key) != ERROR_SUCCESS)
        return 0;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (size - at >= 3 && names.size() < 16) {
        const DWORD type = data[at] % 12;
        const std::size_t nameLen = data[at + 1] % 32, dataLen = data[at + 2];
        at += 3;
        if (size - at < nameLen + dataLen)
            break;
        std::string name(reinterpret_cast<const char*>(data + at), nameLen);
        if (name.find('\0') != std::string::npos)
            name.erase(name.find('\0'));
        at += nameLen;
        RegSetValueEx(key, name.c_str(), type, data + at, static_cast<DWORD>(dataLen));
        at += dataLen;
        names.push_back(name);
    }
    RegCloseKey(key);

    for (const std::string& name : names) {
        // The profile readers.
        (void)GetProfileInt(kSection, name.c_str(), 7);
        const std::string text = GetProfileString(kSection, name.c_str(), "default");
        if (text.find('\0') != std::string::npos)
            std::abort(); // a C string never carries NUL
        std::vector<BYTE> binary;
        (void)GetProfileBinary(kSection, name.c_str(), binary);

        // Raw queries with a buffer too small, exact and large.
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, needed = 0;
        if (RegQueryValueEx(k, name.c_str(), &type, nullptr, &needed) == ERROR_SUCCESS) {
            std::vector<BYTE> exact(needed + 1, 0xCD);
            DWORD got = needed;
            if (RegQueryValueEx(k, name.c_str(), &type, exact.data(), &got) != ERROR_SUCCESS || got != needed ||
                exact[needed] != 0xCD)
                std::abort(); // wrote past the size it asked for
            if (needed > 0) {
                DWORD small = needed - 1;
                if (RegQueryValueEx(k, name.c_str(), &type, exact.data(), &small) != ERROR_MORE_DATA)
                    std::abort();
            }
        }
        std::string utf8;
        (void)RegGetStringUtf8(k, name.c_str(), utf8);
        RegCloseKey(k);

        // The key wrapper the programs use.
        CRegistry reg;
        if (reg.Open(HKEY_CURRENT_USER, keyPath, TRUE) == ERROR_SUCCESS) {
            (void)reg.ReadDWORD(name, 3);
            (void)reg.ReadString(name, "x");
            BYTE guid[16];
            (void)reg.ReadBinary(name, guid, sizeof guid);
            std::vector<std::string> valueNames, valueData;
            reg.EnumValues(valueNames, valueData);
            if (valueNames.size() != valueData.size())
                std::abort();
        }
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(SettingsValuesFuzz, FuzzSettingsValues, "tests/common/corpus/settings_values")
