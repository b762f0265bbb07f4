/*
 * Runs a DirectShow filter graph: it holds named filters, connects their pins, moves them together
 * between stopped, paused and running, and queues their events. State changes visit the filters in
 * connection order and roll back to stopped on an error. Filters report through Notify, and the
 * application reads the results with GetEvent or WaitForCompletion. Leaving the stopped state
 * clears old events and counts the renderers, which decides when completion is announced.
 */
#include "directshow/filter_graph.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "com/out_value.h"
#include "enumerators.h"
#include "win32/sync.h"

namespace {

constexpr DWORD kDefaultStateTimeoutMs = 5000;

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Collects the pins first, so callers can disconnect them while looping. Adopt takes over the
// reference Next returned without adding another. A filter that cannot list its pins yields an
// empty list.
std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* filter)
{
    std::vector<CComPtr<IPin>> pins;
    CComPtr<IEnumPins> e;
    if (FAILED(filter->EnumPins(&e)) || !e) return pins;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (e->Next(1, &pin, &fetched) == S_OK && fetched == 1) pins.push_back(CComPtr<IPin>::Adopt(pin));
    return pins;
}

class CFilterGraph final : public CComObject<CFilterGraph, IGraphBuilder, IMediaControl, IMediaFilter, IMediaEvent,
                                             IMediaEventSink, IGraphStateTimeout> {
public:
    ~CFilterGraph() override
    {
        // Pins refuse to disconnect unless their filter is stopped, so this comes first. Filters
        // that others still hold are then told to forget this graph.
        Stop();
        for (auto& entry : m_filters) {
            for (auto& pin : PinsOf(entry.filter)) pin->Disconnect();
            entry.filter->JoinFilterGraph(nullptr, nullptr);
        }
    }

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, const char* name) override
    {
        if (!filter) return E_POINTER;
        CSingleLock lock(&m_lock, true);
        if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
        if (Find(filter) != m_filters.end()) return E_INVALIDARG;
        std::string chosen = name ? name : "";
        if (chosen.empty()) {
            // Picks the lowest free number: with "Filter 1" and "Filter 3" present, the new one
            // becomes "Filter 2".
            for (int n = 1;; ++n) {
                chosen = "Filter " + std::to_string(n);
                if (!FindName(chosen)) break;
            }
        } else if (FindName(chosen)) {
            return VFW_E_DUPLICATE_NAME;
        }
        // The filter joins before it is listed, so one that refuses never becomes part of the
        // graph.
        const HRESULT hr = filter->JoinFilterGraph(this, chosen.c_str());
        if (FAILED(hr)) return hr;
        m_filters.push_back({CComPtr<IBaseFilter>(filter), chosen});
        return S_OK;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override
    {
        CSingleLock lock(&m_lock, true);
        auto it = Find(filter);
        if (it == m_filters.end()) return VFW_E_NOT_FOUND;
        if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
        for (auto& pin : PinsOf(filter)) {
            CComPtr<IPin> peer;
            // Disconnecting a pin clears its own end only, so the peer in the other filter is
            // released as well.
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) peer->Disconnect();
            pin->Disconnect();
        }
        // The list may hold the last reference, and the filter has to outlive the erase to be told
        // it has left.
        CComPtr<IBaseFilter> keep = it->filter;
        m_filters.erase(it);
        keep->JoinFilterGraph(nullptr, nullptr);
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** filters) override
    {
        CSingleLock lock(&m_lock, true);
        std::vector<CComPtr<IBaseFilter>> list;
        for (auto& entry : m_filters) list.push_back(entry.filter);
        return CreateFilterEnumerator(std::move(list), filters);
    }

    HRESULT FindFilterByName(const char* name, IBaseFilter** filter) override
    {
        if (!name || !filter) return E_POINTER;
        CSingleLock lock(&m_lock, true);
        *filter = nullptr;
        for (auto& entry : m_filters)
            if (entry.name == name) return entry.filter.CopyTo(filter);
        return VFW_E_NOT_FOUND;
    }

    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override
    {
        if (!out || !in) return E_POINTER;
        CSingleLock lock(&m_lock, true);
        if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
        if (!InGraph(out) || !InGraph(in)) return VFW_E_NOT_IN_GRAPH;
        // Both start at the wrong direction, so a pin that does not answer fails the test below.
        PIN_DIRECTION dOut = PINDIR_INPUT, dIn = PINDIR_OUTPUT;
        out->QueryDirection(&dOut);
        in->QueryDirection(&dIn);
        if (dOut != PINDIR_OUTPUT || dIn != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
        // With a null type the two pins negotiate one themselves.
        return out->Connect(in, mt);
    }

    HRESULT Disconnect(IPin* pin) override
    {
        if (!pin) return E_POINTER;
        CSingleLock lock(&m_lock, true);
        return pin->Disconnect();
    }

    // Connects the two pins directly and puts no other filter between them.
    HRESULT Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }

    // IPersist / IMediaFilter
    HRESULT GetClassID(CLSID* clsid) override
    {
        return ReturnOut(clsid, CLSID_FilterGraph);
    }
    HRESULT SetSyncSource(IReferenceClock* clock) override
    {
        CSingleLock lock(&m_lock, true);
        m_clock = clock;
        return S_OK;
    }
    HRESULT GetSyncSource(IReferenceClock** clock) override
    {
        if (!clock) return E_POINTER;
        CSingleLock lock(&m_lock, true);
        return m_clock.CopyTo(clock);
    }
    HRESULT Run(REFERENCE_TIME) override { return Run(); }
    HRESULT GetState(DWORD ms, FILTER_STATE* state) override
    {
        // A local receives the state, so a caller may pass null and use the return value alone.
        OAFilterState s = 0;
        const HRESULT hr = GetState(static_cast<LONG>(ms), &s);
        if (state) *state = static_cast<FILTER_STATE>(s);
        return hr;
    }

    // IMediaControl
    HRESULT Run() override
    {
        CSingleLock lock(&m_lock, true);
        if (m_state == State_Running) return S_OK;
        if (m_state == State_Stopped) {
            // Filters go through paused on their way to running, so buffers are committed before
            // Run. This re-enters m_lock on the same thread.
            const HRESULT hr = Pause();
            if (FAILED(hr)) return hr;
        }
        if (HRESULT hr = ChangeEveryFilter([](IBaseFilter* f) { return f->Run(0); }); FAILED(hr)) return hr;
        m_state = State_Running;
        return S_OK;
    }

    HRESULT Pause() override
    {
        CSingleLock lock(&m_lock, true);
        if (m_state == State_Paused) return S_OK;
        // The renderer count must be ready before a filter can report completion. Pausing a
        // running graph skips this and so keeps its queued events.
        if (m_state == State_Stopped) BeginRun();
        if (HRESULT hr = ChangeEveryFilter([](IBaseFilter* f) { return f->Pause(); }); FAILED(hr)) return hr;
        m_state = State_Paused;
        return S_OK;
    }

    HRESULT Stop() override
    {
        CSingleLock lock(&m_lock, true);
        return StopLocked();
    }

    HRESULT GetState(LONG msTimeout, OAFilterState* state) override
    {
        if (!state) return E_POINTER;
        // The filters are copied under the lock and asked after its release, so a long wait here
        // does not block Stop. The references keep them alive meanwhile.
        std::vector<CComPtr<IBaseFilter>> filters;
        {
            CSingleLock lock(&m_lock, true);
            *state = m_state;
            for (auto& entry : m_filters) filters.push_back(entry.filter);
        }
        const DWORD ms = static_cast<DWORD>(msTimeout);
        // One deadline covers all filters. With 1000 ms, if the first takes 700, the second gets
        // about 300. For INFINITE the value is not used.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
        for (auto& f : filters) {
            DWORD left = INFINITE;
            if (ms != INFINITE) {
                const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                // Once the deadline has passed, the remaining filters are still asked, with a wait
                // of 0.
                left = static_cast<DWORD>(std::max<long long>(0, rest.count()));
            }
            FILTER_STATE fs = State_Stopped;
            if (f->GetState(left, &fs) == VFW_S_STATE_INTERMEDIATE) return VFW_S_STATE_INTERMEDIATE;
        }
        return S_OK;
    }

    // IMediaEvent
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override
    {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock lock(m_eventMutex);
        // E_ABORT means that no event came in time; the outputs are then left untouched.
        if (!WaitForEventLocked(lock, msTimeout, [&] { return !m_events.empty(); })) return E_ABORT;
        const GraphEvent e = m_events.front();
        m_events.pop_front();
        *code = e.code;
        *param1 = e.param1;
        *param2 = e.param2;
        return S_OK;
    }

    HRESULT WaitForCompletion(LONG msTimeout, LONG* code) override
    {
        if (!code) return E_POINTER;
        *code = 0;
        if (m_state != State_Running) return VFW_E_WRONG_STATE;
        std::unique_lock lock(m_eventMutex);
        auto ending = [this] {
            return std::any_of(m_events.begin(), m_events.end(), [](const GraphEvent& e) {
                return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
            });
        };
        if (!WaitForEventLocked(lock, msTimeout, ending)) return E_ABORT;
        // Takes events off up to and including the one that ends the run. From a queue of another
        // event, EC_COMPLETE and a further event, the first two go and the last stays for
        // GetEvent.
        while (!m_events.empty()) {
            const GraphEvent e = m_events.front();
            m_events.pop_front();
            if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT) {
                *code = e.code;
                break;
            }
        }
        return S_OK;
    }

    // IMediaEventSink
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override
    {
        {
            std::lock_guard lock(m_eventMutex);
            if (code == EC_COMPLETE) {
                // One notice per renderer; the owner hears of it once all are in.
                m_completed.insert(param2);
                // With two renderers the first notice makes the set size 1 and returns; the second
                // makes it 2 and queues a single EC_COMPLETE. A renderer that reports twice still
                // counts once, since the set holds its pointer.
                if (m_completeSent || static_cast<int>(m_completed.size()) < m_renderers) return S_OK;
                m_completeSent = true;
                m_events.push_back({EC_COMPLETE, S_OK, 0});
            } else {
                m_events.push_back({code, param1, param2});
            }
        }
        // Signalled after the mutex is released, so a woken waiter can take it at once. All
        // waiters are woken because they wait for different events.
        m_eventSignal.notify_all();
        return S_OK;
    }

    // IGraphStateTimeout
    HRESULT SetStateTimeout(DWORD ms) override
    {
        // Filters read this through StateTimeout to limit their wait while stopping.
        m_timeout = ms;
        return S_OK;
    }
    HRESULT GetStateTimeout(DWORD* ms) override
    {
        return ReturnOut(ms, m_timeout);
    }

