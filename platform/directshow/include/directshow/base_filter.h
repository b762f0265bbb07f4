#pragma once
// Base classes of filters and pins.
//
// A filter class derives from CBaseFilter (or one of the kinds built on it)
// and becomes a COM object through CComObject, listing its base as the
// interface: CComObject<CGain, CTransInPlaceFilter, ISomething>. Pins are
// parts of their filter: they share its reference count and its lock.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "directshow/interfaces.h"
#include "win32/sync.h"

class CBasePin;

class CBaseFilter : public IBaseFilter {
public:
    // IPersist
    HRESULT GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD ms, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char* id, IPin** pin) override;
    HRESULT QueryFilterInfo(std::string* name, IFilterGraph** graph) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    FILTER_STATE State() const { return m_state.load(); }
    CCriticalSection* FilterLock() { return &m_lock; }
    // Reports an event to the graph (nothing outside a graph).
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    // The graph's event sink with a reference, for streaming threads that
    // must outlive a hurried stop; null outside a graph.
    CComPtr<IMediaEventSink> GetEventSink();
    // How long a stop may wait for streaming to end (the graph's setting).
    DWORD StateTimeout();

protected:
    explicit CBaseFilter(const CLSID& clsid = GUID_NULL) : m_clsid(clsid) {}
    virtual ~CBaseFilter() = default;

    // Hooks around state changes, called with the filter lock held.
    virtual HRESULT OnStartStreaming() { return S_OK; } // stopped -> paused
    virtual HRESULT OnStopStreaming() { return S_OK; }  // -> stopped, after the pins
    // True while a stop that timed out has not completed yet.
    virtual bool IsTransitionPending(DWORD ms);

    CCriticalSection m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    IFilterGraph* m_pGraph = nullptr; // not referenced: the graph holds the filter
    std::string m_name;
    CLSID m_clsid;
    CComPtr<IReferenceClock> m_pClock;
};

class CBasePin : public IPin {
public:
    CBasePin(CBaseFilter* filter, const char* name, PIN_DIRECTION direction)
        : m_pFilter(filter), m_name(name), m_dir(direction) {}
    virtual ~CBasePin() = default;
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_pFilter->AddRef(); }
    ULONG Release() override { return m_pFilter->Release(); }

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryFilter(IBaseFilter** filter) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(BSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT EndOfStream() override { return S_OK; }

    // S_OK when the pin takes mt; any other answer refuses it.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
    // The pin's preferred types: S_OK with *mt for position 0.., S_FALSE past
    // the last.
    virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt);
    // Records the connection type; may refuse it.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& mt);
    virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
    virtual void BreakConnect() {}
    // stopped -> paused, -> stopped, paused -> running.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }
    virtual bool IsTransitionPending(DWORD) { return false; }

    bool IsConnected() const { return m_connected != nullptr; }
    IPin* GetConnected() const { return m_connected; }
    const AM_MEDIA_TYPE& CurrentMediaType() const { return m_mt; }
    const std::string& Name() const { return m_name; }
    PIN_DIRECTION Direction() const { return m_dir; }
    CBaseFilter* Filter() const { return m_pFilter; }

protected:
    HRESULT AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE& mt);

    CBaseFilter* m_pFilter;
    std::string m_name;
    PIN_DIRECTION m_dir;
    CComPtr<IPin> m_connected;
    AM_MEDIA_TYPE m_mt;
};

// An input pin that takes samples through IMemInputPin.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* filter, const char* name) : CBasePin(filter, name, PINDIR_INPUT) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_pFilter->AddRef(); }
    ULONG Release() override { return m_pFilter->Release(); }

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // Checks the state: VFW_E_WRONG_STATE while stopped. Filters override
    // it and call the base first.
    HRESULT Receive(IMediaSample* sample) override;
    void BreakConnect() override;

    IMemAllocator* NotifiedAllocator() const { return m_pAllocator; }

protected:
    CComPtr<IMemAllocator> m_pAllocator;
};

// An output pin that delivers samples from an allocator agreed with the
// input pin it connects to.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* filter, const char* name) : CBasePin(filter, name, PINDIR_OUTPUT) {}

    HRESULT CompleteConnect(IPin* receivePin) override;
    void BreakConnect() override;
    HRESULT Active() override;   // commits the allocator
    HRESULT Inactive() override; // decommits it (waking a waiting GetDeliveryBuffer)

    // Fills in the buffers the pin needs (count and size).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, DWORD flags = 0);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    CComPtr<IMemAllocator> m_pAllocator;
    CComPtr<IMemInputPin> m_pInputPin;
};

// Connection type helpers.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
