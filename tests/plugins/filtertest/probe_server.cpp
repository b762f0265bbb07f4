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

namespace {
constexpr CLSID kProbes[] = {CLSID_ProbePcm16,    CLSID_ProbeFloat,     CLSID_ProbeNothing, CLSID_ProbeRefusing,
                             CLSID_ProbeInputOnly, CLSID_ProbeCrashing, CLSID_ProbeHanging};
}

// Lets svregsvr put the probes in a store by hand (trying quorrel from the
// command line).
SV_COM_EXPORT HRESULT DllRegisterServer()
{
    const std::string path = ComThisModulePath();
    for (const CLSID& c : kProbes)
        if (HRESULT hr = ComRegisterServerClass(c, "probe filter", path, "Both"); FAILED(hr))
            return hr;
    return S_OK;
}

SV_COM_EXPORT HRESULT DllUnregisterServer()
{
    for (const CLSID& c : kProbes) ComUnregisterServerClass(c);
    return S_OK;
}
