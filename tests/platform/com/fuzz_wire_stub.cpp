// Fuzz entry: the bytes another process sends as a call's arguments, run
// through the built-in stubs (IDispatch, IClassFactory) on small objects.
#include "com/class_factory.h"
#include "com/local_server.h"
#include "com/marshal.h"
#include "testsupport/fuzz.h"

namespace {

class CFuzzDispatch final : public CComObject<CFuzzDispatch, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const WCHAR* const* names, UINT count, LCID, DISPID* ids) override
    {
        for (UINT i = 0; i < count; ++i) ids[i] = names[i][0] == u'A' ? 1 : DISPID_UNKNOWN;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // Echoes the last argument: the stub must keep every argument valid.
        if (result && params->cArgs > 0)
            return VariantCopy(result, &params->rgvarg[0]);
        return S_OK;
    }
};

// Stands for the connection: holds what the stubs export until the input ends.
class CFuzzObjects final : public ComWireObjects {
public:
    HRESULT Export(IUnknown* object, std::uint64_t* id) override
    {
        held.emplace_back(object);
        *id = held.size();
        return S_OK;
    }
    HRESULT Import(std::uint64_t, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT LockServer(BOOL) override { return S_OK; }
    std::vector<CComPtr<IUnknown>> held;
};

} // namespace

SV_FUZZ_ENTRY(FuzzWireStub)(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint32_t method = data[0] % 8;
    const bool factory = (data[0] & 0x80) != 0;
    CFuzzObjects objects;
    ComWireReader in(data + 1, size - 1, &objects);
    ComWireWriter out(&objects);
    if (factory) {
        CComPtr<IClassFactory> f = CComClassFactory<CFuzzDispatch>::Create();
        ComFindInterfaceMarshaler(IID_IClassFactory)->stub(static_cast<IClassFactory*>(f.Get()), method, in, out);
    } else {
        CComPtr<IDispatch> d = CFuzzDispatch::Create();
        ComFindInterfaceMarshaler(IID_IDispatch)->stub(d.Get(), method, in, out);
    }
    // What came out must read back as a reply would.
    ComWireReader back(out.Bytes().data(), out.Bytes().size());
    while (back.Ok() && back.Left() > 0) back.U8();
    return 0;
}

SV_FUZZ_REPLAY_TEST(WireStubFuzz, FuzzWireStub, "tests/platform/com/corpus/wire_stub")
