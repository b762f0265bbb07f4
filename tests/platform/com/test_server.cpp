// An in-process server with one class, built like the suite's servers.
#include "com/class_factory.h"
#include "com/server.h"
#include "test_server_iface.h"

namespace {

class CTestCalc final : public CComObject<CTestCalc, ITestCalc> {
public:
    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    HRESULT CreateByClsid(REFCLSID clsid, IUnknown** object) override
    {
        // Runs the creation from inside this library, so a test can check that a server may itself
        // create objects. Only in-process servers are considered.
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, reinterpret_cast<void**>(object));
    }
};

// Shared by registration and removal, so that both work on the same names.
ComClassInfo CalcInfo()
{
    ComClassInfo info;
    info.clsid = CLSID_TestCalc;
    info.friendlyName = "CTestCalc Object";
    info.progId = kTestCalcProgId;
    info.versionIndependentProgId = kTestCalcIndependentProgId;
    info.appId = APPID_TestServer;
    return info;
}

} // namespace

// The result is cleared before the class is compared, so a caller asking for an unknown class gets
// a null pointer along with the error.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid == CLSID_TestCalc)
        return ComClassObject<CTestCalc>(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

// The application id is written first because the class entry refers to it; if that fails, no
// class is registered.
HRESULT DllRegisterServer()
{
    std::string path = ComThisModulePath();
    if (path.empty()) return E_UNEXPECTED;
    if (HRESULT hr = ComRegisterAppId(APPID_TestServer, "SvTest", "libsv_test_comserver.so"); FAILED(hr))
        return hr;
    return ComRegisterClass(CalcInfo(), path);
}

// Goes in the reverse order of registration: should removing the class fail, the application id it
// names is still there.
HRESULT DllUnregisterServer()
{
    if (HRESULT hr = ComUnregisterClass(CalcInfo()); FAILED(hr))
        return hr;
    return ComUnregisterAppId(APPID_TestServer, "libsv_test_comserver.so");
}
