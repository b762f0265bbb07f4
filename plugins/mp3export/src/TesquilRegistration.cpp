#include "mp3export/TesquilRegistration.h"

#include "com/server.h"
#include "mp3export/LameExport.h"
#include "win32/registry.h"

namespace {

ComClassInfo LameExportClassInfo()
{
    ComClassInfo info;
    info.clsid = CLSID_LameExport;
    info.friendlyName = "CLameExport Object";
    info.progId = "Tesquil.LameExport.5";
    info.versionIndependentProgId = "Tesquil.LameExport";
    info.typeLib = kTesquilLibId;
    info.appId = kTesquilAppId;
    info.threadingModel = "apartment";
    return info;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

HRESULT AddExportFilterEntry()
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kExportFiltersKey, &key);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    rc = RegSetStringUtf8(key, kLameExportFilterValue, GuidToString(CLSID_LameExport));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT RemoveExportFilterEntry()
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kExportFiltersKey, 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    std::string value;
    rc = RegGetStringUtf8(key, kLameExportFilterValue, value);
    if (rc == ERROR_SUCCESS) {
        // Another class may have taken the entry's name since; leave it alone then.
        const auto named = ParseGuid(value);
        rc = named && *named == CLSID_LameExport ? RegDeleteValue(key, kLameExportFilterValue) : ERROR_SUCCESS;
    } else if (rc == ERROR_FILE_NOT_FOUND) {
        rc = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

// The AppID script names the module by its project name, whatever the
// library's file is called.
constexpr const char* kAppIdModuleName = "Tesquil.DLL";

HRESULT Register(const std::string& modulePath)
{
    const ComClassInfo info = LameExportClassInfo();
    if (HRESULT hr = ComRegisterAppId(kTesquilAppId, "Tesquil", kAppIdModuleName); FAILED(hr)) return hr;
    if (HRESULT hr = ComRegisterClass(info, modulePath); FAILED(hr)) return hr;
    if (HRESULT hr = ComRegisterTypeLib(kTesquilLibId, "1.0", "Tesquil", modulePath); FAILED(hr)) return hr;
    return AddExportFilterEntry();
}

} // namespace

HRESULT RegisterTesquil(const std::string& modulePath)
{
    if (modulePath.empty()) return E_UNEXPECTED;
    const HRESULT hr = Register(modulePath);
    // A half-written registration would name a class that cannot be made:
    // what was written is taken back (the AppID root stays, as always).
    if (FAILED(hr)) UnregisterTesquil(modulePath);
    return hr;
}

HRESULT UnregisterTesquil(const std::string& modulePath)
{
    HRESULT result = S_OK;
    auto keep = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    keep(RemoveExportFilterEntry());
    keep(ComUnregisterClass(LameExportClassInfo()));
    keep(ComUnregisterTypeLib(kTesquilLibId, "1.0"));
    keep(ComUnregisterAppId(kTesquilAppId, kAppIdModuleName));
    // Earlier builds named the AppID entry after the library's file.
    keep(ComUnregisterAppId(kTesquilAppId, FileNameOf(modulePath)));
    return result;
}
