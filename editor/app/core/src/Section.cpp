/*
 * Shifts a section to lie inside given bounds with its length kept; one at least as long as the
 * bounds becomes the bounds.
 */
#include "appcore/Section.h"

void CSection::FitInto(const CSection& bounds)
{
    const std::int64_t length = GetLength();
    if (length >= bounds.GetLength()) {
        *this = bounds;
        return;
    }
    if (m_nEnd > bounds.m_nEnd) {
        // Length 40 ending at 120 in bounds 0..100 becomes 60..100.
        m_nStart = bounds.m_nEnd - length;
        m_nEnd = bounds.m_nEnd;
    } else if (m_nStart < bounds.m_nStart) {
        m_nStart = bounds.m_nStart;
        m_nEnd = bounds.m_nStart + length;
    }
}
