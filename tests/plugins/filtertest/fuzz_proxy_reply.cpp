// Fuzz entry: the answers a filter-test proxy gets back from the server, as
// the client's connection hands them over (an HRESULT, then the call's out
// values). The bytes are a row of answers, each a 16-bit little-endian
// length and that many bytes; the proxy's calls take them one after the
// other. Whatever comes back, a call answers an error or what it promises:
// a failed call leaves its out values empty, a created object is there.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "com/local_server.h"
#include "com/marshal.h"
#include "filtertest/DXFilterTest.h"
#include "testsupport/fuzz.h"

namespace {

// The answers still to come, shared by every object of one input.
struct Answers {
    const std::uint8_t* p = nullptr;
    std::size_t left = 0;
    // The next answer; false when none is left (the server is gone).
    bool Next(std::vector<std::uint8_t>& body)
    {
        if (left < 2)
            return false;
        const std::size_t n = std::min<std::size_t>(p[0] | (p[1] << 8), left - 2);
        body.assign(p + 2, p + 2 + n);
        p += 2 + n;
        left -= 2 + n;
        return true;
    }
};

// A remote object whose calls are answered from the input, split as the
// client's connection splits an answer.
class CFuzzRemote final : public ComRemoteObject, public ComWireObjects {
public:
    explicit CFuzzRemote(Answers& answers) : m_answers(answers) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown)
            return E_NOINTERFACE; // the entry asks for interfaces only
        for (auto& [iid, proxy] : m_proxies)
            if (iid == riid) {
                *ppv = proxy->InterfacePointer();
                AddRef();
                return S_OK;
            }
        const ComInterfaceMarshaler* marshaler = ComFindInterfaceMarshaler(riid);
        if (!marshaler)
            return E_NOINTERFACE;
        m_proxies.emplace_back(riid, marshaler->makeProxy(this));
        *ppv = m_proxies.back().second->InterfacePointer();
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Call(REFIID, std::uint32_t, const ComWireWriter&, std::vector<std::uint8_t>& out) override
    {
        out.clear();
        std::vector<std::uint8_t> reply;
        if (!m_answers.Next(reply))
            return RPC_E_DISCONNECTED;
        if (reply.size() < 4)
            return RPC_E_INVALID_DATA;
        ComWireReader r(reply.data(), 4);
        const HRESULT hr = r.Hr();
        out.assign(reply.begin() + 4, reply.end());
        return hr;
    }
    ComWireObjects* Objects() override { return this; }

    HRESULT Export(IUnknown*, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT Import(std::uint64_t, REFIID riid, void** ppv) override
    {
        auto* object = new CFuzzRemote(m_answers);
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return E_NOTIMPL; }

private:
    Answers& m_answers;
    ULONG m_refs = 1;
    std::vector<std::pair<IID, std::unique_ptr<ComInterfaceProxy>>> m_proxies;
};

// Every call of the filter-test interface, its IDispatch side included.
void CallEverything(IDXFilterTest* test)
{
    BSTR clsid = SysAllocString("{00000000-1111-2222-3333-444444444444}");
    test->CheckFilter(clsid);
    UINT count = 7;
    if (FAILED(test->GetTypeInfoCount(&count)) && count != 0)
        std::abort();
    const WCHAR* names[] = {u"CheckFilter", u"Other"};
    DISPID ids[2] = {};
    test->GetIDsOfNames(GUID_NULL, names, 2, 0, ids);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = clsid;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    CComVariant result;
    if (FAILED(test->Invoke(ids[0], GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)) &&
        result.vt != VT_EMPTY)
        std::abort();
    SysFreeString(clsid);
}

} // namespace

SV_FUZZ_ENTRY(FuzzProxyReply)(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SUCCEEDED(DXFilterTestRegisterMarshaler());
    if (!ready)
        std::abort();
    Answers answers{data, size};
    auto* remote = new CFuzzRemote(answers);
    CComPtr<IClassFactory> factory;
    if (FAILED(remote->QueryInterface(IID_IClassFactory, factory.AsVoidOut())) || !factory)
        std::abort();
    remote->Release();
    factory->LockServer(TRUE);
    // What the factory creates comes back as an object reference in the
    // answer: a proxy of its own, answered from the same input.
    IDXFilterTest* created = reinterpret_cast<IDXFilterTest*>(std::uintptr_t(1));
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IDXFilterTest, reinterpret_cast<void**>(&created));
    if (FAILED(hr) != (created == nullptr))
        std::abort();
    if (created) {
        CallEverything(created);
        created->Release();
    }
    CComPtr<IDXFilterTest> direct;
    if (FAILED(factory->QueryInterface(IID_IDXFilterTest, direct.AsVoidOut())) || !direct)
        std::abort();
    CallEverything(direct);
    factory->LockServer(FALSE);
    return 0;
}

SV_FUZZ_REPLAY_TEST(ProxyReplyFuzz, FuzzProxyReply, "tests/plugins/filtertest/corpus/proxy_reply")
