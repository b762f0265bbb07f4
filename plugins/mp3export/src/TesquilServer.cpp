// The four exports of libtesquil.so.
#include "com/class_factory.h"
#include "com/server.h"
#include "mp3export/LameExport.h"
#include "mp3export/LameSettings.h"
#include "mp3export/TesquilRegistration.h"

namespace {

// The filters of this module show their settings in the module's own dialog.
[[maybe_unused]] const bool g_settingsInstalled = (SetLameSettingsRunner(&RunLameSettingsDialog), true);

} // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_LameExport) return CLASS_E_CLASSNOTAVAILABLE;
    return ComClassObject<CLameExport>(riid, ppv);
}

HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

HRESULT DllRegisterServer()
{
    return RegisterTesquil(ComThisModulePath());
}

HRESULT DllUnregisterServer()
{
    return UnregisterTesquil(ComThisModulePath());
}
