#pragma once
// Class factories for classes written with CComObject.
//
//   CComPtr<IClassFactory> f = CComClassFactory<CFoo>::Create();
//   CoRegisterClassFactory(CLSID_Foo, f);             // in-process class
//   return ComClassObject<CFoo>(riid, ppv);          // in DllGetClassObject
//
// The factory creates T with T::Create() (T default-constructible) and does
// not aggregate. A factory object keeps its module loaded while it lives.
#include <new>

#include "com/com.h"

// What every factory shares: the out-pointer, a failed allocation and the
// server lock. Derived::Make(outer, riid, ppv) creates the object.
template <class Derived>
class CComClassFactoryBase : public CComObject<Derived, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        try {
            return static_cast<Derived*>(this)->Make(outer, riid, ppv);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock) ComModuleLock();
        else ComModuleUnlock();
        return S_OK;
    }
};

template <class T>
class CComClassFactory final : public CComClassFactoryBase<CComClassFactory<T>> {
public:
    HRESULT Make(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        CComPtr<T> object = T::Create();
        if (!object) return E_OUTOFMEMORY;
        return object->QueryInterface(riid, ppv);
    }
};

// A factory that calls a creation function; for classes built some other way
// (factory templates of a filter library, classes with arguments).
class CComFunctionClassFactory final : public CComClassFactoryBase<CComFunctionClassFactory> {
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
    explicit CComFunctionClassFactory(Creator creator) : creator_(creator) {}

    HRESULT Make(IUnknown* outer, REFIID riid, void** ppv) { return creator_(outer, riid, ppv); }

private:
    Creator creator_;
};

// Hands out a new factory of T asked for riid, as DllGetClassObject does.
template <class T>
HRESULT ComClassObject(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    try {
        return CComClassFactory<T>::Create()->QueryInterface(riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
