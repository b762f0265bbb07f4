/*
 * Holds a one-dimensional SAFEARRAY, tracking whether it must be destroyed here and whether its
 * data is locked. AccessData locks once and hands out the same pointer until UnaccessData; Detach
 * and Destroy release that lock first.
 */
#include "common/SafeArrayBuffer.h"

#include <utility>

CSafeArrayBuffer::~CSafeArrayBuffer()
{
    Destroy();
}

VARTYPE CSafeArrayBuffer::GetVarType() const
{
    VARTYPE vt = VT_EMPTY;
    if (m_pArray && FAILED(SafeArrayGetVartype(m_pArray, &vt))) vt = VT_EMPTY;
    return vt;
}

void* CSafeArrayBuffer::AccessData()
{
    if (m_bAccessed) return m_pData;
    if (!m_pArray) return nullptr;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(m_pArray, &data))) return nullptr;
    m_pData = data;
    m_bAccessed = true;
    return m_pData;
}

void CSafeArrayBuffer::UnaccessData()
{
    if (m_bAccessed && SUCCEEDED(SafeArrayUnaccessData(m_pArray))) {
        m_bAccessed = false;
        m_pData = nullptr;
    }
}

ULONG CSafeArrayBuffer::GetCount() const
{
    LONG lower = 0;
    LONG upper = -1;
    if (!m_pArray || FAILED(SafeArrayGetLBound(m_pArray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(m_pArray, 1, &upper)))
        return 0;
    // Widened so extreme bounds cannot overflow; bounds 0 and -1 give 0, and 3 to 7 give 5.
    return static_cast<ULONG>(static_cast<LONGLONG>(upper) - lower + 1);
}

SAFEARRAY* CSafeArrayBuffer::Detach()
{
    UnaccessData();
    m_bOwned = false;
    return std::exchange(m_pArray, nullptr);
}

bool CSafeArrayBuffer::Attach(SAFEARRAY* array)
{
    if (SafeArrayGetDim(array) != 1) return false;
    // Attaching the array already held must not destroy it, only drop the lock.
    if (array != m_pArray) Destroy();
    else UnaccessData();
    m_pArray = array;
    m_bOwned = true;
    return true;
}

bool CSafeArrayBuffer::Create(VARTYPE vt, ULONG count)
{
    if (m_pArray) return false;
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, count);
    if (!array) return false;
    m_pArray = array;
    m_bOwned = true;
    return true;
}

void CSafeArrayBuffer::Destroy()
{
    UnaccessData();
    SAFEARRAY* array = std::exchange(m_pArray, nullptr);
    // An array not owned is merely forgotten.
    if (std::exchange(m_bOwned, false)) SafeArrayDestroy(array);
    m_bAccessed = false;
    m_pData = nullptr;
}

bool CSafeArrayBuffer::Resize(ULONG count)
{
    if (!m_pArray) return false;
    if (GetCount() == count) return true;
    // Made before the old array goes, so a failure keeps the old one. Elements are not carried
    // over.
    SAFEARRAY* fresh = SafeArrayCreateVector(GetVarType(), 0, count);
    if (!fresh) return false;
    Destroy();
    m_pArray = fresh;
    m_bOwned = true;
    return true;
}
