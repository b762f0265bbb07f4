#pragma once
// Outgoing interfaces (events): a source object offers one connection point
// per event interface; clients Advise a sink and get a cookie back, the
// source fires events to every sink, Unadvise with the cookie disconnects.
//
// A source class holds a CConnectionPointList and one CConnectionPoint per
// event interface:
//
//   class CFoo final : public CComObject<CFoo, IFoo, IConnectionPointContainer> {
//       CConnectionPointList points_;
//       CComPtr<CConnectionPoint<IFooEvents>> events_ = points_.Add<IFooEvents>(this);
//   public:
//       HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override
//       { return points_.Find(riid, cp); }
//       void Changed() { events_->Fire([](IFooEvents* s) { s->OnChanged(); }); }
//   };
#include <mutex>
#include <utility>
#include <vector>

#include "com/out_value.h"
#include "com/unknown.h"

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    // The IID of the event interface this point serves.
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // The source object; E_UNEXPECTED once the source has gone.
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // Connects sink (asked for the event interface; CONNECT_E_CANNOTCONNECT
    // when it has none); *cookie identifies the connection, never 0.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    // Disconnects; CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    // The connection point of the event interface riid; CONNECT_E_NOCONNECTION
    // when the object has none.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;

// What the list needs of every connection point it holds.
class CConnectionPointBase : public IConnectionPoint {
public:
    virtual IID ConnectionIid() const = 0;
    // The source is going away: GetConnectionPointContainer fails from now on.
    virtual void DetachContainer() = 0;

protected:
    ~CConnectionPointBase() = default;
};

// A connection point for sinks of interface Sink. Thread-safe; Fire calls the
// sinks outside the lock so a sink may Advise or Unadvise from its handler.
template <class Sink>
class CConnectionPoint final : public CComObject<CConnectionPoint<Sink>, CConnectionPointBase> {
public:
    explicit CConnectionPoint(IConnectionPointContainer* container) : container_(container) {}

    HRESULT GetConnectionInterface(IID* iid) override
    {
        return ReturnOut(iid, Sink::iid);
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (!container) return E_POINTER;
        std::lock_guard lock(mutex_);
        *container = container_;
        if (!container_) return E_UNEXPECTED;
        container_->AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie) return E_POINTER;
        *cookie = 0;
        CComPtr<Sink> typed;
        if (FAILED(sink->QueryInterface(Sink::iid, typed.AsVoidOut())) || !typed)
            return CONNECT_E_CANNOTCONNECT;
        std::lock_guard lock(mutex_);
        DWORD id = nextCookie_++;
        if (nextCookie_ == 0) nextCookie_ = 1;
        sinks_.emplace_back(id, std::move(typed));
        *cookie = id;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        CComPtr<Sink> released; // dropped after the lock, in case the sink calls back
        std::lock_guard lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->first == cookie) {
                released = std::move(it->second);
                sinks_.erase(it);
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    IID ConnectionIid() const override { return Sink::iid; }
    void DetachContainer() override
    {
        std::lock_guard lock(mutex_);
        container_ = nullptr;
    }

    // Calls f(Sink*) for each sink connected when the call starts, in the
    // order they were advised.
    template <class F>
    void Fire(F&& f)
    {
        std::vector<CComPtr<Sink>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot.reserve(sinks_.size());
            for (auto& entry : sinks_)
                snapshot.push_back(entry.second);
        }
        for (auto& sink : snapshot)
            f(sink.Get());
    }

    std::size_t SinkCount() const
    {
        std::lock_guard lock(mutex_);
        return sinks_.size();
    }

private:
    mutable std::mutex mutex_;
    IConnectionPointContainer* container_; // not owned: the container owns us
    std::vector<std::pair<DWORD, CComPtr<Sink>>> sinks_;
    DWORD nextCookie_ = 1;
};

// The connection points of one source object. Destroying the list (with its
// object) detaches the points, so a client still holding one gets
// E_UNEXPECTED instead of a dangling container.
class CConnectionPointList {
public:
    CConnectionPointList() = default;
    CConnectionPointList(const CConnectionPointList&) = delete;
    CConnectionPointList& operator=(const CConnectionPointList&) = delete;
    ~CConnectionPointList()
    {
        for (auto& point : points_)
            point->DetachContainer();
    }

    template <class Sink>
    CComPtr<CConnectionPoint<Sink>> Add(IConnectionPointContainer* container)
    {
        auto point = CConnectionPoint<Sink>::Create(container);
        points_.emplace_back(point.Get());
        return point;
    }

    HRESULT Find(REFIID riid, IConnectionPoint** point) const
    {
        if (!point) return E_POINTER;
        *point = nullptr;
        for (auto& p : points_) {
            if (p->ConnectionIid() == riid) {
                *point = p.Get();
                p->AddRef();
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

private:
    std::vector<CComPtr<CConnectionPointBase>> points_;
};
