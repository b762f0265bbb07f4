/*
 * Tries out a filter by placing it between a source and a render filter and connecting the three
 * in the object's own graph. CheckFilter creates the filter from its CLSID text, stops if the
 * filter refuses, and otherwise hands it to Test, which connects the input side, then the output
 * side, and takes everything out again. Late-bound callers reach the same CheckFilter through
 * GetIDsOfNames and Invoke. The graph is made once in CreateInstance and reused by each call, so a
 * filter left behind would disturb the next test.
 */
#include "filtertest/DXFilterTest.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "com/out_value.h"
#include "directshow/filter_graph.h"

namespace {

constexpr ULONG kTestSampleSize = 65535;

AM_MEDIA_TYPE TestType(WORD tag, WORD bits, const GUID& subtype)
{
    AM_MEDIA_TYPE mt = CreateAudioMediaType(tag, 2, 44100, bits, subtype);
    // The sample fields are set after CreateAudioMediaType, so these values hold whatever the
    // helper filled in.
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = kTestSampleSize;
    return mt;
}

bool AcceptsTestTypes(IPin* pin)
{
    const AM_MEDIA_TYPE a = FilterTestTypeA();
    const AM_MEDIA_TYPE b = FilterTestTypeB();
    // Compared with S_OK because a pin declines with S_FALSE, which SUCCEEDED would take for a
    // yes.
    return pin->QueryAccept(&a) == S_OK || pin->QueryAccept(&b) == S_OK;
}

// The last pin of the given direction that accepts a test type; S_OK with a
// null pin when there is none. A failing enumeration or direction query ends
// the search with its error.
HRESULT LastAcceptingPin(IBaseFilter* filter, PIN_DIRECTION wanted, CComPtr<IPin>& found)
{
    found = nullptr;
    CComPtr<IEnumPins> pins;
    if (HRESULT hr = filter->EnumPins(&pins); FAILED(hr))
        return hr;
    if (!pins)
        return E_POINTER;
    for (;;) {
        // Declared inside the loop so that each round starts with a null pointer and releases the
        // pin before it.
        CComPtr<IPin> pin;
        ULONG fetched = 0;
        const HRESULT hr = pins->Next(1, &pin, &fetched);
        if (FAILED(hr))
            return hr;
        // The normal end of the list, where Next answers S_FALSE; found then holds the last match
        // or null.
        if (hr != S_OK || fetched == 0 || !pin)
            return S_OK;
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (HRESULT dirHr = pin->QueryDirection(&direction); FAILED(dirHr))
            return dirHr;
        // The search goes on after a match, so if the first and third input pins accept, the third
        // is used.
        if (direction == wanted && AcceptsTestTypes(pin))
            found = pin;
    }
}

// Takes the first pin whatever its direction, so it suits only filters whose first pin is the one
// to connect. A filter without pins gives E_FAIL.
HRESULT FirstPin(IBaseFilter* filter, CComPtr<IPin>& pin)
{
    CComPtr<IEnumPins> pins;
    if (HRESULT hr = filter->EnumPins(&pins); FAILED(hr))
        return hr;
    if (!pins)
        return E_POINTER;
    ULONG fetched = 0;
    const HRESULT hr = pins->Next(1, &pin, &fetched);
    if (FAILED(hr))
        return hr;
    return fetched == 1 && pin ? S_OK : E_FAIL;
}

} // namespace

AM_MEDIA_TYPE FilterTestTypeA()
{
    return TestType(WAVE_FORMAT_PCM, 16, MEDIASUBTYPE_PCM);
}

AM_MEDIA_TYPE FilterTestTypeB()
{
    return TestType(WAVE_FORMAT_IEEE_FLOAT, 32, MEDIASUBTYPE_IEEE_FLOAT);
}

HRESULT CLSIDFromString(BSTR text, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    const std::string utf8 = BstrToUtf8(text);
    // 38 is 32 hex digits, 4 hyphens and 2 braces. On failure clsid stays GUID_NULL.
    if (utf8.size() != 38 || utf8.front() != '{' || utf8.back() != '}')
        return CO_E_CLASSSTRING;
    const auto parsed = ParseGuid(utf8);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT DXFilterTestRegisterClass()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    // Runs once even when several threads call together, and the outcome is kept: a failed
    // registration is answered again, not retried.
    std::call_once(once, [] {
        // The graph classes come first because CreateInstance needs CLSID_FilterGraph.
        if (HRESULT hr = FilterGraphRegisterClasses(); FAILED(hr)) {
            result = hr;
            return;
        }
        result = CoRegisterClassFactory(CLSID_DXFilterTest,
                                        CComFunctionClassFactory::Create(&CDXFilterTest::CreateInstance));
    });
    return result;
}

HRESULT CDXFilterTest::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CComPtr<IGraphBuilder> graph;
    if (HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::iid,
                                      graph.AsVoidOut());
        FAILED(hr))
        return hr;
    if (!graph)
        return E_UNEXPECTED;
    return Create(std::move(graph))->QueryInterface(riid, ppv);
}

HRESULT CDXFilterTest::CheckFilter(BSTR bstrCLSID)
{
    CLSID clsid{};
    if (HRESULT hr = CLSIDFromString(bstrCLSID, &clsid); FAILED(hr))
        return hr;
    CComPtr<IBaseFilter> filter;
    // CLSCTX_ALL also admits filters that live in a server process, unlike the engine's own
    // filters, which are created in-process.
    if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IBaseFilter::iid, filter.AsVoidOut()); FAILED(hr))
        return hr;
    if (!filter)
        return E_UNEXPECTED;
    {
        CComPtr<IUnknown> refusal;
        // Asked before any pin is touched, so a refusing filter is never put in the graph.
        if (SUCCEEDED(filter->QueryInterface(IID_IFilterTestRefusal, refusal.AsVoidOut())) && refusal)
            return S_FALSE;
    }
    return Test(filter);
}

