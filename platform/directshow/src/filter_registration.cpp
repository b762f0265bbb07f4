/*
 * Writes and removes a filter's entry in the class registry, one key per filter CLSID below its
 * category's Instance key. Both functions get their path from the same helper, so removal looks
 * where registration wrote. Win32 status codes travel in one variable, where the first failure
 * skips the remaining writes, and become an HRESULT on return.
 */
#include "directshow/filter_registration.h"

#include <cstring>

#include "win32/registry.h"

namespace {

std::string InstancePath(const GUID& category)
{
    return "Filter Categories\\" + GuidToString(category) + "\\Instance";
}

class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() { if (m_key) RegCloseKey(m_key); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    // Call this only while the object is empty: a handle already held would be overwritten and
    // never closed.
    HKEY* Out() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

HRESULT RegisterGraphFilter(const GUID& category, const CLSID& filter, const std::string& name, DWORD merit,
                            const std::vector<RegFilterPin>& pins)
{
    const std::string path = InstancePath(category) + "\\" + GuidToString(filter);
    CRegKey key;
    LONG r = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), key.Out());
    if (r == ERROR_SUCCESS) r = RegSetStringUtf8(key, "FriendlyName", name);
    if (r == ERROR_SUCCESS) r = RegSetStringUtf8(key, "CLSID", GuidToString(filter));
    if (r == ERROR_SUCCESS) {
        BYTE data[4];
        std::memcpy(data, &merit, sizeof data);
        r = RegSetValueEx(key, "Merit", REG_DWORD, data, sizeof data);
    }
    if (r == ERROR_SUCCESS) {
        std::string list;
        for (const RegFilterPin& pin : pins) {
            // The separator goes between entries, not after the last. An unrendered input pin "In"
            // becomes "In|in||{major}|{minor}"; the bars keep even an unnamed pin's entry
            // non-empty, so this test stays right.
            if (!list.empty()) list.push_back('\0');
            list += pin.name + "|" + (pin.direction == PINDIR_INPUT ? "in" : "out") + "|" +
                    (pin.rendered ? "rendered" : "") + "|" + GuidToString(pin.majorType) + "|" +
                    GuidToString(pin.minorType);
        }
        r = RegSetStringUtf8(key, "Pins", list, REG_MULTI_SZ);
    }
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

HRESULT UnregisterGraphFilter(const GUID& category, const CLSID& filter)
{
    CRegKey instances;
    LONG r = RegOpenKeyEx(HKEY_CLASSES_ROOT, InstancePath(category).c_str(), 0, KEY_ALL_ACCESS, instances.Out());
    // No category key means no filter was registered there, so removal has already succeeded.
    if (r == ERROR_FILE_NOT_FOUND) return S_OK;
    if (r == ERROR_SUCCESS) r = RegDeleteTree(instances, GuidToString(filter).c_str());
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(r);
}
