// Quorrel running as a local server.
#include <chrono>
#include <thread>

#include "com/class_factory.h"
#include "com/local_server.h"
#include "directshow/filter_graph.h"
#include "filtertest/DXFilterTest.h"
#include "filtertest/QuorrelModule.h"
#include "win32/sync.h"

HRESULT CQuorrelModule::RunServer(DWORD lingerMs)
{
    const HRESULT init = CoInitialize(nullptr);
    HRESULT hr = FilterGraphRegisterClasses();
    if (SUCCEEDED(hr))
        hr = DXFilterTestRegisterMarshaler();
    DWORD cookie = 0;
    if (SUCCEEDED(hr))
        hr = CoRegisterClassObject(CLSID_DXFilterTest,
                                   CComFunctionClassFactory::Create(&CDXFilterTest::CreateInstance).Get(),
                                   CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) {
        if (SUCCEEDED(init))
            CoUninitialize();
        return hr;
    }

    // The shutdown monitor: set when the last object or lock is released.
    CEvent shutdown(false, false);
    CoSetServerProcessReleasedHandler([&shutdown] { shutdown.Set(); });
    std::thread monitor([&shutdown] {
        shutdown.Wait(INFINITE);
        CoPostServerQuit();
    });

    const HRESULT loop = CoRunServerMessageLoop();

    CoSetServerProcessReleasedHandler({});
    shutdown.Set(); // the monitor has ended the loop, or ends now
    monitor.join();
    CoRevokeClassObject(cookie);
    // New clients already start a fresh server; this one only stays a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    if (SUCCEEDED(init))
        CoUninitialize();
    return loop;
}
