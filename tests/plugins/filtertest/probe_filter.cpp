/*
 * Provides small filters with fixed behaviour for testing the filter check: some connect, some
 * refuse, one hangs and one kills its process. A ProbeKind chosen at creation is handed to the
 * filter and both its pins, and steers the accepted types, the pin count and the extra interface.
 * The kProbes table ties class ids to creators; RegisterProbeFilters registers its leading entries
 * in the process, while ProbeFilterGetClassObject serves the whole table.
 */
#include "probe_filter.h"

#include <signal.h>

#include <mutex>

#include "com/class_factory.h"
#include "directshow/base_filter.h"
#include "filtertest/DXFilterTest.h"
#include "win32/sync.h"

namespace {

// Decides from the wave format and subtype together. A missing format or zero channels is refused
// for every kind. The PCM kinds also take an unset subtype, while the float kind insists on a
// matching one, so a caller that leaves it out is refused.
bool Accepts(ProbeKind kind, const AM_MEDIA_TYPE& mt)
{
    const std::optional<WAVEFORMATEX> wf = GetWaveFormat(mt);
    if (!wf || wf->nChannels == 0)
        return false;
    switch (kind) {
    case ProbeKind::Pcm16Only:
    case ProbeKind::Refusing:
    case ProbeKind::InputOnly:
    case ProbeKind::Hanging:
    case ProbeKind::Crashing:
        return wf->wFormatTag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 16 &&
               (mt.subtype == MEDIASUBTYPE_PCM || mt.subtype == GUID_NULL);
    case ProbeKind::FloatSubtypeOnly:
        return wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wf->wBitsPerSample == 32 &&
               mt.subtype == MEDIASUBTYPE_IEEE_FLOAT;
    case ProbeKind::Nothing: return false;
    }
    return false;
}

// The type offered has to pass Accepts for the same kind, or a pin would refuse its own proposal.
AM_MEDIA_TYPE Proposal(ProbeKind kind)
{
    return kind == ProbeKind::FloatSubtypeOnly ? FilterTestTypeB() : FilterTestTypeA();
}

class CProbeFilter;

// A pin of the probe: takes the types of its kind and proposes one of them.
template <class PinBase>
class CProbePin : public PinBase {
public:
    CProbePin(CBaseFilter* filter, const char* name, ProbeKind kind) : PinBase(filter, name), m_kind(kind) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override
    {
        return Accepts(m_kind, mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override
    {
        // There is a single proposal, at position 0; S_FALSE ends the listing.
        if (position != 0 || m_kind == ProbeKind::Nothing)
            return S_FALSE;
        *mt = Proposal(m_kind);
        return S_OK;
    }

protected:
    ProbeKind m_kind;
};

class CProbeInput final : public CProbePin<CBaseInputPin> {
public:
    CProbeInput(CBaseFilter* filter, ProbeKind kind) : CProbePin(filter, "In", kind) {}
    // The hang sits in the connection and not in creation, so the filter can be created and its
    // pins listed before the caller gets stuck.
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override
    {
        if (m_kind == ProbeKind::Hanging) {
            CEvent never;
            never.Wait(INFINITE); // the server's caller must not wait for this
        }
        return CBaseInputPin::ReceiveConnection(connector, mt);
    }
};

class CProbeOutput final : public CProbePin<CBaseOutputPin> {
public:
    CProbeOutput(CBaseFilter* filter, ProbeKind kind) : CProbePin(filter, "Out", kind) {}
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // Replaces whatever was requested. One buffer of 65536 bytes holds a sample of the test
        // types, whose size is 65535.
        request->cBuffers = 1;
        request->cbBuffer = 65536;
        ALLOCATOR_PROPERTIES actual;
        return allocator->SetProperties(request, &actual);
    }
};

class CProbeFilter final : public CComObject<CProbeFilter, CBaseFilter> {
public:
    CProbeFilter(ProbeKind kind, const CLSID& clsid)
        : CComObject(), m_kind(kind), m_input(this, kind), m_output(this, kind)
    {
        m_clsid = clsid;
    }
    // Must agree with GetPin: the output pin is always constructed, but for InputOnly both methods
    // hide it.
    int GetPinCount() override { return m_kind == ProbeKind::InputOnly ? 1 : 2; }
    CBasePin* GetPin(int n) override
    {
        if (n == 0)
            return &m_input;
        if (n == 1 && m_kind != ProbeKind::InputOnly)
            return &m_output;
        return nullptr;
    }
    HRESULT QueryExtraInterface(REFIID riid, void** ppv)
    {
        *ppv = nullptr;
        // Only the refusing kind answers this interface. Its types and pins match Pcm16Only, so
        // this answer is what sets the two apart.
        if (m_kind == ProbeKind::Refusing && riid == IID_IFilterTestRefusal) {
            *ppv = static_cast<IUnknown*>(static_cast<CBaseFilter*>(this));
            // The pointer handed out carries a reference that the caller releases.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    ProbeKind m_kind;
    CProbeInput m_input;
    CProbeOutput m_output;
};

// The creator signature has no room for a kind or class id, so both are template arguments and
// each table row gets a function of its own.
template <ProbeKind Kind, const CLSID& Clsid>
HRESULT CreateProbe(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Ends the process before any object exists, so the caller gets no result at all.
    if constexpr (Kind == ProbeKind::Crashing)
        ::raise(SIGKILL); // as abrupt as a crash, without a core file or a report
    return CProbeFilter::Create(Kind, Clsid)->QueryInterface(riid, ppv);
}

struct ProbeClass {
    const CLSID& clsid;
    CComFunctionClassFactory::Creator creator;
};

// Order matters: RegisterProbeFilters takes the first five rows by index, so Crashing and Hanging
// have to stay behind them.
constexpr ProbeClass kProbes[] = {
    {CLSID_ProbePcm16, &CreateProbe<ProbeKind::Pcm16Only, CLSID_ProbePcm16>},
    {CLSID_ProbeFloat, &CreateProbe<ProbeKind::FloatSubtypeOnly, CLSID_ProbeFloat>},
    {CLSID_ProbeNothing, &CreateProbe<ProbeKind::Nothing, CLSID_ProbeNothing>},
    {CLSID_ProbeRefusing, &CreateProbe<ProbeKind::Refusing, CLSID_ProbeRefusing>},
    {CLSID_ProbeInputOnly, &CreateProbe<ProbeKind::InputOnly, CLSID_ProbeInputOnly>},
    {CLSID_ProbeCrashing, &CreateProbe<ProbeKind::Crashing, CLSID_ProbeCrashing>},
    {CLSID_ProbeHanging, &CreateProbe<ProbeKind::Hanging, CLSID_ProbeHanging>},
};

} // namespace

void RegisterProbeFilters()
{
    // Repeated calls, such as one per test, register the classes once.
    static std::once_flag once;
    std::call_once(once, [] {
        // Stops short of the last two rows, which would kill or block the process that creates or
        // connects them.
        for (std::size_t i = 0; i < 5; ++i)
            CoRegisterClassFactory(kProbes[i].clsid, CComFunctionClassFactory::Create(kProbes[i].creator));
    });
}

// Searches the full table, crashing and hanging probes included. The out pointer is cleared first,
// so an unknown class leaves it null.
HRESULT ProbeFilterGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const auto& p : kProbes)
        if (p.clsid == clsid)
            return CComFunctionClassFactory::Create(p.creator)->QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}
