/*
 * Implements the shared behaviour of DirectShow filters and pins: state changes, pin connection
 * and sample delivery. A filter walks its pins through GetPinCount and GetPin, wakes them on
 * leaving the stopped state and quiets them on Stop, with OnStartStreaming and OnStopStreaming as
 * hooks around that. Output pins drive a connection: they pick a media type, let the input pin
 * accept it, then settle an allocator, whose buffers later travel through Deliver to the peer's
 * Receive. Connecting and disconnecting need a stopped filter and run under the filter's lock,
 * which the pins share.
 */
#include "directshow/base_filter.h"

#include "com/out_value.h"
#include "directshow/allocator.h"
#include "enumerators.h"

namespace {
constexpr DWORD kDefaultStateTimeoutMs = 5000;
}

// Two types are equal when these four members match; a difference in any other member goes
// unnoticed.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           a.format == b.format;
}

// ---- CBaseFilter ---------------------------------------------------------

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    return ReturnOut(clsid, m_clsid);
}

// Returns S_FALSE when a pin or the streaming hook has not finished yet; GetState then tells when
// the stop is complete.
HRESULT CBaseFilter::Stop()
{
    CSingleLock lock(&m_lock, true);
    if (m_state == State_Stopped) return S_OK;
    // Set before the pins are touched, because CBaseInputPin::Receive checks the state without the
    // lock and so turns new samples away from here on.
    m_state = State_Stopped;
    HRESULT result = S_OK;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && pin->IsConnected() && pin->Inactive() == S_FALSE) result = S_FALSE;
    }
    const HRESULT hr = OnStopStreaming();
    // Anything but S_OK from the hook outranks what the pins said. With a pin at S_FALSE and the
    // hook at S_OK the caller gets S_FALSE; with the hook at E_FAIL it gets E_FAIL, and the filter
    // counts as stopped either way.
    return hr == S_OK ? result : hr;
}

// Coming from the stopped state this starts streaming and activates the connected pins; coming
// from running it just changes the state, since the pins are already active.
HRESULT CBaseFilter::Pause()
{
    CSingleLock lock(&m_lock, true);
    if (m_state == State_Stopped) {
        HRESULT hr = OnStartStreaming();
        if (FAILED(hr)) return hr;
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            hr = pin->Active();
            if (FAILED(hr)) {
                // Undoes the start, including the pin that failed, as it may have got halfway. If
                // pin 1 of three fails, pins 0 and 1 are made inactive and pin 2 is left alone.
                // The state was not changed yet, so the filter stays stopped.
                for (int j = 0; j <= i; ++j)
                    if (GetPin(j) && GetPin(j)->IsConnected()) GetPin(j)->Inactive();
                OnStopStreaming();
                return hr;
            }
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    CSingleLock lock(&m_lock, true);
    if (m_state == State_Running) return S_OK;
    if (m_state == State_Stopped) {
        // Pause takes m_lock again on the same thread, so the lock has to be re-entrant.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    m_state = State_Running;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && pin->IsConnected()) pin->Run(start);
    }
    return S_OK;
}

bool CBaseFilter::IsTransitionPending(DWORD ms)
{
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && pin->IsTransitionPending(ms)) return true;
    }
    return false;
}

// Takes no filter lock, so a caller that waits here does not hold up Stop or Pause. The state is
// filled in even with VFW_S_STATE_INTERMEDIATE and is then the one being moved to.
HRESULT CBaseFilter::GetState(DWORD ms, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = m_state;
    return IsTransitionPending(ms) ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CSingleLock lock(&m_lock, true);
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock) return E_POINTER;
    CSingleLock lock(&m_lock, true);
    return m_pClock.CopyTo(clock);
}

// The list holds a reference to each pin, so the enumerator stays usable if the filter later drops
// one. Empty slots are left out.
HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins) return E_POINTER;
    std::vector<CComPtr<IPin>> list;
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pin = GetPin(i)) list.emplace_back(pin);
    return CreatePinEnumerator(std::move(list), pins);
}

