// Arrays of fixed-size numbers.
#include "win32/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Zero marks a type that cannot be stored; SafeArrayCreate refuses it before CountElements would
// divide by it.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I2: return 2;
    case VT_I4: case VT_UI4: case VT_R4: return 4;
    default: return 0;
    }
}

// Bytes of the header with `dims` bounds.
std::size_t HeaderSize(UINT dims)
{
    // The bounds follow the header directly in one block, so the header's size has to leave them
    // aligned.
    static_assert(sizeof(SAFEARRAY) % alignof(SAFEARRAYBOUND) == 0);
    return sizeof(SAFEARRAY) + dims * sizeof(SAFEARRAYBOUND);
}

// Element count over the given bounds; false on overflow of the byte size.
bool CountElements(const SAFEARRAYBOUND* bounds, UINT dims, ULONG elementSize, std::size_t& count)
{
    std::size_t total = 1;
    // Dividing instead of multiplying keeps the test itself from overflowing. With 4-byte elements
    // and a 64-bit size_t the limit is 2^61 - 1; for two bounds of 2^31 the second pass compares
    // 2^31 with 2^30 - 1 and refuses.
    const std::size_t limit = static_cast<std::size_t>(PTRDIFF_MAX) / elementSize;
    for (UINT d = 0; d < dims; ++d) {
        const std::size_t n = bounds[d].cElements;
        // An empty dimension skips the division and makes the total 0.
        if (n != 0 && total > limit / n)
            return false;
        total *= n;
    }
    count = total;
    return true;
}

std::size_t DataBytes(const SAFEARRAY* a)
{
    std::size_t count = 0;
    // The result goes unchecked because creation and redimensioning refuse bounds that overflow.
    CountElements(a->rgsabound, a->cDims, a->cbElements, count);
    return count * a->cbElements;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds)
{
    const ULONG size = ElementSize(vt);
    if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds)
        return nullptr;
    std::size_t count = 0;
    if (!CountElements(bounds, dims, size, count))
        return nullptr;
    void* data = nullptr;
    // An empty array gets a header but a null pvData, so null data is a normal state, not a failed
    // allocation.
    if (count > 0) {
        data = std::calloc(count, size);
        if (!data)
            return nullptr;
    }
    void* block = std::malloc(HeaderSize(dims));
    if (!block) {
        std::free(data);
        return nullptr;
    }
    auto* a = new (block) SAFEARRAY;
    a->cDims = static_cast<USHORT>(dims);
    a->vt = vt;
    a->cbElements = size;
    a->pvData = data;
    auto* boundStore = static_cast<unsigned char*>(block) + sizeof(SAFEARRAY);
    for (UINT d = 0; d < dims; ++d)
        new (boundStore + d * sizeof(SAFEARRAYBOUND)) SAFEARRAYBOUND(bounds[d]);
    // rgsabound points into the array's own block: freeing the block frees the bounds too, and a
    // bytewise copy of the header would still refer to the original's bounds.
    a->rgsabound = std::launder(reinterpret_cast<SAFEARRAYBOUND*>(boundStore));
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound;
    bound.cElements = elements;
    bound.lLbound = lowerBound;
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    // A refused array stays intact and still belongs to the caller.
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // The data goes first because its pointer lives in the header; the header was built with
    // placement new in malloc memory, hence the explicit destructor call and free.
    std::free(array->pvData);
    array->~SAFEARRAY();
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // One more lock would wrap the count to 0 and make a locked array look free to resize or
    // destroy.
    if (array->cLocks == 0xFFFFFFFFu)
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

// Takes a lock along with the pointer, so each success needs a matching SafeArrayUnaccessData;
// until then resizing and destroying are refused. For an empty array the pointer handed out is
// null.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr))
        return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

UINT SafeArrayGetDim(const SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(const SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    // Dimensions count from 1, so dimension 1 is rgsabound[0].
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    // Lower bound 5 with 3 elements answers 7; lower bound 0 with none answers -1.
    const SAFEARRAYBOUND& b = array->rgsabound[dim - 1];
    // The upper bound of an empty dimension is lower bound - 1; computed in
    // 64 bits and answered in the 32-bit range the interface has.
    *bound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + static_cast<LONGLONG>(b.cElements) - 1);
    return S_OK;
}

ULONGLONG SafeArrayGetTotalCount(const SAFEARRAY* array)
{
    if (!array)
        return 0;
    std::size_t count = 0;
    CountElements(array->rgsabound, array->cDims, array->cbElements, count);
    return count;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Kept to undo the change if the new size is refused or cannot be allocated. The old byte
    // count must be taken before the new bound goes in, since it is computed from the bounds.
    SAFEARRAYBOUND saved = array->rgsabound[0];
    const std::size_t oldBytes = DataBytes(array);
    array->rgsabound[0] = *bound;
    std::size_t count = 0;
    if (!CountElements(array->rgsabound, array->cDims, array->cbElements, count)) {
        array->rgsabound[0] = saved;
        return E_OUTOFMEMORY;
    }
    const std::size_t newBytes = count * array->cbElements;
    // The new bound is already stored, so a change of the lower bound alone ends here with the
    // data untouched.
    if (newBytes == oldBytes)
        return S_OK;
    // Handled apart because realloc with size 0 does not behave the same everywhere.
    if (newBytes == 0) {
        std::free(array->pvData);
        array->pvData = nullptr;
        return S_OK;
    }
    // In place where the allocator can (a block read short of its size is
    // trimmed, not copied); the kept elements stay, new ones are zero.
    void* data = std::realloc(array->pvData, newBytes);
    // A failed realloc leaves the old block valid and still owned by the array, so only the bound
    // needs restoring.
    if (!data) {
        array->rgsabound[0] = saved;
        return E_OUTOFMEMORY;
    }
    // Growing from 3 to 5 four-byte elements clears bytes 12 to 19. From an empty array realloc
    // acts as malloc and the whole block is cleared.
    if (newBytes > oldBytes)
        std::memset(static_cast<unsigned char*>(data) + oldBytes, 0, newBytes - oldBytes);
    array->pvData = data;
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    // The copy has its own data and bounds, and the caller releases it with SafeArrayDestroy.
    SAFEARRAY* c = SafeArrayCreate(array->vt, array->cDims, array->rgsabound);
    if (!c)
        return E_OUTOFMEMORY;
    const std::size_t bytes = DataBytes(array);
    // Both pvData pointers are null for an empty array, and memcpy must not be given null.
    if (bytes > 0)
        std::memcpy(c->pvData, array->pvData, bytes);
    *copy = c;
    return S_OK;
}
