#include "appdoc/DocumentServices.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "appdoc/ProgressDlg.h"
#include "appservices/filter_registry.h"
#include "com/com.h"

namespace {

// Set while the program starts; read on the user-interface thread only, but
// a mutex keeps a late setter in a test from racing a reader.
std::mutex g_lock;
EngineObjectFactory g_factory;
OutputDeviceProvider g_device;
ImportFilterFinder g_finder;
ModalTaskRunner g_runner;

template <class F>
F Swap(F& slot, F value)
{
    std::lock_guard lock(g_lock);
    return std::exchange(slot, std::move(value));
}

template <class F>
F Get(const F& slot)
{
    std::lock_guard lock(g_lock);
    return slot;
}

} // namespace

EngineObjectFactory SetDocumentObjectFactory(EngineObjectFactory factory) { return Swap(g_factory, std::move(factory)); }

HRESULT CreateDocumentObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (auto factory = Get(g_factory))
        return factory(clsid, iid, object);
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object);
}

OutputDeviceProvider SetDocumentOutputDeviceProvider(OutputDeviceProvider provider)
{
    return Swap(g_device, std::move(provider));
}

CComPtr<IUnknown> GetDocumentOutputDevice()
{
    if (auto provider = Get(g_device))
        return provider();
    return nullptr;
}

ImportFilterFinder SetDocumentImportFilterFinder(ImportFilterFinder finder) { return Swap(g_finder, std::move(finder)); }

CComPtr<IImportFilter> FindDocumentImportFilter(const std::string& path)
{
    if (auto finder = Get(g_finder))
        return finder(path);
    return FindImportFilter(path);
}

ModalTaskRunner SetModalTaskRunner(ModalTaskRunner runner) { return Swap(g_runner, std::move(runner)); }

INT_PTR RunModalTask(IAudioTask& task)
{
    INT_PTR result;
    if (auto runner = Get(g_runner)) {
        result = runner(task);
    } else {
        CProgressDlg dlg(&task);
        result = dlg.DoModal();
        if (result != IDOK && result != IDCANCEL) {
            // No dialog could be shown: the task never started.
            result = IDCANCEL;
        }
    }
    if (result != IDOK)
        task.Abort();
    WaitForTaskToStop(task);
    return result;
}

void WaitForTaskToStop(const IAudioTask& task)
{
    // Engine jobs and worker tasks stop within one block of audio after an
    // abort request; polling keeps this independent of how a task runs.
    while (task.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
