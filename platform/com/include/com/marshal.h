#pragma once
// Proxies and stubs: how an interface's calls cross to a local server.
//
// Every method call travels as (object, IID, method slot, arguments) and
// comes back as (HRESULT, out values). Slots count the vtable from 0
// (QueryInterface, AddRef, Release); IDispatch's four methods are 3-6, a
// dual interface's own methods start at 7. Arguments are written with
// ComWireWriter and read with ComWireReader: integers, GUIDs, BSTRs,
// HRESULTs, simple VARIANTs (empty, 16/32-bit integers, float, BSTR) and
// interface pointers (handed over by reference: the receiver gets a proxy).
//
// An interface crosses when a marshaler for its IID is registered in both
// processes: a proxy factory (client) and a stub function (server). IUnknown,
// IClassFactory and IDispatch are built in; a server's header offers a
// function that registers its own interfaces (see DXFilterTestRegisterMarshaler).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com/com.h"
#include "com/dispatch.h"
#include "win32/bstr.h"

// Passes interface pointers: the server side exports objects, the client
// side makes proxies for them.
class ComWireObjects {
public:
    virtual ~ComWireObjects() = default;
    // Server: an id under which the client reaches object (null: id 0).
    virtual HRESULT Export(IUnknown* object, std::uint64_t* id) = 0;
    // Client: a proxy of the exported object id, asked for riid.
    virtual HRESULT Import(std::uint64_t id, REFIID riid, void** ppv) = 0;
    // Server: a client's IClassFactory::LockServer.
    virtual HRESULT LockServer(BOOL lock) = 0;
};

class ComWireWriter {
public:
    explicit ComWireWriter(ComWireObjects* objects = nullptr) : objects_(objects) {}
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Hr(HRESULT v) { I32(v); }
    void Guid(const GUID& g);
    // UTF-16 units with their count; a null BSTR stays null.
    void Bstr(BSTR text);
    void Text(const WCHAR* text); // null-terminated, null allowed
    // DISP_E_TYPEMISMATCH for a type that does not cross (nothing written).
    HRESULT Variant(const VARIANT& v);
    // The object by reference (null allowed); the export's error otherwise.
    HRESULT Interface(IUnknown* object);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    ComWireObjects* Objects() const { return objects_; }

private:
    std::vector<std::uint8_t> bytes_;
    ComWireObjects* objects_;
};

// Reads what a writer wrote. A read past the end or a malformed value marks
// the reader bad (Ok() false) and gives zeros; callers check Ok() once.
class ComWireReader {
public:
    ComWireReader(const std::uint8_t* data, std::size_t size, ComWireObjects* objects = nullptr)
        : p_(data), left_(size), objects_(objects) {}
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    HRESULT Hr() { return I32(); }
    GUID Guid();
    // A new BSTR (the caller frees it), null when null was written.
    BSTR Bstr();
    std::u16string Text(bool* isNull = nullptr);
    // Into *v (cleared first); false when bad, *v then empty.
    bool Variant(VARIANT* v);
    // A proxy asked for riid (null when null was sent).
    HRESULT Interface(REFIID riid, void** ppv);
    bool Ok() const { return ok_; }
    std::size_t Left() const { return left_; }

private:
    bool Take(void* out, std::size_t n);
    const std::uint8_t* p_;
    std::size_t left_;
    ComWireObjects* objects_;
    bool ok_ = true;
};

// The client's handle on one remote object; interface proxies call through it.
class ComRemoteObject {
public:
    virtual ~ComRemoteObject() = default;
    // The object's identity (IUnknown); interface proxies forward to it.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Calls slot `method` of riid on the object: `in` holds the arguments;
    // on success the reply's out values are in `out` (its objects make
    // proxies). Answers the method's HRESULT, or RPC_E_* when the call did
    // not get through.
    virtual HRESULT Call(REFIID riid, std::uint32_t method, const ComWireWriter& in,
                         std::vector<std::uint8_t>& out) = 0;
    virtual ComWireObjects* Objects() = 0;
};

