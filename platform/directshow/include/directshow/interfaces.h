#pragma once
// The interfaces of the filter-graph layer.
//
// A graph holds filters; each filter has pins; an output pin of one filter
// connects to an input pin of the next with an agreed media type and an
// allocator of media samples. Source pins push samples downstream on a
// streaming thread of their own (IMemInputPin::Receive), then end of stream
// (IPin::EndOfStream). Renderers take samples at once (there is no clock) and
// tell the graph when the stream has ended; the graph reports EC_COMPLETE
// once every renderer has done so.
//
// Objects handed out through an out pointer carry a reference for the caller.
// Names are UTF-8.
#include <string>

#include "com/property_pages.h"
#include "com/unknown.h"
#include "directshow/dshow_types.h"
#include "directshow/media_type.h"
#include "win32/bstr.h"
#include "win32/stream.h"

struct IBaseFilter;
struct IFilterGraph;

struct IReferenceClock : IUnknown {
    static constexpr IID iid = MakeGuid("{E4371A02-AAD9-4C09-A412-FA4EA39AB48C}");
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

// One buffer of stream data, lent by an allocator; the last Release gives it
// back to the allocator.
struct IMediaSample : IUnknown {
    static constexpr IID iid = MakeGuid("{5A2A34B0-D487-43AD-A07F-976165F12D35}");
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // Bytes the buffer holds.
    virtual LONG GetSize() = 0;
    // S_OK with both times; E_FAIL when none were set.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Null start clears the times.
    virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0; // S_OK or S_FALSE
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual LONG GetActualDataLength() = 0;
    // E_INVALIDARG beyond the buffer's size or below 0.
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* stop) = 0;
};

// A pool of media samples shared by the two pins of a connection.
struct IMemAllocator : IUnknown {
    static constexpr IID iid = MakeGuid("{7EBBE217-19E3-4D31-B327-9A8DDF60EDA8}");
    // Asks for buffers; *actual receives what the allocator will provide.
    // VFW_E_WRONG_STATE while committed.
    virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    // Makes the buffers (VFW_E_SIZENOTSET without properties).
    virtual HRESULT Commit() = 0;
    // Refuses further GetBuffer calls and wakes the ones that wait; the
    // memory goes once every lent sample has come back.
    virtual HRESULT Decommit() = 0;
    // Lends a free sample, waiting for one to come back when all are out
    // (unless AM_GBF_NOWAIT: VFW_E_TIMEOUT). VFW_E_NOT_COMMITTED when
    // decommitted, also for a caller that was waiting.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
};

struct IEnumMediaTypes : IUnknown {
    static constexpr IID iid = MakeGuid("{D666CD23-535E-4012-8B49-B781FCE96710}");
    // Copies up to count types into types[]; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE* types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IPin : IUnknown {
    static constexpr IID iid = MakeGuid("{E08C3FD4-EB39-4658-8C3A-CB252C923B30}");
    // Output pins: connects to receivePin, with mt when it is given, else
    // with the first type of this pin's list, then of the other's, that both
    // accept.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
    // Input pins: the connector offers mt; S_OK binds the pins.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;                 // VFW_E_NOT_CONNECTED
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;  // VFW_E_NOT_CONNECTED
    virtual HRESULT QueryFilter(IBaseFilter** filter) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(BSTR* id) = 0;
    // S_OK when the pin would take mt, S_FALSE otherwise.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    // Input pins: no more samples follow.
    virtual HRESULT EndOfStream() = 0;
};

