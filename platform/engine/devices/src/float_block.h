#pragma once
// Access to a float sample block for the length of a scope.
#include "win32/safearray.h"
#include "win32/types.h"

namespace devices {

class CFloatBlock {
public:
    // Locks the block when it is a one-dimensional array of VT_R4;
    // Result() tells why not otherwise.
    explicit CFloatBlock(SAFEARRAY* block);
    ~CFloatBlock();
    CFloatBlock(const CFloatBlock&) = delete;
    CFloatBlock& operator=(const CFloatBlock&) = delete;

    HRESULT Result() const { return m_hr; }
    float* Data() const { return m_data; }
    ULONG Count() const { return m_count; }

private:
    SAFEARRAY* m_block;
    HRESULT m_hr = E_POINTER;
    bool m_accessed = false;
    float* m_data = nullptr; // may be null for an empty block
    ULONG m_count = 0;
};

// A new block holding `count` floats copied from data (null on failure).
SAFEARRAY* MakeFloatBlock(const float* data, ULONG count);

} // namespace devices
