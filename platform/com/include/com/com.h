#pragma once
// Creating objects by class identifier.
//
// CoCreateInstance finds a class in this order:
//  1. class factories registered in this process (CoRegisterClassFactory):
//     the engine, the controls and the graph classes that live in our own
//     binaries register theirs at start-up;
//  2. the settings store: the default value of
//     HKEY_CURRENT_USER\Software\Classes\CLSID\{clsid}\InprocServer32, then of
//     HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, is the absolute path of a
//     shared object; it is loaded once (dlopen, RTLD_NOW | RTLD_LOCAL), kept,
//     and asked for the class through its DllGetClassObject export.
// A class found nowhere answers REGDB_E_CLASSNOTREG; a registered library
// that cannot be loaded answers CO_E_DLLNOTFOUND, one without the export
// CO_E_ERRORINDLL. With CLSCTX_LOCAL_SERVER, a class found in neither place
// is looked for as a local server (com/local_server.h).
//
// A server library carries its own copy of this runtime; when the program
// loads it, the library's copy is tied to the program's, so code inside a
// server creates the program's in-process classes and shares its loaded
// libraries (unloading included) as if it were the program.
#include <cstddef>

#include "com/unknown.h"
#include "win32/guid.h"
#include "win32/types.h"

// Class contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Thread models of CoInitializeEx.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJISREG = MakeHResult(0x800401FBu);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FCu);

struct IClassFactory : IUnknown {
    static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    // A new object of the class, asked for riid. outer is the controlling
    // object when aggregating; classes that cannot be aggregated answer
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    // Keeps the server loaded while lock is TRUE (counted).
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

// Per-thread initialisation; the first call on a thread answers S_OK, nested
// ones S_FALSE. Each successful call is matched by one CoUninitialize.
// Creation does not depend on it: it only keeps the program's calls intact.
HRESULT CoInitialize(void* reserved = nullptr);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Makes a class of this process creatable by CLSID; the table keeps a
// reference to factory until revoked. A CLSID registered already answers
// CO_E_OBJISREG.
HRESULT CoRegisterClassFactory(REFCLSID clsid, IClassFactory* factory);
// Removes the registration; CO_E_OBJNOTREG when there was none.
HRESULT CoRevokeClassFactory(REFCLSID clsid);

// The class object (normally IClassFactory) of clsid, found as described above.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* serverInfo, REFIID riid, void** ppv);

// Creates one object of clsid and asks it for riid. *ppv is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);

template <class T>
HRESULT CoCreateInstance(REFCLSID clsid, CComPtr<T>& out, DWORD clsctx = CLSCTX_INPROC_SERVER)
{
    return CoCreateInstance(clsid, nullptr, clsctx, T::iid, out.AsVoidOut());
}

// Unloads the loaded servers whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The CLSID a ProgID names (user classes first, then HKEY_CLASSES_ROOT);
// CO_E_CLASSSTRING when the ProgID is unknown or malformed.
HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid);

// Memory handed across interfaces: the callee allocates, the caller frees.
void* CoTaskMemAlloc(std::size_t bytes);
void* CoTaskMemRealloc(void* block, std::size_t bytes);
void CoTaskMemFree(void* block);
