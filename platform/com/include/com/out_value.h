#pragma once
// Answering a getter through its out-parameter.
#include "win32/types.h"

// Stores value in *out and answers S_OK; a null out answers E_POINTER and
// stores nothing. For plain values only: the value is computed before the
// check, so nothing that allocates (a BSTR) or needs an AddRef belongs here.
template <class T, class V>
HRESULT ReturnOut(T* out, const V& value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}
