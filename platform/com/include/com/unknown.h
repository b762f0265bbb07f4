#pragma once
// IUnknown, interface identifiers and the reference-counting smart pointer.
//
// Interfaces are abstract C++ classes. Each declares its identifier as
//     static constexpr IID iid = MakeGuid("{...}");
// so that templates (CComPtr::As, ComQueryInterface, CoCreateInstance<T>)
// can find it; the named constants the program uses (IID_IAudioData, ...)
// are defined beside the interface as aliases of T::iid.
#include <atomic>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "win32/guid.h"
#include "win32/types.h"

struct IUnknown {
    static constexpr IID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // objects die through Release, never through delete of an interface
};
inline constexpr IID IID_IUnknown = IUnknown::iid;

// Objects and server locks alive in this module (the executable or one shared
// object): an in-process server may be unloaded only when it is zero. Every
// CComObject counts itself; IClassFactory::LockServer adds locks. Hidden
// visibility gives each module its own count even when several are loaded.
namespace svcom_detail {
__attribute__((visibility("hidden"))) inline std::atomic<long> moduleCount{0};
} // namespace svcom_detail
__attribute__((visibility("hidden"))) inline void ComModuleLock() noexcept
{
    svcom_detail::moduleCount.fetch_add(1, std::memory_order_relaxed);
}
__attribute__((visibility("hidden"))) inline void ComModuleUnlock() noexcept
{
    svcom_detail::moduleCount.fetch_sub(1, std::memory_order_acq_rel);
}
__attribute__((visibility("hidden"))) inline long ComModuleCount() noexcept
{
    return svcom_detail::moduleCount.load(std::memory_order_acquire);
}
// What DllCanUnloadNow answers: S_OK when nothing of the module is alive.
__attribute__((visibility("hidden"))) inline HRESULT ComModuleCanUnload() noexcept
{
    return ComModuleCount() == 0 ? S_OK : S_FALSE;
}

// Owns one reference. Copying adds a reference, moving transfers it.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p (AddRef).
    CComPtr(T* p) noexcept : p_(p) { if (p_) p_->AddRef(); }
    CComPtr(const CComPtr& o) noexcept : p_(o.p_) { if (p_) p_->AddRef(); }
    CComPtr(CComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // From a pointer to a class or interface derived from T
    // (CComPtr<IFoo> foo = CFoo::Create()).
    template <class U>
        requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
    CComPtr(const CComPtr<U>& o) noexcept : CComPtr(static_cast<T*>(o.Get()))
    {
    }
    template <class U>
        requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
    CComPtr(CComPtr<U>&& o) noexcept : p_(static_cast<T*>(o.Detach()))
    {
    }
    ~CComPtr() { if (p_) p_->Release(); }

    CComPtr& operator=(const CComPtr& o) noexcept { Reset(o.p_); return *this; }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != std::addressof(o)) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(T* p) noexcept { Reset(p); return *this; }
    CComPtr& operator=(std::nullptr_t) noexcept { Release(); return *this; }

    // Adopts a reference the caller already owns (no AddRef).
    static CComPtr Adopt(T* p) noexcept { CComPtr c; c.p_ = p; return c; }

    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    operator T*() const noexcept { return p_; }
    T* Get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // For out-parameters: releases what is held and hands out the slot.
    T** operator&() noexcept { Release(); return &p_; }
    T** GetAddressOf() noexcept { Release(); return &p_; }
    void** AsVoidOut() noexcept { Release(); return reinterpret_cast<void**>(&p_); }

    void Release() noexcept { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    // Gives the reference to the caller.
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    // Hands out a new reference (AddRef) into *out.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

    template <class U>
    HRESULT QueryInterface(CComPtr<U>& out) const noexcept
    {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(U::iid, out.AsVoidOut());
    }
    template <class U>
    CComPtr<U> As() const noexcept
    {
        CComPtr<U> out;
        if (p_) p_->QueryInterface(U::iid, out.AsVoidOut());
        return out;
    }

private:
    void Reset(T* p) noexcept
    {
        if (p) p->AddRef();
        T* old = std::exchange(p_, p);
        if (old) old->Release();
    }
    T* p_ = nullptr;
};

// Implementation help for COM classes: thread-safe reference count and a
// QueryInterface over a list of interfaces the class derives from.
//
//   class CFoo final : public CComObject<CFoo, IFoo, IBar> { ... };
//   CComPtr<IFoo> foo = CFoo::Create(args...);
//
// The first interface answers IUnknown. Objects start with count 0; Create
// returns them held by one CComPtr. Each live object keeps its module loaded
// (see ComModuleCount).
template <class Derived, class... Interfaces>
class CComObject : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!FindInterface<Interfaces...>(riid, ppv)) {
            return static_cast<Derived*>(this)->QueryExtraInterface(riid, ppv);
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }

    template <class... Args>
    static CComPtr<Derived> Create(Args&&... args)
    {
        return CComPtr<Derived>(new Derived(std::forward<Args>(args)...));
    }

    // Hook for interfaces the class answers without deriving from them
    // (aggregated helpers, tear-offs). Must AddRef what it hands out.
    HRESULT QueryExtraInterface(REFIID, void** ppv) { *ppv = nullptr; return E_NOINTERFACE; }

protected:
    CComObject() noexcept { ComModuleLock(); }
    virtual ~CComObject() { ComModuleUnlock(); }

private:
    template <class T, class... Ts> struct FirstOf { using type = T; };
    using First = typename FirstOf<Interfaces...>::type;

    template <class I, class... Rest>
    bool FindInterface(REFIID riid, void** ppv)
    {
        if (MatchesInterface<I>(riid)) {
            *ppv = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(Rest) > 0)
            return FindInterface<Rest...>(riid, ppv);
        return false;
    }

    // An interface answers its own IID and those of the interfaces it
    // extends, when it lists them as `using Bases = std::tuple<Base...>`.
    template <class I>
    static bool MatchesInterface(REFIID riid)
    {
        if (riid == I::iid) return true;
        if constexpr (requires { typename I::Bases; })
            return MatchesBases(riid, static_cast<typename I::Bases*>(nullptr));
        return false;
    }
    template <class... B>
    static bool MatchesBases(REFIID riid, std::tuple<B...>*)
    {
        return (MatchesInterface<B>(riid) || ...);
    }

    std::atomic<ULONG> refs_{0};
};
