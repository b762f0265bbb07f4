#pragma once
// Tagged values, as event arguments carry them: empty, 16/32-bit integers,
// 32-bit float, string (BSTR, owned) and object (IUnknown, one reference held).
#include <string_view>
#include <utility>

#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/vartype.h"

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        SHORT iVal;
        LONG lVal;
        ULONG ulVal;
        float fltVal;
        BSTR bstrVal;
        IUnknown* punkVal;
    };
    VARIANT() noexcept : punkVal(nullptr) {} // clears the whole value slot
};
using VARIANTARG = VARIANT;

// Makes the value empty without looking at what it held.
void VariantInit(VARIANT* v);
// Frees what the value owns (string, object reference) and makes it empty.
// DISP_E_BADVARTYPE (value untouched) for a type outside the supported set.
HRESULT VariantClear(VARIANT* v);
// dst becomes an independent copy of src (strings duplicated, objects AddRef'd);
// dst is cleared first. E_OUTOFMEMORY leaves dst empty.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

// Owns one VARIANT's contents.
class CComVariant : public VARIANT {
public:
    CComVariant() noexcept = default;
    CComVariant(SHORT v) noexcept { vt = VT_I2; iVal = v; }
    CComVariant(LONG v) noexcept { vt = VT_I4; lVal = v; }
    CComVariant(ULONG v) noexcept { vt = VT_UI4; ulVal = v; }
    CComVariant(float v) noexcept { vt = VT_R4; fltVal = v; }
    // Strings are copied.
    CComVariant(const WCHAR* text) { SetString(SysAllocString(text)); }
    CComVariant(std::string_view utf8) { SetString(SysAllocString(utf8)); }
    CComVariant(const char* utf8) { SetString(SysAllocString(utf8)); }
    // Holds one reference to the object (null gives VT_UNKNOWN with null).
    CComVariant(IUnknown* object) noexcept
    {
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object) object->AddRef();
    }
    CComVariant(const VARIANT& other) { VariantCopy(this, &other); }
    CComVariant(const CComVariant& other) : VARIANT() { VariantCopy(this, &other); }
    CComVariant(CComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    CComVariant& operator=(CComVariant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    // Gives the contents to *dst (which must be empty or cleared) and becomes empty.
    HRESULT Detach(VARIANT* dst)
    {
        if (!dst) return E_POINTER;
        HRESULT hr = VariantClear(dst);
        if (FAILED(hr)) return hr;
        *dst = *this;
        VariantInit(this);
        return S_OK;
    }

private:
    void SetString(BSTR text) noexcept
    {
        vt = VT_BSTR;
        bstrVal = text;
    }
};
