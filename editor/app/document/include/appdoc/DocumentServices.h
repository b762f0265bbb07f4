#pragma once
// What an audio document takes from its surroundings, each replaceable so the
// shell can wire in its own objects and tests can run without a display:
// - the factory of engine objects (CoCreateInstance by default);
// - the playback device documents play through (none by default; the
//   application installs a provider once its device exists);
// - the import filter for a path (FindImportFilter by default);
// - the runner of a modal task (the "Please Wait" progress dialog by default).
// Every setter answers the previous value; an empty function restores the default.
#include <functional>
#include <string>

#include "appcore/AudioTask.h"
#include "com/unknown.h"
#include "enginefilters/filter_interfaces.h"
#include "win32/types.h"

using EngineObjectFactory = std::function<HRESULT(REFCLSID clsid, REFIID iid, void** object)>;
EngineObjectFactory SetDocumentObjectFactory(EngineObjectFactory factory);
// Creates an engine object through the installed factory.
HRESULT CreateDocumentObject(REFCLSID clsid, REFIID iid, void** object);
template <class T>
HRESULT CreateDocumentObject(REFCLSID clsid, CComPtr<T>& out)
{
    return CreateDocumentObject(clsid, T::iid, out.AsVoidOut());
}
// The message shown when an engine object cannot be created ("Unable to
// create instance of a required COM class. Please reinstall §APPNAME§.").
inline constexpr UINT IDS_REINSTALL = 353;

using OutputDeviceProvider = std::function<CComPtr<IUnknown>()>;
OutputDeviceProvider SetDocumentOutputDeviceProvider(OutputDeviceProvider provider);
// The playback device new documents are given; null when there is none.
CComPtr<IUnknown> GetDocumentOutputDevice();

using ImportFilterFinder = std::function<CComPtr<IImportFilter>(const std::string& path)>;
ImportFilterFinder SetDocumentImportFilterFinder(ImportFilterFinder finder);
CComPtr<IImportFilter> FindDocumentImportFilter(const std::string& path);

// Runs a task that has not been started until it stops, showing progress and
// offering Cancel; answers IDOK when the task ended by itself and IDCANCEL
// when the user cancelled. A runner only has to ask a cancelled task to
// abort: RunModalTask waits for it to stop.
using ModalTaskRunner = std::function<INT_PTR(IAudioTask& task)>;
ModalTaskRunner SetModalTaskRunner(ModalTaskRunner runner);
// Runs the task through the installed runner and returns only once the task
// no longer runs, so the caller may release whatever the task uses.
INT_PTR RunModalTask(IAudioTask& task);

// Blocks until task.IsRunning() answers false (after an abort request, say).
void WaitForTaskToStop(const IAudioTask& task);
