/*
 * Locks a SAFEARRAY of floats for the length of a scope and builds new ones from plain memory; the
 * destructor undoes the lock only when the constructor obtained it.
 */
#include "float_block.h"

#include <cstring>

namespace devices {

CFloatBlock::CFloatBlock(SAFEARRAY* block) : m_block(block)
{
    // A null block keeps the initial E_POINTER, so Result() fails with no further flag.
    if (!block) return;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) {
        m_hr = DISP_E_BADVARTYPE;
        return;
    }
    void* data = nullptr;
    m_hr = SafeArrayAccessData(block, &data);
    if (FAILED(m_hr)) return;
    m_accessed = true;
    m_data = static_cast<float*>(data);
    m_count = static_cast<ULONG>(SafeArrayGetTotalCount(block));
}

CFloatBlock::~CFloatBlock()
{
    if (m_accessed) SafeArrayUnaccessData(m_block);
}

SAFEARRAY* MakeFloatBlock(const float* data, ULONG count)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, count);
    // With a count of 0 the empty array is returned at once, before data is looked at.
    if (!block || count == 0) return block;
    void* p = nullptr;
    if (FAILED(SafeArrayAccessData(block, &p))) {
        SafeArrayDestroy(block);
        return nullptr;
    }
    std::memcpy(p, data, count * sizeof(float));
    SafeArrayUnaccessData(block);
    return block;
}

} // namespace devices
