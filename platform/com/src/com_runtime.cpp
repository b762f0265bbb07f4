// The creation runtime: per-thread initialisation counts, the in-process
// class table, and the servers loaded from the settings store.
//
// Every module (the program and each server library) carries its own copy of
// this code. So that a server sees the classes the program registered
// in-process, and a library is loaded once per process, the runtime that
// loads a server hands it its own entry points (SvComAttachHostRuntime); the
// server's copy then asks the program's runtime for every class it does not
// register itself.
#include "com/com.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "com/local_server.h"
#include "com/server.h"
#include "win32/registry.h"

namespace {

thread_local int t_initCount = 0;

// The entry points a server's runtime forwards to.
struct HostRuntime {
    HRESULT (*getClassObject)(REFCLSID, DWORD, void*, REFIID, void**);
    void (*freeUnusedLibraries)();
};
using PFN_AttachHostRuntime = void (*)(const HostRuntime*);

std::atomic<const HostRuntime*> g_host{nullptr};

HRESULT LocalGetClassObject(REFCLSID clsid, DWORD clsctx, void* serverInfo, REFIID riid, void** ppv);
void LocalFreeUnusedLibraries();

const HostRuntime kThisRuntime{&LocalGetClassObject, &LocalFreeUnusedLibraries};

// What this module hands to the servers it loads: its own host when it has
// one (all modules then share the program's runtime), else itself.
const HostRuntime* RootRuntime()
{
    const HostRuntime* host = g_host.load(std::memory_order_acquire);
    return host ? host : &kThisRuntime;
}

struct LoadedServer {
    void* handle = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
};

struct Runtime {
    std::mutex mutex;
    std::unordered_map<CLSID, CComPtr<IClassFactory>> classes;
    std::map<std::string, LoadedServer> servers; // by path
};

Runtime& TheRuntime()
{
    static Runtime* runtime = new Runtime; // outlives every static object that may still create or release
    return *runtime;
}

// Reads the default value of <root>\<path> as text.
bool ReadDefault(HKEY root, const std::string& path, std::string& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LONG rc = RegGetStringUtf8(key, nullptr, out);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The class key path in the user's classes, then the machine's.
bool ReadClassesDefault(const std::string& path, std::string& out)
{
    return ReadDefault(HKEY_CURRENT_USER, "Software\\Classes\\" + path, out) ||
           ReadDefault(HKEY_CLASSES_ROOT, path, out);
}

HRESULT LoadServer(const std::string& path, LoadedServer& out)
{
    Runtime& rt = TheRuntime();
    {
        std::lock_guard lock(rt.mutex);
        if (auto it = rt.servers.find(path); it != rt.servers.end()) {
            out = it->second;
            return S_OK;
        }
    }
    // Only absolute paths: a bare name would be searched for along the
    // library path and could load something else.
    if (path.empty() || path.front() != '/')
        return CO_E_DLLNOTFOUND;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    LoadedServer server;
    server.handle = handle;
    server.getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(handle, "DllGetClassObject"));
    server.canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
    if (!server.getClassObject) {
        ::dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    if (auto attach = reinterpret_cast<PFN_AttachHostRuntime>(::dlsym(handle, "SvComAttachHostRuntime")))
        attach(RootRuntime());
    std::lock_guard lock(rt.mutex);
    auto [it, inserted] = rt.servers.emplace(path, server);
    if (!inserted)
        ::dlclose(handle); // another thread loaded it meanwhile; keep one reference
    out = it->second;
    return S_OK;
}

} // namespace

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CoRegisterClassFactory(REFCLSID clsid, IClassFactory* factory)
{
    if (!factory)
        return E_INVALIDARG;
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    auto [it, inserted] = rt.classes.emplace(clsid, CComPtr<IClassFactory>(factory));
    return inserted ? S_OK : CO_E_OBJISREG;
}

HRESULT CoRevokeClassFactory(REFCLSID clsid)
{
    CComPtr<IClassFactory> revoked; // released outside the lock
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    auto it = rt.classes.find(clsid);
    if (it == rt.classes.end())
        return CO_E_OBJNOTREG;
    revoked = std::move(it->second);
    rt.classes.erase(it);
    return S_OK;
}

namespace {

// A library registered in the settings store.
HRESULT StoreGetClassObject(REFCLSID clsid, DWORD clsctx, REFIID riid, void** ppv)
{
    if ((clsctx & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    std::string path;
    if (!ReadClassesDefault("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    LoadedServer server;
    if (HRESULT hr = LoadServer(path, server); FAILED(hr))
        return hr;
    HRESULT hr = server.getClassObject(clsid, riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

// This module's own table, then the settings store.
HRESULT LocalGetClassObject(REFCLSID clsid, DWORD clsctx, void*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsctx & CLSCTX_INPROC) {
        CComPtr<IClassFactory> local;
        {
            Runtime& rt = TheRuntime();
            std::lock_guard lock(rt.mutex);
            if (auto it = rt.classes.find(clsid); it != rt.classes.end())
                local = it->second;
        }
        if (local)
            return local->QueryInterface(riid, ppv);
        HRESULT hr = StoreGetClassObject(clsid, clsctx, riid, ppv);
        if (hr != REGDB_E_CLASSNOTREG || (clsctx & CLSCTX_LOCAL_SERVER) == 0)
            return hr;
    }
    if (clsctx & CLSCTX_LOCAL_SERVER)
        return ComLocalServerGetClassObject(clsid, riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

void LocalFreeUnusedLibraries()
{
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    for (auto it = rt.servers.begin(); it != rt.servers.end();) {
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            ::dlclose(it->second.handle);
            it = rt.servers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* serverInfo, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const HostRuntime* host = g_host.load(std::memory_order_acquire);
    if (!host)
        return LocalGetClassObject(clsid, clsctx, serverInfo, riid, ppv);
    // A server: its own in-process classes, then everything the program knows.
    CComPtr<IClassFactory> local;
    {
        Runtime& rt = TheRuntime();
        std::lock_guard lock(rt.mutex);
        if (auto it = rt.classes.find(clsid); it != rt.classes.end())
            local = it->second;
    }
    if (local && (clsctx & CLSCTX_INPROC))
        return local->QueryInterface(riid, ppv);
    return host->getClassObject(clsid, clsctx, serverInfo, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, factory.AsVoidOut()); FAILED(hr))
        return hr;
    if (!factory)
        return E_UNEXPECTED;
    HRESULT hr = factory->CreateInstance(outer, riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

void CoFreeUnusedLibraries()
{
    RootRuntime()->freeUnusedLibraries();
}

extern "C" __attribute__((visibility("default"))) void SvComAttachHostRuntime(const HostRuntime* host)
{
    if (host && host != &kThisRuntime)
        g_host.store(host, std::memory_order_release);
}

HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!progId || !*progId)
        return CO_E_CLASSSTRING;
    std::string name(progId);
    if (name.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    std::string text;
    if (!ReadClassesDefault(name + "\\CLSID", text))
        return CO_E_CLASSSTRING;
    auto parsed = ParseGuid(text);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t bytes)
{
    return std::malloc(bytes ? bytes : 1);
}

void* CoTaskMemRealloc(void* block, std::size_t bytes)
{
    return std::realloc(block, bytes ? bytes : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}