HRESULT CBaseFilter::FindPin(const char* id, IPin** pin)
{
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == id) {
            *pin = p;
            // The caller receives its own reference and must release it.
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Either argument may be null when the caller wants just the other. A graph that is handed out
// carries a reference for the caller.
HRESULT CBaseFilter::QueryFilterInfo(std::string* name, IFilterGraph** graph)
{
    CSingleLock lock(&m_lock, true);
    if (name) *name = m_name;
    if (graph) {
        *graph = m_pGraph;
        if (m_pGraph) m_pGraph->AddRef();
    }
    return S_OK;
}

// A null graph means the filter leaves its graph; the name is then cleared, whatever was passed
// for it.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const char* name)
{
    CSingleLock lock(&m_lock, true);
    m_pGraph = graph;
    m_name = graph && name ? name : "";
    return S_OK;
}

// Returns a counted pointer, so the caller can use the sink after m_lock is released. It is null
// when the filter is in no graph or the graph does not offer the interface.
CComPtr<IMediaEventSink> CBaseFilter::GetEventSink()
{
    CSingleLock lock(&m_lock, true);
    CComPtr<IMediaEventSink> sink;
    if (m_pGraph) m_pGraph->QueryInterface(IMediaEventSink::iid, sink.AsVoidOut());
    return sink;
}

// The lock is already free when Notify is called, so the sink may call back into the filter.
// Without a sink the event is dropped and counts as delivered.
HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    CComPtr<IMediaEventSink> sink = GetEventSink();
    return sink ? sink->Notify(code, param1, param2) : S_OK;
}

// Asks the graph how long a state change may take, and falls back to 5000 ms when there is no
// graph or it has no such setting.
DWORD CBaseFilter::StateTimeout()
{
    CSingleLock lock(&m_lock, true);
    CComPtr<IGraphStateTimeout> config;
    DWORD ms = kDefaultStateTimeoutMs;
    if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(IGraphStateTimeout::iid, config.AsVoidOut())))
        config->GetStateTimeout(&ms);
    return ms;
}

// ---- CBasePin --------------------------------------------------------------

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IPin::iid) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// S_FALSE ends the list of preferred types. The base pin has none, so Connect goes straight on to
// the types of the other pin.
HRESULT CBasePin::GetMediaType(int, AM_MEDIA_TYPE*)
{
    return S_FALSE;
}

HRESULT CBasePin::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    m_mt = mt;
    return S_OK;
}

// Tries one media type and either connects both pins or leaves both unconnected, so that Connect
// can go on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE& mt)
{
    HRESULT hr = CheckMediaType(mt);
    // S_FALSE has to become an error here: it passes SUCCEEDED, and Connect would take the refused
    // type for a made connection.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // Set before the steps below so that SetMediaType and CompleteConnect overrides can already
    // see the peer.
    m_connected = receivePin;
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(this, &mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        // The peer has accepted by now and holds its side of the connection, so it must be told to
        // let go.
        if (FAILED(hr)) receivePin->Disconnect();
    }
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_mt = AM_MEDIA_TYPE{};
    }
    return hr;
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (!receivePin) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    if (m_dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Starts at the unwanted direction, so a pin that fails to answer is refused.
    PIN_DIRECTION other = PINDIR_OUTPUT;
    receivePin->QueryDirection(&other);
    if (other != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // A type with both major and format type set is tried once, and its own error goes back to the
    // caller.
    if (mt && mt->majortype != GUID_NULL && mt->formattype != GUID_NULL) return AttemptConnection(receivePin, *mt);

    // Our own preferences first, then what the other pin proposes.
    for (int i = 0;; ++i) {
        AM_MEDIA_TYPE candidate;
        if (GetMediaType(i, &candidate) != S_OK) break;
        if (SUCCEEDED(AttemptConnection(receivePin, candidate))) return S_OK;
    }
    CComPtr<IEnumMediaTypes> types;
    if (SUCCEEDED(receivePin->EnumMediaTypes(&types)) && types) {
        AM_MEDIA_TYPE candidate;
        ULONG fetched = 0;
        while (types->Next(1, &candidate, &fetched) == S_OK && fetched == 1) {
            if (SUCCEEDED(AttemptConnection(receivePin, candidate))) return S_OK;
        }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The input side of AttemptConnection. It undoes only its own half on failure; the connecting pin
// sees the error and clears the other half.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    if (m_dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION other = PINDIR_INPUT;
    connector->QueryDirection(&other);
    if (other != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    HRESULT hr = CheckMediaType(*mt);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    m_connected = connector;
    hr = SetMediaType(*mt);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_mt = AM_MEDIA_TYPE{};
    }
    return hr;
}

// Clears this end alone, so the peer needs its own Disconnect. S_FALSE means there was nothing to
// undo.
HRESULT CBasePin::Disconnect()
{
    CSingleLock lock(m_pFilter->FilterLock(), true);
    if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!m_connected) return S_FALSE;
    // Runs while m_connected is still set, so an override can reach the peer for its last steps.
    BreakConnect();
    m_connected = nullptr;
    m_mt = AM_MEDIA_TYPE{};
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    *pin = nullptr;
    if (!m_connected) return VFW_E_NOT_CONNECTED;
    return m_connected.CopyTo(pin);
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    if (!m_connected) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    *mt = m_mt;
    return S_OK;
}

HRESULT CBasePin::QueryFilter(IBaseFilter** filter)
{
    if (!filter) return E_POINTER;
    *filter = m_pFilter;
    m_pFilter->AddRef();
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    return ReturnOut(direction, m_dir);
}

// The caller owns the returned string and frees it with SysFreeString.
HRESULT CBasePin::QueryId(BSTR* id)
{
    if (!id) return E_POINTER;
    *id = SysAllocString(m_name.c_str());
    return *id ? S_OK : E_OUTOFMEMORY;
}

// Folds every refusal, errors included, into S_FALSE.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    return CheckMediaType(*mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) return E_POINTER;
    std::vector<AM_MEDIA_TYPE> list;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    for (int i = 0;; ++i) {
        AM_MEDIA_TYPE mt;
        if (GetMediaType(i, &mt) != S_OK) break;
        list.push_back(std::move(mt));
    }
    return CreateMediaTypeEnumerator(std::move(list), types);
}