// An interface proxy as the proxy factory makes it: owned by its remote object.
class ComInterfaceProxy {
public:
    virtual ~ComInterfaceProxy() = default;
    virtual void* InterfacePointer() = 0;
};

// The base of a proxy of interface I: IUnknown goes to the remote object.
template <class I>
class CComProxy : public I, public ComInterfaceProxy {
public:
    explicit CComProxy(ComRemoteObject* remote) : remote_(remote) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return remote_->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return remote_->AddRef(); }
    ULONG Release() override { return remote_->Release(); }
    void* InterfacePointer() override { return static_cast<I*>(this); }

protected:
    // A call whose reply has no out values.
    HRESULT CallNoOut(std::uint32_t method, const ComWireWriter& in)
    {
        std::vector<std::uint8_t> out;
        return remote_->Call(I::iid, method, in, out);
    }
    ComRemoteObject* remote_;
};

// The four IDispatch methods of a dual interface's proxy (slots 3-6).
// GetTypeInfo answers E_NOTIMPL without a call (no type information here).
template <class I>
class CComDispatchProxy : public CComProxy<I> {
public:
    using CComProxy<I>::CComProxy;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
};

// The IDispatch slots, for proxies and stubs of dual interfaces.
namespace sv::com {
inline constexpr std::uint32_t kSlotGetTypeInfoCount = 3;
inline constexpr std::uint32_t kSlotGetIDsOfNames = 5;
inline constexpr std::uint32_t kSlotInvoke = 6;
inline constexpr std::uint32_t kFirstDualSlot = 7;

HRESULT ProxyGetTypeInfoCount(ComRemoteObject* remote, REFIID iid, UINT* count);
HRESULT ProxyGetIDsOfNames(ComRemoteObject* remote, REFIID iid, REFIID riid, const WCHAR* const* names, UINT count,
                           LCID lcid, DISPID* ids);
HRESULT ProxyInvoke(ComRemoteObject* remote, REFIID iid, DISPID id, REFIID riid, LCID lcid, WORD flags,
                    DISPPARAMS* params, VARIANT* result);
// Runs an IDispatch slot (3-6) on object for a stub; RPC_E_INVALID_DATA for
// a malformed request, E_NOTIMPL for slot 4 and DISP_E_MEMBERNOTFOUND for
// any other slot.
HRESULT StubDispatch(IDispatch* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out);
} // namespace sv::com

template <class I>
HRESULT CComDispatchProxy<I>::GetTypeInfoCount(UINT* count)
{
    return sv::com::ProxyGetTypeInfoCount(this->remote_, I::iid, count);
}
template <class I>
HRESULT CComDispatchProxy<I>::GetIDsOfNames(REFIID riid, const WCHAR* const* names, UINT count, LCID lcid,
                                            DISPID* ids)
{
    return sv::com::ProxyGetIDsOfNames(this->remote_, I::iid, riid, names, count, lcid, ids);
}
template <class I>
HRESULT CComDispatchProxy<I>::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*)
{
    return sv::com::ProxyInvoke(this->remote_, I::iid, id, riid, lcid, flags, params, result);
}

// A marshaler: the proxy factory makes a proxy bound to a remote object; the
// stub runs slot `method` on `object` (the pointer QueryInterface gave for
// the IID), reading arguments from in and writing out values to out (read
// by the proxy only when the answer is a success).
struct ComInterfaceMarshaler {
    IID iid{};
    std::unique_ptr<ComInterfaceProxy> (*makeProxy)(ComRemoteObject* remote) = nullptr;
    HRESULT (*stub)(void* object, std::uint32_t method, ComWireReader& in, ComWireWriter& out) = nullptr;
};

// Makes iid cross process boundaries in this process. S_FALSE when it
// already could (the first registration stays).
HRESULT CoRegisterInterfaceMarshaler(const ComInterfaceMarshaler& marshaler);
// The marshaler of iid, or null.
const ComInterfaceMarshaler* ComFindInterfaceMarshaler(REFIID iid);
