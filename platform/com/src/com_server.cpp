// Registration helpers of in-process and local servers.
#include "com/server.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "win32/registry.h"

namespace {

// Turns a path relative to the classes into one relative to the root ClassesRoot picks for the
// same scope; the two must be called with one scope. "CLSID\X" becomes "Software\Classes\CLSID\X"
// for the user and stays as it is for the machine.
std::string ClassesPath(ComRegScope scope, const std::string& path)
{
    return scope == ComRegScope::User ? "Software\\Classes\\" + path : path;
}

HKEY ClassesRoot(ComRegScope scope)
{
    return scope == ComRegScope::User ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}

// A name used as one key: no separators, not empty.
bool IsKeyName(const std::string& name)
{
    // A backslash would make the name reach into a deeper key, and an empty name would leave
    // DeleteTree with the parent's path instead of one entry below it.
    return !name.empty() && name.find('\\') == std::string::npos;
}

HRESULT FromStore(LONG rc)
{
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Writes <classes>\<path> with the default value text (skipped when null) and
// the named string values given as pairs.
HRESULT WriteKey(ComRegScope scope, const std::string& path, const std::string* text,
                 std::initializer_list<std::pair<const char*, std::string>> named = {})
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(ClassesRoot(scope), ClassesPath(scope, path).c_str(), &key);
    // Nothing was opened here, so there is no key to close; past this point each path runs through
    // RegCloseKey.
    if (rc != ERROR_SUCCESS)
        return FromStore(rc);
    if (text)
        rc = RegSetStringUtf8(key, nullptr, *text);
    // rc carries the first failure forward: later values are skipped, the key is still closed and
    // that error is returned. Values already written stay.
    for (auto& [name, value] : named) {
        if (rc != ERROR_SUCCESS)
            break;
        rc = RegSetStringUtf8(key, name, value);
    }
    RegCloseKey(key);
    return FromStore(rc);
}

HRESULT DeleteTree(ComRegScope scope, const std::string& path)
{
    LONG rc = RegDeleteTree(ClassesRoot(scope), ClassesPath(scope, path).c_str());
    // A key that is already gone counts as removed, so unregistering twice, or after a
    // registration that stopped halfway, succeeds.
    return rc == ERROR_FILE_NOT_FOUND ? S_OK : FromStore(rc);
}

// Gives an empty string when the key cannot be opened, so callers cannot tell a missing key from
// an empty value.
std::string ReadDefault(ComRegScope scope, const std::string& path)
{
    HKEY key = nullptr;
    std::string out;
    if (RegOpenKeyEx(ClassesRoot(scope), ClassesPath(scope, path).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegGetStringUtf8(key, nullptr, out);
        RegCloseKey(key);
    }
    return out;
}

// Anchors ComThisModulePath in whichever module this file is linked into.
void ModuleAnchor() {}

} // namespace

std::string ComModulePath(const void* address)
{
    // dladdr finds the loaded module whose mapping holds the address. Its file name may be
    // relative or a symbolic link, so realpath turns it into an absolute path, as the registration
    // functions require. Any failure gives an empty string.
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

std::string ComThisModulePath()
{
    // ModuleAnchor has internal linkage, so its address lies in the module this copy was linked
    // into, even when several modules in the process carry the same code.
    return ComModulePath(reinterpret_cast<const void*>(&ModuleAnchor));
}

HRESULT ComRegisterServerClass(REFCLSID clsid, const std::string& description, const std::string& soPath,
                               const std::string& threadingModel, ComRegScope scope)
{
    // The runtime loads servers by absolute path only, so a relative one would register a class
    // that could never be created.
    if (soPath.empty() || soPath.front() != '/')
        return E_INVALIDARG;
    std::string clsidKey = "CLSID\\" + GuidToString(clsid);
    if (HRESULT hr = WriteKey(scope, clsidKey, &description); FAILED(hr))
        return hr;
    return WriteKey(scope, clsidKey + "\\InprocServer32", &soPath, {{"ThreadingModel", threadingModel}});
}

HRESULT ComUnregisterServerClass(REFCLSID clsid, ComRegScope scope)
{
    return DeleteTree(scope, "CLSID\\" + GuidToString(clsid));
}

// Writes the name's own key, its CLSID subkey and, when curVer is not empty, a CurVer subkey. An
// empty curVer leaves an existing CurVer untouched. The first failure returns at once and keeps
// what was written.
HRESULT ComRegisterProgId(const std::string& progId, const std::string& friendlyName, REFCLSID clsid,
                          const std::string& curVer, ComRegScope scope)
{
    if (!IsKeyName(progId))
        return E_INVALIDARG;
    std::string clsidText = GuidToString(clsid);
    if (HRESULT hr = WriteKey(scope, progId, &friendlyName); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteKey(scope, progId + "\\CLSID", &clsidText); FAILED(hr))
        return hr;
    if (!curVer.empty())
        return WriteKey(scope, progId + "\\CurVer", &curVer);
    return S_OK;
}

HRESULT ComUnregisterProgId(const std::string& progId, REFCLSID clsid, ComRegScope scope)
{
    if (!IsKeyName(progId))
        return E_INVALIDARG;
    std::string named = ReadDefault(scope, progId + "\\CLSID");
    auto parsed = ParseGuid(named);
    // The name is removed when its CLSID subkey is missing or empty, or when it names this class.
    // Another class's GUID, or text that does not parse, leaves the key alone and still reports
    // success, so a server cannot take away a name that a different one has since claimed.
    if (!named.empty() && (!parsed || *parsed != clsid))
        return S_OK; // belongs to another class now
    return DeleteTree(scope, progId);
}

// Writes the ProgIDs first, then the class key and its subkeys. It stops at the first failure
// without undoing anything; ComRegisterServer does the undoing for a whole server.
HRESULT ComRegisterClass(const ComClassInfo& info, const std::string& serverPath, bool localServer,
                         ComRegScope scope)
{
    if (serverPath.empty() || serverPath.front() != '/')
        return E_INVALIDARG;
    std::string clsidText = GuidToString(info.clsid);
    if (!info.progId.empty()) {
        if (HRESULT hr = ComRegisterProgId(info.progId, info.friendlyName, info.clsid, {}, scope); FAILED(hr))
            return hr;
    }
    if (!info.versionIndependentProgId.empty()) {
        // The version-independent name gets the versioned one as its CurVer, which leads from
        // "Demo.Widget" to "Demo.Widget.5".
        if (HRESULT hr = ComRegisterProgId(info.versionIndependentProgId, info.friendlyName, info.clsid, info.progId,
                                           scope);
            FAILED(hr))
            return hr;
    }
    std::string clsidKey = "CLSID\\" + clsidText;
    HRESULT hr = info.appId ? WriteKey(scope, clsidKey, &info.friendlyName, {{"AppID", GuidToString(*info.appId)}})
                            : WriteKey(scope, clsidKey, &info.friendlyName);
    if (FAILED(hr))
        return hr;
    // hr is assigned inside the condition, after the test for an empty name, so a class without a
    // ProgID skips the write and hr keeps its earlier success.
    if (!info.progId.empty() && FAILED(hr = WriteKey(scope, clsidKey + "\\ProgID", &info.progId)))
        return hr;
    if (!info.versionIndependentProgId.empty() &&
        FAILED(hr = WriteKey(scope, clsidKey + "\\VersionIndependentProgID", &info.versionIndependentProgId)))
        return hr;
    if (FAILED(hr = WriteKey(scope, clsidKey + "\\Programmable", nullptr)))
        return hr;
    // A local server's path is read back as a command line that ends at the first blank unless
    // quoted: "/opt/my app/srv" without quotation marks would start "/opt/my". An in-process path
    // is handed to the loader whole, where quotation marks would make it fail the absolute path
    // test.
    std::string server = localServer ? "\"" + serverPath + "\"" : serverPath;
    if (FAILED(hr = WriteKey(scope, clsidKey + (localServer ? "\\LocalServer32" : "\\InprocServer32"), &server,
                             {{"ThreadingModel", info.threadingModel}})))
        return hr;
    if (info.typeLib) {
        std::string lib = GuidToString(*info.typeLib);
        if (FAILED(hr = WriteKey(scope, clsidKey + "\\TypeLib", &lib)))
            return hr;
    }
    return S_OK;
}

HRESULT ComUnregisterClass(const ComClassInfo& info, ComRegScope scope)
{
    // The ProgIDs go first, while the class key still stands: if one cannot be removed, the
    // function returns early and the class stays registered.
    if (!info.progId.empty())
        if (HRESULT hr = ComUnregisterProgId(info.progId, info.clsid, scope); FAILED(hr))
            return hr;
    if (!info.versionIndependentProgId.empty())
        if (HRESULT hr = ComUnregisterProgId(info.versionIndependentProgId, info.clsid, scope); FAILED(hr))
            return hr;
    return DeleteTree(scope, "CLSID\\" + GuidToString(info.clsid));
}

// Writes two keys: one named by the GUID, holding the display name, and one named by the module
// file, whose AppID value points back to the GUID. Only the file name is checked, since
// GuidToString makes the other.
HRESULT ComRegisterAppId(REFGUID appId, const std::string& name, const std::string& moduleFileName,
                         ComRegScope scope)
{
    if (!IsKeyName(moduleFileName))
        return E_INVALIDARG;
    std::string appIdText = GuidToString(appId);
    if (HRESULT hr = WriteKey(scope, "AppID\\" + appIdText, &name); FAILED(hr))
        return hr;
    return WriteKey(scope, "AppID\\" + moduleFileName, nullptr, {{"AppID", appIdText}});
}

HRESULT ComUnregisterAppId(REFGUID appId, const std::string& moduleFileName, ComRegScope scope)
{
    if (!IsKeyName(moduleFileName))
        return E_INVALIDARG;
    if (HRESULT hr = DeleteTree(scope, "AppID\\" + GuidToString(appId)); FAILED(hr))
        return hr;
    return DeleteTree(scope, "AppID\\" + moduleFileName);
}

HRESULT ComRegisterTypeLib(REFGUID libId, const std::string& version, const std::string& name,
                           const std::string& path, ComRegScope scope)
{
    if (!IsKeyName(version))
        return E_INVALIDARG;
    // All entries hang below the version key, for example "TypeLib\{id}\1.0\0\lin64", so removing
    // that one version takes them all along.
    std::string base = "TypeLib\\" + GuidToString(libId) + "\\" + version;
    if (HRESULT hr = WriteKey(scope, base, &name); FAILED(hr))
        return hr;
    const std::string flags = "0";
    if (HRESULT hr = WriteKey(scope, base + "\\FLAGS", &flags); FAILED(hr))
        return hr;
    return WriteKey(scope, base + "\\0\\lin64", &path);
}

HRESULT ComUnregisterTypeLib(REFGUID libId, const std::string& version, ComRegScope scope)
{
    if (!IsKeyName(version))
        return E_INVALIDARG;
    std::string lib = "TypeLib\\" + GuidToString(libId);
    if (HRESULT hr = DeleteTree(scope, lib + "\\" + version); FAILED(hr))
        return hr;
    HKEY key = nullptr;
    // The library key cannot be opened, for instance because it never existed, so there is nothing
    // left to tidy.
    if (RegOpenKeyEx(ClassesRoot(scope), ClassesPath(scope, lib).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return S_OK;
    DWORD subKeys = 0;
    LONG rc = RegQueryInfoKey(key, &subKeys, nullptr);
    RegCloseKey(key);
    // Other versions of the library are subkeys too, so the shared key goes only when the count is
    // known to be zero. If the query fails, the key stays and the call still succeeds.
    if (rc == ERROR_SUCCESS && subKeys == 0)
        return DeleteTree(scope, lib);
    return S_OK;
}

// Derives the registry names both registering and unregistering use, so the two must keep getting
// the same result. Project "Demo" and class "CWidget" give "Demo.Widget.5", "Demo.Widget" and the
// friendly name "CWidget Object".
ComClassInfo ComServerClassInfo(const ComServerInfo& server, const ComServerClass& cls)
{
    // The class's C is not part of its ProgIDs.
    const std::string bare = !cls.name.empty() && cls.name.front() == 'C' ? cls.name.substr(1) : cls.name;
    ComClassInfo info;
    info.clsid = cls.clsid;
    info.friendlyName = cls.name + " Object";
    info.progId = server.project + "." + bare + ".5";
    info.versionIndependentProgId = server.project + "." + bare;
    info.typeLib = server.typeLib;
    info.appId = server.appId;
    info.threadingModel = "apartment";
    return info;
}

namespace {

// Writes the AppID, then each class, then the type library, and returns at the first failure with
// the earlier keys in place. ComRegisterServer cleans up after it.
HRESULT WriteServer(const ComServerInfo& server, const std::string& serverPath, ComRegScope scope)
{
    if (HRESULT hr = ComRegisterAppId(server.appId, server.project, server.appIdModuleName, scope); FAILED(hr))
        return hr;
    for (const ComServerClass& cls : server.classes)
        if (HRESULT hr = ComRegisterClass(ComServerClassInfo(server, cls), serverPath, server.localServer, scope);
            FAILED(hr))
            return hr;
    return ComRegisterTypeLib(server.typeLib, server.typeLibVersion, server.project, serverPath, scope);
}

} // namespace

HRESULT ComRegisterServer(const ComServerInfo& server, const std::string& serverPath, ComRegScope scope)
{
    if (serverPath.empty())
        return E_UNEXPECTED;
    const HRESULT hr = WriteServer(server, serverPath, scope);
    // Undoes a partial registration. The result of the undoing is dropped so that the caller sees
    // why registering failed.
    if (FAILED(hr))
        ComUnregisterServer(server, serverPath, scope);
    return hr;
}

HRESULT ComUnregisterServer(const ComServerInfo& server, const std::string& serverPath, ComRegScope scope)
{
    HRESULT result = S_OK;
    // Each removal is tried even after another failed, and the first error is the one reported, so
    // one stubborn key does not keep the rest registered.
    auto keep = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    for (const ComServerClass& cls : server.classes)
        keep(ComUnregisterClass(ComServerClassInfo(server, cls), scope));
    keep(ComUnregisterTypeLib(server.typeLib, server.typeLibVersion, scope));
    keep(ComUnregisterAppId(server.appId, server.appIdModuleName, scope));
    // Some servers also have an AppID key named after the server file: "/opt/demo/srv.so" gives
    // "srv.so". The GUID key was removed just above, and DeleteTree counts its absence as success.
    if (server.formerFileNamedAppId) {
        const auto slash = serverPath.rfind('/');
        keep(ComUnregisterAppId(server.appId, slash == std::string::npos ? serverPath : serverPath.substr(slash + 1),
                                scope));
    }
    return result;
}