// ---- CBaseInputPin ---------------------------------------------------------

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IMemInputPin::iid) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    // IUnknown is answered by CBasePin, so a caller gets the same identity pointer whichever
    // interface it started from.
    return CBasePin::QueryInterface(riid, ppv);
}

// Creates the allocator on first demand and keeps handing out that one until NotifyAllocator
// replaces it or the connection breaks.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    if (!m_pAllocator) m_pAllocator = CComPtr<IMemAllocator>(CMemAllocator::Create());
    return m_pAllocator.CopyTo(allocator);
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    if (!allocator) return E_POINTER;
    CSingleLock lock(m_pFilter->FilterLock(), true);
    m_pAllocator = allocator;
    return S_OK;
}

// The common checks, which derived pins run before they handle the sample. It avoids the filter
// lock, since Stop holds that while it may be waiting for the streaming thread.
HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    return S_OK;
}

void CBaseInputPin::BreakConnect()
{
    m_pAllocator = nullptr;
}

// ---- CBaseOutputPin --------------------------------------------------------

HRESULT CBaseOutputPin::CompleteConnect(IPin* receivePin)
{
    CComPtr<IMemInputPin> input;
    HRESULT hr = receivePin->QueryInterface(IMemInputPin::iid, input.AsVoidOut());
    if (FAILED(hr)) return VFW_E_NO_ALLOCATOR;
    CComPtr<IMemAllocator> allocator;
    // An input pin with no allocator to offer still connects, using one made here.
    if (FAILED(input->GetAllocator(&allocator)) || !allocator) allocator = CComPtr<IMemAllocator>(CMemAllocator::Create());
    ALLOCATOR_PROPERTIES request;
    // The buffers are sized before the input pin is told of the allocator, so it never hears of
    // one this pin could not set up.
    hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) return hr;
    hr = input->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) return hr;
    // Stored last, once nothing can fail any more.
    m_pAllocator = allocator;
    m_pInputPin = input;
    return S_OK;
}

void CBaseOutputPin::BreakConnect()
{
    // The input pin may hold the same allocator, so releasing our reference alone would not retire
    // its buffers.
    if (m_pAllocator) m_pAllocator->Decommit();
    m_pAllocator = nullptr;
    m_pInputPin = nullptr;
}

// Commits the buffers; an error here makes the filter's Pause fail and roll back.
HRESULT CBaseOutputPin::Active()
{
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive()
{
    if (m_pAllocator) m_pAllocator->Decommit();
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, DWORD flags)
{
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // The local reference keeps the allocator alive through GetBuffer, which may wait for a free
    // sample while the member is cleared.
    CComPtr<IMemAllocator> allocator = m_pAllocator;
    if (!allocator) return VFW_E_NOT_CONNECTED;
    return allocator->GetBuffer(sample, nullptr, nullptr, flags);
}

// The peer handles the sample on the calling thread, so a slow Receive slows the sender and its
// result comes straight back.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    CComPtr<IMemInputPin> input = m_pInputPin;
    if (!input) return VFW_E_NOT_CONNECTED;
    return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    CComPtr<IPin> peer = m_connected;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}
