/*
 * One static table ties each filter's class id to its names, creator function and pins, and the
 * functions below all walk it. BrannocGetClassObject wraps the matching creator in a class factory
 * for a caller, while BrannocRegisterClasses registers such factories with the COM runtime.
 * RegisterBrannoc and UnregisterBrannoc add and remove the server and filter category entries. A
 * new row in the table therefore reaches all four.
 */
#include "graphfilters/BrannocModule.h"

#include <vector>

#include "com/class_factory.h"
#include "com/server.h"
#include "directshow/filter_registration.h"
#include "graphfilters/FileRenderFilter.h"
#include "graphfilters/KestruneRenderFilter.h"
#include "graphfilters/KestruneSourceFilter.h"
#include "graphfilters/QueuedRenderFilter.h"
#include "graphfilters/QueuedSourceFilter.h"
#include "graphfilters/TransformWrapper.h"

namespace {

// Gives each filter type a plain function of one common signature, which is what lets the table
// store creators for unrelated classes side by side.
template <class T>
HRESULT CreateFilter(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return T::Create()->QueryInterface(riid, ppv);
}

struct FilterTemplate {
    CLSID clsid;
    const char* factoryName;
    const char* filterName;
    CComFunctionClassFactory::Creator create;
    // May be empty: the transform wrapper's row registers no pins.
    std::vector<RegFilterPin> pins;
};

const std::vector<FilterTemplate>& Templates()
{
    // Built on the first call; the language guarantees that threads arriving together wait for one
    // finished table.
    static const std::vector<FilterTemplate> table = {
        {CLSID_KestruneSourceFilter, "Kestrune Source Filter", "Kestrune Source Filter",
         &CreateFilter<CKestruneSourceFilter>, {{"Output", PINDIR_OUTPUT, false}}},
        {CLSID_KestruneRenderFilter, "Kestrune Render Filter", "Kestrune Render Filter",
         &CreateFilter<CKestruneRenderFilter>, {{"Input", PINDIR_INPUT, true}}},
        {CLSID_TransformWrapper, "AudioTransform Wrapper Filter", "AudioTransform Wrapper Filter",
         &CreateFilter<CTransformWrapper>, {}},
        {CLSID_FileRenderFilter, "File Render Filter", "File Render Filter", &CreateFilter<CFileRenderFilter>,
         {{"Input", PINDIR_INPUT, true}}},
        {CLSID_QueuedSourceFilter, "Kestrune Queued Source Filter", "Kestrune Queued Source",
         &CreateFilter<CQueuedSourceFilter>, {{"Output", PINDIR_OUTPUT, false}}},
        {CLSID_QueuedRenderFilter, "Kestrune Queued Render Filter", "Kestrune Queued Renderer",
         &CreateFilter<CQueuedRenderFilter>, {{"Input", PINDIR_INPUT, true}}},
    };
    return table;
}

constexpr DWORD kMerit = 0x200000;

} // namespace

HRESULT BrannocGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const FilterTemplate& t : Templates()) {
        if (t.clsid == clsid) return CComFunctionClassFactory::Create(t.create)->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT BrannocRegisterClasses()
{
    // The lambda runs once, so later calls return the first outcome, even if it was a failure.
    static const HRESULT result = [] {
        for (const FilterTemplate& t : Templates()) {
            CComPtr<IClassFactory> factory = CComFunctionClassFactory::Create(t.create);
            const HRESULT hr = CoRegisterClassFactory(t.clsid, factory);
            // A class that is already registered counts as done; any other failure ends the loop
            // and leaves the factories registered so far in place.
            if (FAILED(hr) && hr != CO_E_OBJISREG) return hr;
        }
        return S_OK;
    }();
    return result;
}

HRESULT RegisterBrannoc(const std::string& serverPath)
{
    for (const FilterTemplate& t : Templates()) {
        HRESULT hr = ComRegisterServerClass(t.clsid, t.factoryName, serverPath, "Both");
        if (SUCCEEDED(hr)) hr = RegisterGraphFilter(CLSID_GraphFilterCategory, t.clsid, t.filterName, kMerit, t.pins);
        if (FAILED(hr)) {
            // This walks the whole table, so a failure at the third filter also takes out the
            // first two.
            UnregisterBrannoc(); // no half-written registration stays behind
            return hr;
        }
    }
    return S_OK;
}

HRESULT UnregisterBrannoc()
{
    // A failure does not stop the loop: the remaining filters are still removed and the first
    // error is the one reported.
    HRESULT result = S_OK;
    for (const FilterTemplate& t : Templates()) {
        HRESULT hr = UnregisterGraphFilter(CLSID_GraphFilterCategory, t.clsid);
        if (SUCCEEDED(hr)) hr = ComUnregisterServerClass(t.clsid);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}
