// The probe filters as an in-process server library, so that the quorrel
// program can load them by CLSID from the settings store.
#include "com/server.h"
#include "probe_filter.h"

SV_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return ProbeFilterGetClassObject(clsid, riid, ppv);
}

SV_COM_EXPORT HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

SV_COM_EXPORT HRESULT DllRegisterServer()
{
    return E_NOTIMPL; // the tests write the keys they need
}

SV_COM_EXPORT HRESULT DllUnregisterServer()
{
    return E_NOTIMPL;
}
