#pragma once
// CDXFilterTest: tells whether a graph filter, named by its CLSID, is usable
// for 16-bit or float stereo audio, by connecting it between the engine's
// source and render filters in a graph of its own. It lives in Quorrel's
// process so that a filter that crashes or hangs while it is tried harms
// only that process.
#include <string>

#include "com/dispatch.h"
#include "directshow/interfaces.h"
#include "directshow/media_type.h"
#include "win32/bstr.h"

inline constexpr CLSID CLSID_DXFilterTest = MakeGuid("{BBE4FD41-DA27-4667-9BF1-4442CAD7E784}");
// Quorrel's type library, which is also its AppID.
inline constexpr GUID LIBID_Quorrel = MakeGuid("{7A347ADE-E80D-4356-8057-3C0BE68D421F}");
inline constexpr GUID APPID_Quorrel = LIBID_Quorrel;
// A filter that answers this interface asks not to be tested.
inline constexpr IID IID_IFilterTestRefusal = MakeGuid("{5BBDF239-3046-4DAA-8ADD-3B9373545B74}");
// The engine's source and render filters, created through the settings store.
inline constexpr CLSID CLSID_FilterTestSource = MakeGuid("{E48584B0-01E2-47DB-AACE-881F7F5A3DED}");
inline constexpr CLSID CLSID_FilterTestRender = MakeGuid("{E6E93C16-1D1E-49C2-804C-67A7F86A7215}");

inline constexpr DISPID DISPID_CheckFilter = 1;

struct IDXFilterTest : IDispatch {
    static constexpr IID iid = MakeGuid("{4F6D195C-D90C-4906-BD19-5472236D626A}");
    using Bases = std::tuple<IDispatch>;
    // bstrCLSID: "{...}" of the filter. S_OK: the filter connected on both
    // sides; S_FALSE: it refuses to be tested; otherwise the HRESULT of the
    // step that failed (E_FAIL: no input or output pin takes the test types).
    virtual HRESULT CheckFilter(BSTR bstrCLSID) = 0;

protected:
    ~IDXFilterTest() = default;
};
inline constexpr IID IID_IDXFilterTest = IDXFilterTest::iid;

// The two test types: audio, stereo, 44100 Hz, fixed-size samples of 65535
// bytes, an 18-byte wave-format record. A is 16-bit PCM with the PCM subtype;
// B is 32-bit float with the float subtype (a float-only filter that checks
// the subtype must see the float one).
AM_MEDIA_TYPE FilterTestTypeA();
AM_MEDIA_TYPE FilterTestTypeB();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a CLSID; CO_E_CLASSSTRING for
// anything else (braces required, null or empty text included).
HRESULT CLSIDFromString(BSTR text, CLSID* clsid);

// Makes CLSID_DXFilterTest creatable in this process (the program's class
// object, and tests). Later calls do nothing. S_OK or the registration error.
HRESULT DXFilterTestRegisterClass();

// Lets IDXFilterTest cross to Quorrel's process: a client calls this before
// it creates the class as a local server (a client that only knows
// IDispatch needs nothing). S_OK, or S_FALSE when already done.
HRESULT DXFilterTestRegisterMarshaler();

class CDXFilterTest final : public CComObject<CDXFilterTest, IDXFilterTest> {
public:
    // A new object with its graph; the graph's creation error otherwise.
    // Not aggregatable (CLASS_E_NOAGGREGATION).
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    // Runs on the caller's thread; the graph is empty before and after.
    HRESULT CheckFilter(BSTR bstrCLSID) override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    // The object's graph, for diagnostics (empty between calls).
    IGraphBuilder* Graph() const { return m_pGraph; }

private:
    friend class CComObject<CDXFilterTest, IDXFilterTest>;
    explicit CDXFilterTest(CComPtr<IGraphBuilder> graph) : m_pGraph(std::move(graph)) {}

    HRESULT Test(IBaseFilter* filter);

    CComPtr<IGraphBuilder> m_pGraph;
};