struct IEnumPins : IUnknown {
    static constexpr IID iid = MakeGuid("{FF3B418C-C6F6-4E4A-B67C-76DBD2CECE6E}");
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

// Answered by input pins that take samples.
struct IMemInputPin : IUnknown {
    static constexpr IID iid = MakeGuid("{83325D8C-5389-4606-84D4-47916EF4888C}");
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    // One sample, on the upstream streaming thread. S_OK: go on; S_FALSE or
    // an error: the upstream pin stops delivering.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
};

struct IPersist : IUnknown {
    static constexpr IID iid = MakeGuid("{B3B3CDD5-4B91-4367-A42B-45329B9E5896}");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
    static constexpr IID iid = MakeGuid("{090311A9-DB3C-4FBB-9A48-D4B41950325E}");
    using Bases = std::tuple<IPersist>;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

// State control of one filter. State changes are synchronous: when Stop
// returns, the filter's streaming threads have ended, or the filter answers
// S_FALSE (and VFW_S_STATE_INTERMEDIATE from GetState) until they do.
struct IMediaFilter : IPersist {
    static constexpr IID iid = MakeGuid("{5C3F22BD-B66A-43A8-AC9B-CA6D747124EF}");
    using Bases = std::tuple<IPersist>;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // Waits up to ms for a pending transition; VFW_S_STATE_INTERMEDIATE when
    // it has not completed.
    virtual HRESULT GetState(DWORD ms, FILTER_STATE* state) = 0;
    // Null: no clock (the only mode the layer's filters run in).
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    static constexpr IID iid = MakeGuid("{DEE38743-AE01-4016-8D42-ECEAFCEA3F9F}");
    using Bases = std::tuple<IMediaFilter>;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(const char* id, IPin** pin) = 0;
    // The filter's name in its graph (may be empty) and its graph (null
    // outside one); either out pointer may be null.
    virtual HRESULT QueryFilterInfo(std::string* name, IFilterGraph** graph) = 0;
    // Called by the graph on AddFilter (graph set) and RemoveFilter (null).
    // The filter keeps no reference to the graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr IID iid = MakeGuid("{7039D89D-D05F-43D1-8F75-36E733EF2BC8}");
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IFilterGraph : IUnknown {
    static constexpr IID iid = MakeGuid("{00F3F5B8-38DF-406D-9BEB-032BAD91BFE3}");
    // Null or empty name: the graph makes one up. VFW_E_DUPLICATE_NAME when
    // the name is taken. Only while the graph is stopped.
    virtual HRESULT AddFilter(IBaseFilter* filter, const char* name) = 0;
    // Disconnects the filter's pins and removes it.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(const char* name, IBaseFilter** filter) = 0;
    // Connects an output pin to an input pin of filters in this graph.
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    // Breaks one side of a connection (call it for both pins).
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr IID iid = MakeGuid("{FDB20DAB-8E35-46CF-A5A0-EEC9544E0D02}");
    using Bases = std::tuple<IFilterGraph>;
    // Connects two pins with any type both accept (no filters are inserted).
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
};

// The graph's state as its owner drives it.
struct IMediaControl : IUnknown {
    static constexpr IID iid = MakeGuid("{06372060-D1D2-49AC-A249-0B6AC57CBE89}");
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // S_FALSE when a filter has not completed its stop within the graph's
    // state time-out; it completes on its own later.
    virtual HRESULT Stop() = 0;
    // Waits up to msTimeout (INFINITE allowed) for pending transitions;
    // VFW_S_STATE_INTERMEDIATE when they have not completed.
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

// Events the filters reported, for the graph's owner.
struct IMediaEvent : IUnknown {
    static constexpr IID iid = MakeGuid("{BFEDE95B-D5DD-4C46-8D84-4C2D1A6CCCAA}");
    // The oldest event; E_ABORT when none came within msTimeout.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT (consuming events
    // up to it) and reports its code; E_ABORT on time-out; VFW_E_WRONG_STATE
    // when the graph does not run.
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* code) = 0;
};

// Answered by the graph to its filters.
struct IMediaEventSink : IUnknown {
    static constexpr IID iid = MakeGuid("{6F534843-5141-41FD-AC2E-1A39EC7D942B}");
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Answered by the graph: how long a state change may wait for a filter's
// streaming threads before it returns anyway (default 5000 ms).
struct IGraphStateTimeout : IUnknown {
    static constexpr IID iid = MakeGuid("{BCA99270-5D43-4597-B191-CDF84229AA80}");
    virtual HRESULT SetStateTimeout(DWORD ms) = 0;
    virtual HRESULT GetStateTimeout(DWORD* ms) = 0;
};
