// IDXFilterTest across processes: the proxy a client holds and the stub that
// runs the calls in Quorrel.
#include <mutex>

#include "com/local_server.h"
#include "com/marshal.h"
#include "filtertest/DXFilterTest.h"

namespace {

// Proxy and stub must agree on this number; Stub hands every other method number to StubDispatch.
constexpr std::uint32_t kSlotCheckFilter = sv::com::kFirstDualSlot;

class CDXFilterTestProxy final : public CComDispatchProxy<IDXFilterTest> {
public:
    using CComDispatchProxy::CComDispatchProxy;
    HRESULT CheckFilter(BSTR bstrCLSID) override
    {
        ComWireWriter in;
        in.Bstr(bstrCLSID);
        return CallNoOut(kSlotCheckFilter, in);
    }
};

std::unique_ptr<ComInterfaceProxy> MakeProxy(ComRemoteObject* remote)
{
    return std::make_unique<CDXFilterTestProxy>(remote);
}

HRESULT Stub(void* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out)
{
    auto* test = static_cast<IDXFilterTest*>(object);
    if (method != kSlotCheckFilter)
        return sv::com::StubDispatch(test, method, in, out);
    BSTR text = in.Bstr();
    // The request must hold exactly one string: a failed read or leftover bytes end the call
    // before the object sees it. The string is freed on this path too.
    if (!in.Ok() || in.Left() != 0) {
        SysFreeString(text);
        return RPC_E_INVALID_DATA;
    }
    const HRESULT hr = test->CheckFilter(text);
    SysFreeString(text);
    return hr;
}

} // namespace

// Both sides need this: RunServer calls it before it registers the class object, and a client
// before it creates one.
HRESULT DXFilterTestRegisterMarshaler()
{
    return CoRegisterInterfaceMarshaler({IID_IDXFilterTest, &MakeProxy, &Stub});
}
