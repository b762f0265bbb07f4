// Tagged values.
#include "win32/variant.h"

namespace {

bool IsSupported(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: case VT_I2: case VT_I4: case VT_UI4: case VT_R4: case VT_BSTR: case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

void VariantInit(VARIANT* v)
{
    if (!v)
        return;
    v->vt = VT_EMPTY;
    v->punkVal = nullptr; // the widest member: clears the whole value slot
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    // Refused before anything is released, so a value with an unknown tag is left as it was.
    if (!IsSupported(v->vt))
        return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if (v->vt == VT_UNKNOWN && v->punkVal)
        v->punkVal->Release();
    // Resetting the tag keeps a second clear from freeing the same value again.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src)
{
    if (!dst || !src)
        return E_INVALIDARG;
    // Without this, clearing dst would free the very value that is to be copied.
    if (dst == src)
        return S_OK;
    // Tested before dst is cleared, so an unsupported source costs dst nothing.
    if (!IsSupported(src->vt))
        return DISP_E_BADVARTYPE;
    HRESULT hr = VariantClear(dst);
    if (FAILED(hr))
        return hr;
    if (src->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (src->bstrVal) {
            // Copying by length keeps null characters inside the string. If it fails, dst is
            // already VT_EMPTY.
            copy = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        dst->vt = VT_BSTR;
        dst->bstrVal = copy;
        return S_OK;
    }
    *dst = *src;
    // The plain copy shares the pointer, so dst needs a reference of its own for its later
    // VariantClear.
    if (dst->vt == VT_UNKNOWN && dst->punkVal)
        dst->punkVal->AddRef();
    return S_OK;
}