private:
    struct Entry {
        CComPtr<IBaseFilter> filter;
        std::string name;
    };

    std::vector<Entry>::iterator Find(IBaseFilter* filter)
    {
        return std::find_if(m_filters.begin(), m_filters.end(),
                            [&](const Entry& e) { return e.filter.Get() == filter; });
    }
    bool FindName(const std::string& name) const
    {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == name; });
    }
    // Goes by the filter that owns the pin, compared by pointer with the listed ones.
    bool InGraph(IPin* pin)
    {
        CComPtr<IBaseFilter> owner;
        if (FAILED(pin->QueryFilter(&owner)) || !owner) return false;
        return Find(owner) != m_filters.end();
    }

    template <class Pred>
    bool WaitForEventLocked(std::unique_lock<std::mutex>& lock, LONG msTimeout, Pred pred)
    {
        // The caller holds the event mutex; waiting releases it and takes it back before the
        // condition is tested. A LONG of -1 equals INFINITE, while other negative values become 0
        // and test just once.
        if (static_cast<DWORD>(msTimeout) == INFINITE) {
            m_eventSignal.wait(lock, pred);
            return true;
        }
        return m_eventSignal.wait_for(lock, std::chrono::milliseconds(std::max<LONG>(msTimeout, 0)), pred);
    }

    // Filters ordered so that every filter comes after those feeding it.
    std::vector<CComPtr<IBaseFilter>> UpstreamFirst()
    {
        // Repeatedly takes the filters whose feeders are no longer pending. Listed as renderer,
        // decoder, source, the first pass takes the source, the second the decoder and the third
        // the renderer.
        std::vector<CComPtr<IBaseFilter>> order;
        std::vector<IBaseFilter*> pending;
        for (auto& e : m_filters) pending.push_back(e.filter);
        auto feeders = [](IBaseFilter* f) {
            std::vector<IBaseFilter*> up;
            for (auto& pin : PinsOf(f)) {
                // Starts as output, so a pin that gives no direction is passed over.
                PIN_DIRECTION d = PINDIR_OUTPUT;
                pin->QueryDirection(&d);
                CComPtr<IPin> peer;
                if (d != PINDIR_INPUT || FAILED(pin->ConnectedTo(&peer)) || !peer) continue;
                CComPtr<IBaseFilter> owner;
                // The bare pointer serves for comparison alone. A feeder outside this graph is
                // never pending and so holds nothing back.
                if (SUCCEEDED(peer->QueryFilter(&owner))) up.push_back(owner.Get());
            }
            return up;
        };
        while (!pending.empty()) {
            bool moved = false;
            for (auto it = pending.begin(); it != pending.end();) {
                auto up = feeders(*it);
                const bool ready = std::none_of(up.begin(), up.end(), [&](IBaseFilter* u) {
                    return std::find(pending.begin(), pending.end(), u) != pending.end();
                });
                if (ready) {
                    order.emplace_back(*it);
                    it = pending.erase(it);
                    moved = true;
                } else {
                    ++it;
                }
            }
            if (!moved) { // a loop of connections: take the rest as they are
                for (IBaseFilter* f : pending) order.emplace_back(f);
                break;
            }
        }
        return order;
    }
    std::vector<CComPtr<IBaseFilter>> DownstreamFirst()
    {
        auto order = UpstreamFirst();
        std::reverse(order.begin(), order.end());
        return order;
    }
    // Moves every filter to a new state, renderers first so that none is
    // fed before it runs; the first failure stops the whole graph.
    template <class Change>
    HRESULT ChangeEveryFilter(Change change)
    {
        for (auto& f : DownstreamFirst()) {
            if (const HRESULT hr = change(f.Get()); FAILED(hr)) {
                // Stops all filters, also those not yet changed, so the graph does not end up in
                // mixed states.
                StopLocked();
                return hr;
            }
        }
        return S_OK;
    }

    // Renderers: filters with a connected input pin and no output pin.
    void BeginRun()
    {
        // A filter whose inputs are all unconnected is not counted: it gets no stream, so waiting
        // for its end would hold back completion for good.
        int renderers = 0;
        for (auto& e : m_filters) {
            bool connectedInput = false, output = false;
            for (auto& pin : PinsOf(e.filter)) {
                PIN_DIRECTION d = PINDIR_INPUT;
                pin->QueryDirection(&d);
                CComPtr<IPin> peer;
                if (d == PINDIR_OUTPUT) output = true;
                else if (SUCCEEDED(pin->ConnectedTo(&peer))) connectedInput = true;
            }
            if (connectedInput && !output) ++renderers;
        }
        // Taken after the pins were questioned, so no filter is called with the event mutex held.
        std::lock_guard lock(m_eventMutex);
        m_events.clear();
        m_completed.clear();
        m_completeSent = false;
        m_renderers = renderers;
    }

    // The caller must hold m_lock. Sources stop before the filters they feed. S_FALSE from a
    // filter is passed on as a stop still finishing, although the graph already counts as stopped.
    HRESULT StopLocked()
    {
        HRESULT result = S_OK;
        for (auto& f : UpstreamFirst())
            if (f->Stop() == S_FALSE) result = S_FALSE;
        m_state = State_Stopped;
        return result;
    }

    // Guards the filter list and state changes. It must be re-entrant, since Run calls Pause while
    // holding it.
    CCriticalSection m_lock;
    std::vector<Entry> m_filters;
    // Atomic because WaitForCompletion reads it without m_lock.
    std::atomic<OAFilterState> m_state{State_Stopped};
    CComPtr<IReferenceClock> m_clock;
    std::atomic<DWORD> m_timeout{kDefaultStateTimeoutMs};

    // Guards the event fields below, apart from m_lock, so a streaming thread can call Notify
    // while a state change holds m_lock and waits for that thread.
    std::mutex m_eventMutex;
    std::condition_variable m_eventSignal;
    std::deque<GraphEvent> m_events;
    std::set<LONG_PTR> m_completed;
    bool m_completeSent = false;
    int m_renderers = 0;
};

HRESULT CreateGraphInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    // The temporary pointer drops its reference at the end of the statement. The caller's is then
    // the one left, and if the interface is missing the graph is destroyed.
    return CFilterGraph::Create()->QueryInterface(riid, ppv);
}

} // namespace

HRESULT CreateFilterGraph(IGraphBuilder** graph)
{
    if (!graph) return E_POINTER;
    return CreateGraphInstance(nullptr, IGraphBuilder::iid, reinterpret_cast<void**>(graph));
}

// Registers the class on the first call and returns the remembered result afterwards; the static
// initialiser also makes simultaneous first calls register once. A class that is already
// registered counts as success.
HRESULT FilterGraphRegisterClasses()
{
    static const HRESULT result = [] {
        CComPtr<IClassFactory> factory = CComFunctionClassFactory::Create(&CreateGraphInstance);
        const HRESULT hr = CoRegisterClassFactory(CLSID_FilterGraph, factory);
        return hr == CO_E_OBJISREG ? S_OK : hr;
    }();
    return result;
}
