// The four exports of libbrannoc.so.
#include "com/server.h"
#include "graphfilters/BrannocModule.h"

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return BrannocGetClassObject(clsid, riid, ppv);
}

HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

// Whatever path ComThisModulePath reports at this moment is what gets registered, so a library
// moved afterwards has to be registered again.
HRESULT DllRegisterServer()
{
    return RegisterBrannoc(ComThisModulePath());
}

HRESULT DllUnregisterServer()
{
    return UnregisterBrannoc();
}
