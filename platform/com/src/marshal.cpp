// Wire encoding of call arguments, the marshaler table, and the built-in
// marshalers of IClassFactory and IDispatch.
#include "com/marshal.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "com/local_server.h"

namespace {

// Strings and argument lists longer than this are taken as damaged data.
constexpr std::uint32_t kMaxUnits = 16u << 20;
// Bounds the names and the call arguments accepted by both proxy and stub, so a count read from
// the wire is checked before a vector is sized by it.
constexpr std::uint32_t kMaxArgs = 1024;
// Length value that marks a null string. It lies above kMaxUnits, so it cannot clash with a length
// the reader accepts, and a null string stays distinct from an empty one (length 0).
constexpr std::uint32_t kNullText = 0xFFFFFFFFu;

// The mutex guards byIid during lookups and insertions. Pointers to entries are handed out past
// the lock, which works because unordered_map keeps its elements in place when it grows and
// nothing erases them.
struct MarshalerTable {
    std::mutex mutex;
    std::unordered_map<IID, ComInterfaceMarshaler> byIid;
};

MarshalerTable& Table();

} // namespace

// --- writer ---

void ComWireWriter::U16(std::uint16_t v)
{
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

// Lowest byte first, whatever the byte order of the machine: 0x12345678 goes out as 78 56 34 12.
void ComWireWriter::U32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ComWireWriter::U64(std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Field by field rather than as a block of memory, so the three integers get the wire's byte
// order. Reader and writer must keep the same field order.
void ComWireWriter::Guid(const GUID& g)
{
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (std::uint8_t b : g.Data4) U8(b);
}

// The length prefix counts 16-bit units and comes from the BSTR itself, so embedded zero
// characters survive. "abc" takes 4 + 3 * 2 = 10 bytes.
void ComWireWriter::Bstr(BSTR text)
{
    if (!text) {
        U32(kNullText);
        return;
    }
    const UINT n = SysStringLen(text);
    U32(n);
    for (UINT i = 0; i < n; ++i) U16(static_cast<std::uint16_t>(text[i]));
}

// Same layout as Bstr, but the length is found by scanning, so the text ends at its first zero
// character.
void ComWireWriter::Text(const WCHAR* text)
{
    if (!text) {
        U32(kNullText);
        return;
    }
    std::uint32_t n = 0;
    while (text[n]) ++n;
    U32(n);
    for (std::uint32_t i = 0; i < n; ++i) U16(static_cast<std::uint16_t>(text[i]));
}

// Writes the type tag, then the value. An unsupported type is refused before a byte is written, so
// the buffer stays as it was. A new type needs a matching case in ComWireReader::Variant.
HRESULT ComWireWriter::Variant(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: U16(v.vt); return S_OK;
    case VT_I2: U16(v.vt); U16(static_cast<std::uint16_t>(v.iVal)); return S_OK;
    case VT_I4: U16(v.vt); I32(v.lVal); return S_OK;
    case VT_UI4: U16(v.vt); U32(v.ulVal); return S_OK;
    case VT_R4: {
        // memcpy carries the float's bit pattern over unchanged; a cast would convert the value to
        // an integer instead.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v.fltVal, sizeof bits);
        U16(v.vt);
        U32(bits);
        return S_OK;
    }
    case VT_BSTR: U16(v.vt); Bstr(v.bstrVal); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// An object travels as a 64-bit id obtained from objects_, with 0 standing for null. A null
// pointer can therefore be written without an object table, while a real object gives
// E_UNEXPECTED.
HRESULT ComWireWriter::Interface(IUnknown* object)
{
    std::uint64_t id = 0;
    if (object) {
        if (!objects_)
            return E_UNEXPECTED;
        if (HRESULT hr = objects_->Export(object, &id); FAILED(hr))
            return hr;
    }
    U64(id);
    return S_OK;
}

// --- reader ---

bool ComWireReader::Take(void* out, std::size_t n)
{
    if (!ok_ || left_ < n) {
        ok_ = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
}

std::uint8_t ComWireReader::U8()
{
    std::uint8_t b[1];
    Take(b, 1);
    return b[0];
}

std::uint16_t ComWireReader::U16()
{
    std::uint8_t b[2];
    Take(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ComWireReader::U32()
{
    std::uint8_t b[4];
    Take(b, 4);
    std::uint32_t v = 0;
    // Starts at the last byte because the lowest one comes first: 78 56 34 12 builds 0x12, 0x1234,
    // 0x123456, 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

std::uint64_t ComWireReader::U64()
{
    std::uint8_t b[8];
    Take(b, 8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

GUID ComWireReader::Guid()
{
    GUID g{};
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (auto& b : g.Data4) b = U8();
    return g;
}

// Returns an empty string for null, empty and damaged text alike. Use isNull to tell null from
// empty, and Ok() to detect damage.
std::u16string ComWireReader::Text(bool* isNull)
{
    const std::uint32_t n = U32();
    if (isNull)
        *isNull = ok_ && n == kNullText;
    if (!ok_ || n == kNullText)
        return {};
    // Compared before allocating, so a damaged length cannot ask for a huge string. With 8 bytes
    // left, 4 units pass and 5 fail. Halving left_ avoids the overflow that n * 2 could give in 32
    // bits.
    if (n > kMaxUnits || n > left_ / 2) {
        ok_ = false;
        return {};
    }
    std::u16string text(n, u'\0');
    for (auto& c : text) c = static_cast<char16_t>(U16());
    return text;
}

// The caller owns the result and frees it with SysFreeString. Null means either a null string on
// the wire or a failure, and only Ok() tells them apart. Running out of memory also marks the
// reader as failed.
BSTR ComWireReader::Bstr()
{
    bool isNull = false;
    std::u16string text = Text(&isNull);
    if (!ok_ || isNull)
        return nullptr;
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b)
        ok_ = false;
    return b;
}

// *v must be initialized on entry, because its old content is cleared first. On failure it is left
// VT_EMPTY.
bool ComWireReader::Variant(VARIANT* v)
{
    VariantClear(v);
    const VARTYPE vt = U16();
    if (!ok_)
        return false;
    switch (vt) {
    case VT_EMPTY: break;
    case VT_I2: v->iVal = static_cast<SHORT>(U16()); break;
    case VT_I4: v->lVal = I32(); break;
    case VT_UI4: v->ulVal = U32(); break;
    case VT_R4: {
        const std::uint32_t bits = U32();
        std::memcpy(&v->fltVal, &bits, sizeof bits);
        break;
    }
    case VT_BSTR: v->bstrVal = Bstr(); break;
    default: ok_ = false; return false;
    }
    // v->vt is still VT_EMPTY here, so VariantClear would not release a string; it is freed by
    // hand. The tag is set only after the value has been read in full, so *v never claims a value
    // it lacks.
    if (!ok_) {
        if (vt == VT_BSTR)
            SysFreeString(v->bstrVal);
        VariantInit(v);
        return false;
    }
    v->vt = vt;
    return true;
}

HRESULT ComWireReader::Interface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    const std::uint64_t id = U64();
    if (!ok_)
        return RPC_E_INVALID_DATA;
    // Id 0 is a valid null: the call succeeds with *ppv null, and a caller that needs an object
    // must check for that itself.
    if (id == 0)
        return S_OK;
    if (!objects_)
        return E_UNEXPECTED;
    return objects_->Import(id, riid, ppv);
}

// --- IDispatch ---

namespace sv::com {

// iid is passed through to Call rather than fixed to IDispatch, so the caller decides under which
// interface the call is made. The same holds for the two functions below.
HRESULT ProxyGetTypeInfoCount(ComRemoteObject* remote, REFIID iid, UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    ComWireWriter in(remote->Objects());
    std::vector<std::uint8_t> out;
    HRESULT hr = remote->Call(iid, kSlotGetTypeInfoCount, in, out);
    if (SUCCEEDED(hr)) {
        ComWireReader r(out.data(), out.size());
        *count = r.U32();
        if (!r.Ok())
            return RPC_E_INVALID_DATA;
    }
    return hr;
}

HRESULT ProxyGetIDsOfNames(ComRemoteObject* remote, REFIID iid, REFIID riid, const WCHAR* const* names, UINT count,
                           LCID lcid, DISPID* ids)
{
    if ((count && !names) || !ids)
        return E_POINTER;
    if (count > kMaxArgs)
        return E_INVALIDARG;
    ComWireWriter in(remote->Objects());
    in.Guid(riid);
    in.U32(count);
    for (UINT i = 0; i < count; ++i) in.Text(names[i]);
    in.U32(lcid);
    std::vector<std::uint8_t> out;
    HRESULT hr = remote->Call(iid, kSlotGetIDsOfNames, in, out);
    // Filled in after the call whether or not it succeeded, so a failed call leaves DISPID_UNKNOWN
    // in each entry. The stub sends no ids with a failure.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (SUCCEEDED(hr)) {
        ComWireReader r(out.data(), out.size());
        for (UINT i = 0; i < count; ++i) ids[i] = r.I32();
        if (!r.Ok())
            return RPC_E_INVALID_DATA;
    }
    return hr;
}

// Wire order: id, riid, lcid, flags, argument count, arguments, named count, named ids, result
// flag. StubDispatch must read them in this order. Arguments keep their order in rgvarg.
HRESULT ProxyInvoke(ComRemoteObject* remote, REFIID iid, DISPID id, REFIID riid, LCID lcid, WORD flags,
                    DISPPARAMS* params, VARIANT* result)
{
    const UINT args = params ? params->cArgs : 0;
    const UINT named = params ? params->cNamedArgs : 0;
    if ((args && !params->rgvarg) || (named && !params->rgdispidNamedArgs))
        return E_POINTER;
    // Named arguments are part of cArgs, so there cannot be more of them than arguments: 2
    // arguments with 3 named ids are refused.
    if (args > kMaxArgs || named > args)
        return E_INVALIDARG;
    ComWireWriter in(remote->Objects());
    in.I32(id);
    in.Guid(riid);
    in.U32(lcid);
    in.U16(flags);
    in.U32(args);
    // An argument of an unsupported type ends the call here, before anything is sent to the remote
    // object.
    for (UINT i = 0; i < args; ++i)
        if (HRESULT hr = in.Variant(params->rgvarg[i]); FAILED(hr))
            return hr;
    in.U32(named);
    for (UINT i = 0; i < named; ++i) in.I32(params->rgdispidNamedArgs[i]);
    // Tells the stub whether to send a result back. Without one the reply is left empty and is not
    // read.
    in.U8(result ? 1 : 0);
    std::vector<std::uint8_t> out;
    HRESULT hr = remote->Call(iid, kSlotInvoke, in, out);
    if (SUCCEEDED(hr) && result) {
        VariantClear(result);
        ComWireReader r(out.data(), out.size());
        if (!r.Variant(result))
            return RPC_E_INVALID_DATA;
    }
    return hr;
}

// Server side of the three proxy functions above: decodes the arguments, calls the object and
// writes the reply only on success. Arguments are fully read and checked before the object is
// called, so damaged data never reaches it.
HRESULT StubDispatch(IDispatch* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out)
{
    switch (method) {
    case kSlotGetTypeInfoCount: {
        UINT count = 0;
        HRESULT hr = object->GetTypeInfoCount(&count);
        if (SUCCEEDED(hr))
            out.U32(count);
        return hr;
    }
    case kSlotGetIDsOfNames: {
        const IID riid = in.Guid();
        const std::uint32_t count = in.U32();
        if (!in.Ok() || count > kMaxArgs)
            return RPC_E_INVALID_DATA;
        // Sized once and not resized afterwards. The pointers in names refer to the strings inside
        // texts, and moving a short string would leave them dangling.
        std::vector<std::u16string> texts(count);
        std::vector<const WCHAR*> names(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            texts[i] = in.Text();
            names[i] = texts[i].c_str();
        }
        const LCID lcid = in.U32();
        if (!in.Ok())
            return RPC_E_INVALID_DATA;
        std::vector<DISPID> ids(count, DISPID_UNKNOWN);
        HRESULT hr = object->GetIDsOfNames(riid, names.data(), count, lcid, ids.data());
        if (SUCCEEDED(hr))
            for (DISPID d : ids) out.I32(d);
        return hr;
    }
    case kSlotInvoke: {
        const DISPID id = in.I32();
        const IID riid = in.Guid();
        const LCID lcid = in.U32();
        const WORD flags = in.U16();
        const std::uint32_t args = in.U32();
        if (!in.Ok() || args > kMaxArgs)
            return RPC_E_INVALID_DATA;
        // CComVariant frees the decoded strings on each way out, including the early returns for
        // damaged data.
        std::vector<CComVariant> values(args);
        for (auto& v : values)
            if (!in.Variant(&v))
                return RPC_E_INVALID_DATA;
        const std::uint32_t named = in.U32();
        if (!in.Ok() || named > args)
            return RPC_E_INVALID_DATA;
        std::vector<DISPID> namedIds(named);
        for (auto& n : namedIds) n = in.I32();
        const bool wantResult = in.U8() != 0;
        if (!in.Ok())
            return RPC_E_INVALID_DATA;
        std::vector<VARIANTARG> raw(args);
        for (std::uint32_t i = 0; i < args; ++i) raw[i] = values[i]; // shallow: values keep ownership
        DISPPARAMS params;
        params.rgvarg = raw.empty() ? nullptr : raw.data();
        params.cArgs = args;
        params.rgdispidNamedArgs = namedIds.empty() ? nullptr : namedIds.data();
        params.cNamedArgs = named;
        CComVariant result;
        EXCEPINFO info;
        UINT argErr = 0;
        HRESULT hr = object->Invoke(id, riid, lcid, flags, &params, wantResult ? &result : nullptr, &info, &argErr);
        // The exception strings belong to the caller of Invoke and are released here. They are not
        // part of the reply; the client sees only the HRESULT.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        // A result of a type the wire cannot carry turns a successful call into
        // DISP_E_TYPEMISMATCH, although the method has already run.
        if (SUCCEEDED(hr) && wantResult)
            if (HRESULT typeHr = out.Variant(result); FAILED(typeHr))
                return typeHr;
        return hr;
    }
    case 4: return E_NOTIMPL; // GetTypeInfo: no type information here
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace sv::com

namespace {

// --- IDispatch marshaler ---

class CDispatchProxy final : public CComDispatchProxy<IDispatch> {
public:
    using CComDispatchProxy::CComDispatchProxy;
};

// object must have become a void* from an IDispatch*; the cast back does no QueryInterface and
// adjusts no pointer.
HRESULT DispatchStub(void* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out)
{
    return sv::com::StubDispatch(static_cast<IDispatch*>(object), method, in, out);
}

// --- IClassFactory marshaler ---

constexpr std::uint32_t kSlotCreateInstance = 3;
// Slots count from the start of the method table. IUnknown takes 0 to 2, so the interface's own
// methods begin at 3. Proxy and stub share these constants.
constexpr std::uint32_t kSlotLockServer = 4;

class CClassFactoryProxy final : public CComProxy<IClassFactory> {
public:
    using CComProxy::CComProxy;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION; // an object in another process cannot be aggregated
        ComWireWriter in(remote_->Objects());
        in.Guid(riid);
        std::vector<std::uint8_t> out;
        HRESULT hr = remote_->Call(IClassFactory::iid, kSlotCreateInstance, in, out);
        if (FAILED(hr))
            return hr;
        // Needs the remote's object table, unlike the readers in the dispatch functions, because
        // the reply holds an object id to be imported as riid.
        ComWireReader r(out.data(), out.size(), remote_->Objects());
        if (HRESULT importHr = r.Interface(riid, ppv); FAILED(importHr))
            return importHr;
        // An id of 0 reads as success with a null pointer. It is turned into an error so that
        // success always comes with an object.
        return *ppv ? hr : E_UNEXPECTED;
    }
    HRESULT LockServer(BOOL lock) override
    {
        ComWireWriter in;
        in.U32(lock ? 1 : 0);
        return CallNoOut(kSlotLockServer, in);
    }
};

HRESULT ClassFactoryStub(void* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out)
{
    auto* factory = static_cast<IClassFactory*>(object);
    switch (method) {
    case kSlotCreateInstance: {
        const IID riid = in.Guid();
        if (!in.Ok())
            return RPC_E_INVALID_DATA;
        if (!ComFindInterfaceMarshaler(riid) && riid != IID_IUnknown)
            return E_NOINTERFACE; // the client could not use it
        // Whatever interface it is, its first three slots are IUnknown's.
        CComPtr<IUnknown> created;
        HRESULT hr = factory->CreateInstance(nullptr, riid, created.AsVoidOut());
        if (FAILED(hr))
            return hr;
        if (!created)
            return E_UNEXPECTED;
        // COM requires QueryInterface for IUnknown to give the same pointer each time for one
        // object, whichever interface is asked. Exporting that pointer instead of created
        // identifies the object independently of riid.
        CComPtr<IUnknown> identity;
        if (HRESULT qi = created->QueryInterface(IID_IUnknown, identity.AsVoidOut()); FAILED(qi))
            return qi;
        if (HRESULT ex = out.Interface(identity); FAILED(ex))
            return ex;
        return hr;
    }
    case kSlotLockServer: {
        const bool lock = in.U32() != 0;
        if (!in.Ok())
            return RPC_E_INVALID_DATA;
        if (!out.Objects())
            return E_UNEXPECTED;
        // The lock goes to the object table behind the writer; the factory's own LockServer is not
        // called.
        return out.Objects()->LockServer(lock ? TRUE : FALSE);
    }
    default: return RPC_E_INVALID_DATA;
    }
}

// Gives each proxy class a plain function with the signature that makeProxy expects.
template <class P>
std::unique_ptr<ComInterfaceProxy> MakeProxy(ComRemoteObject* remote)
{
    return std::make_unique<P>(remote);
}

MarshalerTable& Table()
{
    // Initialized once even when several threads arrive together. Being a pointer that is never
    // deleted, the table outlives the destructors of static objects that may still use it at exit.
    static MarshalerTable* table = [] {
        auto* t = new MarshalerTable; // used until the last proxy of the process goes
        t->byIid.emplace(IID_IClassFactory,
                         ComInterfaceMarshaler{IID_IClassFactory, &MakeProxy<CClassFactoryProxy>, &ClassFactoryStub});
        t->byIid.emplace(IID_IDispatch, ComInterfaceMarshaler{IID_IDispatch, &MakeProxy<CDispatchProxy>, &DispatchStub});
        return t;
    }();
    return *table;
}

} // namespace

// The first registration of an interface wins: emplace leaves an existing entry alone and the call
// answers S_FALSE. Since Table() adds the built-in entries first, IClassFactory and IDispatch
// cannot be replaced. IUnknown is refused.
HRESULT CoRegisterInterfaceMarshaler(const ComInterfaceMarshaler& marshaler)
{
    if (!marshaler.makeProxy || !marshaler.stub || marshaler.iid == IID_IUnknown)
        return E_INVALIDARG;
    MarshalerTable& t = Table();
    std::lock_guard lock(t.mutex);
    return t.byIid.emplace(marshaler.iid, marshaler).second ? S_OK : S_FALSE;
}

const ComInterfaceMarshaler* ComFindInterfaceMarshaler(REFIID iid)
{
    MarshalerTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.byIid.find(iid);
    return it == t.byIid.end() ? nullptr : &it->second; // entries are never removed
}
