#pragma once
// Arrays of fixed-size numbers with bounds and a lock count, the container of
// float sample blocks (one dimension, VT_R4, lower bound 0).
//
// Elements are stored contiguously; for several dimensions the first bound
// varies slowest. The data of a new array is zero. While the lock count is
// not zero (SafeArrayAccessData / SafeArrayLock) the array can be neither
// destroyed nor resized: those calls answer DISP_E_ARRAYISLOCKED.
#include "win32/types.h"
#include "win32/vartype.h"

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

struct SAFEARRAY {
    USHORT cDims = 0;
    VARTYPE vt = VT_EMPTY;
    ULONG cbElements = 0; // bytes per element
    ULONG cLocks = 0;
    void* pvData = nullptr;
    SAFEARRAYBOUND* rgsabound = nullptr; // cDims entries, in the same allocation
};
using LPSAFEARRAY = SAFEARRAY*;

// Element types an array may hold: VT_I2, VT_I4, VT_UI4, VT_R4.
// Null for another type, no dimensions, or a size beyond addressable memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Null is accepted (S_OK). DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);

HRESULT SafeArrayLock(SAFEARRAY* array);
// E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and hands out its element pointer.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

UINT SafeArrayGetDim(const SAFEARRAY* array); // 0 for null
UINT SafeArrayGetElemsize(const SAFEARRAY* array); // 0 for null
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
// dim counts from 1. DISP_E_BADINDEX for a dimension the array does not have.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound);
// Total number of elements over all dimensions; 0 for null.
ULONGLONG SafeArrayGetTotalCount(const SAFEARRAY* array);

// Changes the first bound: the leading elements are kept, new ones are zero.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);
// A new array with the same type, bounds and contents.
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);
