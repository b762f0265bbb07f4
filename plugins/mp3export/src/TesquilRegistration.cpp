#include "mp3export/TesquilRegistration.h"

#include "com/server.h"
#include "mp3export/LameExport.h"
#include "win32/registry.h"

namespace {

// The AppID script names the module by its project name, whatever the
// library's file is called.
ComServerInfo TesquilServer()
{
    return {.project = "Tesquil", .appIdModuleName = "Tesquil.DLL", .appId = kTesquilAppId, .typeLib = kTesquilLibId,
            .classes = {{CLSID_LameExport, "CLameExport"}}, .formerFileNamedAppId = true};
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

} // namespace

HRESULT RegisterTesquil(const std::string& modulePath)
{
    if (modulePath.empty()) return E_UNEXPECTED;
    HRESULT hr = ComRegisterServer(TesquilServer(), modulePath);
    if (SUCCEEDED(hr)) hr = AddExportFilterEntry();
    // The export filters' list must not name a class that is not there.
    if (FAILED(hr)) UnregisterTesquil(modulePath);
    return hr;
}

HRESULT UnregisterTesquil(const std::string& modulePath)
{
    const HRESULT entry = RemoveExportFilterEntry();
    const HRESULT server = ComUnregisterServer(TesquilServer(), modulePath);
    return FAILED(entry) ? entry : server;
}