HRESULT CDXFilterTest::Test(IBaseFilter* filter)
{
    CComPtr<IPin> input;
    // Looked for before the source and render filters are created, so a filter without a suitable
    // input ends here with the graph untouched.
    if (HRESULT hr = LastAcceptingPin(filter, PINDIR_INPUT, input); FAILED(hr))
        return hr;
    if (!input)
        return E_FAIL;

    CComPtr<IBaseFilter> source;
    if (HRESULT hr = CoCreateInstance(CLSID_FilterTestSource, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::iid,
                                      source.AsVoidOut());
        FAILED(hr))
        return hr;
    CComPtr<IBaseFilter> render;
    if (HRESULT hr = CoCreateInstance(CLSID_FilterTestRender, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::iid,
                                      render.AsVoidOut());
        FAILED(hr))
        return hr;
    if (!source || !render)
        return E_UNEXPECTED;

    // From here on every filter added leaves the graph again, whatever the
    // outcome, so that the graph is empty between calls; the first error wins.
    std::vector<IBaseFilter*> added;
    // A lambda, so that each failing step can simply return and the removal below still runs.
    auto run = [&]() -> HRESULT {
        for (IBaseFilter* f : {source.Get(), filter, render.Get()}) {
            if (HRESULT hr = m_pGraph->AddFilter(f, nullptr); FAILED(hr))
                return hr;
            // Recorded only after AddFilter succeeded: if the second add fails, just the source is
            // removed. The plain pointers are enough because the filters are held outside the
            // lambda until Test returns.
            added.push_back(f);
        }
        CComPtr<IPin> sourcePin;
        if (HRESULT hr = FirstPin(source, sourcePin); FAILED(hr))
            return hr;
        // ConnectDirect puts no other filter in between, so the outcome depends on these two pins.
        // The null media type leaves them to agree on the format themselves.
        if (HRESULT hr = m_pGraph->ConnectDirect(sourcePin, input, nullptr); FAILED(hr))
            return hr;
        CComPtr<IPin> output;
        // Looked for only after the input is connected, since many DirectShow filters offer output
        // pins or types only once they know their input.
        if (HRESULT hr = LastAcceptingPin(filter, PINDIR_OUTPUT, output); FAILED(hr))
            return hr;
        if (!output)
            return E_FAIL;
        CComPtr<IPin> renderPin;
        if (HRESULT hr = FirstPin(render, renderPin); FAILED(hr))
            return hr;
        return m_pGraph->ConnectDirect(output, renderPin, nullptr);
    };
    HRESULT result = run();
    for (IBaseFilter* f : added) {
        const HRESULT hr = m_pGraph->RemoveFilter(f);
        // A removal error counts only when the test itself went well, so it cannot hide the step
        // that failed first.
        if (SUCCEEDED(result) && FAILED(hr))
            result = hr;
    }
    // Other success codes from connecting become S_OK, so S_FALSE from CheckFilter means a refusal
    // and nothing else.
    return FAILED(result) ? result : S_OK;
}

HRESULT CDXFilterTest::GetTypeInfoCount(UINT* count)
{
    // Reports no type information, in line with GetTypeInfo answering E_NOTIMPL.
    return ReturnOut(count, 0);
}

HRESULT CDXFilterTest::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CDXFilterTest::GetIDsOfNames(REFIID, const WCHAR* const* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        const std::u16string_view name = names[i] ? std::u16string_view(names[i]) : std::u16string_view();
        // Names compare without regard to case, as late-bound callers expect.
        std::string ascii;
        // Characters outside ASCII become '?', so they can never match the method's name.
        for (char16_t c : name)
            ascii += (c < 0x80) ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c) : '?';
        // Only the first name is the method; those after it name parameters, and none are known
        // here. "CheckFilter" followed by one more name gives 1 and DISPID_UNKNOWN, with
        // DISP_E_UNKNOWNNAME as the answer.
        if (i == 0 && ascii == "checkfilter") {
            ids[i] = DISPID_CheckFilter;
        } else {
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

HRESULT CDXFilterTest::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT* argErr)
{
    if (id != DISPID_CheckFilter)
        return DISP_E_MEMBERNOTFOUND;
    // Tests the bit and not the whole value, since callers may combine DISPATCH_METHOD with
    // DISPATCH_PROPERTYGET.
    if ((flags & DISPATCH_METHOD) == 0)
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_POINTER;
    if (params->cNamedArgs != 0)
        return DISP_E_PARAMNOTFOUND;
    if (params->cArgs != 1 || !params->rgvarg)
        return DISP_E_BADPARAMCOUNT;
    // The text must arrive as a plain VT_BSTR; other types are not converted. The index reported
    // is 0, the only argument there is.
    if (params->rgvarg[0].vt != VT_BSTR) {
        if (argErr)
            *argErr = 0;
        return DISP_E_TYPEMISMATCH;
    }
    // CheckFilter produces no value, so the result is left empty and the outcome, S_FALSE
    // included, travels as the HRESULT.
    if (result)
        VariantInit(result);
    return CheckFilter(params->rgvarg[0].bstrVal);
}
