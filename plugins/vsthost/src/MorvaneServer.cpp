// The four exports of libmorvane.so.
#include "com/class_factory.h"
#include "com/server.h"
#include "vsthost/MorvaneRegistration.h"
#include "vsthost/VSTPages.h"
#include "vsthost/VSTTransform.h"

// Gives the loader its way into this library: class objects for the transform and its two property
// pages, the unload test, and registration under the library's own path. An unknown class leaves
// *ppv null and gets CLASS_E_CLASSNOTAVAILABLE.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid == CLSID_VSTTransform) return ComClassObject<CVSTTransform>(riid, ppv);
    if (clsid == CLSID_VSTEditorProp) return ComClassObject<CVSTEditorProp>(riid, ppv);
    if (clsid == CLSID_VSTParamProp) return ComClassObject<CVSTParamProp>(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

HRESULT DllRegisterServer()
{
    return RegisterMorvane(ComThisModulePath());
}

HRESULT DllUnregisterServer()
{
    return UnregisterMorvane(ComThisModulePath());
}
