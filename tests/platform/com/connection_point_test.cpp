// Events: advise, fire to every sink, unadvise, and a source that goes away
// while a client still holds its connection point.
#include <gtest/gtest.h>

#include <vector>

#include "com/connection_point.h"

namespace {

// Connects sinks to a source of events and checks which of them receive which numbers. Tick passes
// its number to the connection point the ticker holds, which calls OnTick on the advised sinks,
// and a sink records what it gets. A client reaches the same point through FindConnectionPoint and
// gets a cookie from Advise, which it needs to disconnect. The last test keeps the point after the
// ticker has gone.
struct ITickEvents : IUnknown {
    static constexpr IID iid = MakeGuid("{3A9F0E10-0001-4B2C-8D3E-4F5A6B7C8D9E}");
    virtual void OnTick(int n) = 0;

protected:
    ~ITickEvents() = default;
};

struct ITicker : IUnknown {
    static constexpr IID iid = MakeGuid("{3A9F0E10-0002-4B2C-8D3E-4F5A6B7C8D9E}");
    virtual void Tick(int n) = 0;

protected:
    ~ITicker() = default;
};

class CTicker final : public CComObject<CTicker, ITicker, IConnectionPointContainer> {
public:
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override { return points_.Find(riid, point); }
    void Tick(int n) override
    {
        events_->Fire([n](ITickEvents* sink) { sink->OnTick(n); });
    }
    std::size_t Sinks() const { return events_->SinkCount(); }

private:
    CConnectionPointList points_;
    // Has to stay below points_: members are initialised in the order of declaration, and this
    // initialiser already calls points_.Add.
    CComPtr<CConnectionPoint<ITickEvents>> events_ = points_.Add<ITickEvents>(this);
};

class CSink final : public CComObject<CSink, ITickEvents> {
public:
    void OnTick(int n) override
    {
        seen.push_back(n);
        // The flag is cleared after the first use, so the cookie is given back once. point and
        // cookie have to be set before the flag is.
        if (unadviseOnTick) {
            point->Unadvise(cookie);
            unadviseOnTick = false;
        }
    }
    std::vector<int> seen;
    bool unadviseOnTick = false;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

// Implements ITicker but not ITickEvents, so Advise has to refuse it.
class CNotASink final : public CComObject<CNotASink, ITicker> {
public:
    void Tick(int) override {}
};

} // namespace

TEST(ConnectionPoint, AdviseFireUnadvise)
{
    CComPtr<CTicker> ticker = CTicker::Create();
    CComPtr<IConnectionPointContainer> container = ticker.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(ITickEvents::iid, &point), S_OK);
    CComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(ITicker::iid, &none), CONNECT_E_NOCONNECTION);
    IID served{};
    ASSERT_EQ(point->GetConnectionInterface(&served), S_OK);
    EXPECT_EQ(served, ITickEvents::iid);

    CComPtr<CSink> a = CSink::Create();
    CComPtr<CSink> b = CSink::Create();
    // cookieBad starts at 99 so that the check for 0 proves a refused Advise clears it.
    DWORD cookieA = 0, cookieB = 0, cookieBad = 99;
    ASSERT_EQ(point->Advise(static_cast<ITickEvents*>(a.Get()), &cookieA), S_OK);
    ASSERT_EQ(point->Advise(static_cast<ITickEvents*>(b.Get()), &cookieB), S_OK);
    EXPECT_NE(cookieA, 0u);
    EXPECT_NE(cookieA, cookieB);
    CComPtr<CNotASink> wrong = CNotASink::Create();
    EXPECT_EQ(point->Advise(static_cast<ITicker*>(wrong.Get()), &cookieBad), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookieBad, 0u);

    ticker->Tick(1);
    // A sink may disconnect itself from inside its handler; the others still
    // get the event in progress.
    a->point = point;
    a->cookie = cookieA;
    a->unadviseOnTick = true;
    // Both sinks get 2, and a leaves while handling it, so 3 reaches b alone: a has seen 1, 2 and
    // b has seen 1, 2, 3.
    ticker->Tick(2);
    ticker->Tick(3);
    EXPECT_EQ(a->seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(b->seen, (std::vector<int>{1, 2, 3}));
    // The sink already used up this cookie inside its handler, so a second Unadvise finds no
    // connection.
    EXPECT_EQ(point->Unadvise(cookieA), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookieB), S_OK);
    EXPECT_EQ(ticker->Sinks(), 0u);
    a->point = nullptr;
}

TEST(ConnectionPoint, OutlivingItsSourceFailsCleanly)
{
    // Declared outside the block so that it outlives the ticker.
    CComPtr<IConnectionPoint> point;
    {
        CComPtr<CTicker> ticker = CTicker::Create();
        ASSERT_EQ(ticker->FindConnectionPoint(ITickEvents::iid, &point), S_OK);
        // Ends with the block, as it is a counted reference that would otherwise keep the ticker
        // alive.
        CComPtr<IConnectionPointContainer> back;
        ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
        EXPECT_EQ(back.Get(), static_cast<IConnectionPointContainer*>(ticker.Get()));
    }
    CComPtr<IConnectionPointContainer> gone;
    // The point does not keep its source alive, so it has to report that the source is gone
    // instead of handing out a stale pointer.
    EXPECT_EQ(point->GetConnectionPointContainer(&gone), E_UNEXPECTED);
    EXPECT_FALSE(gone);
}
