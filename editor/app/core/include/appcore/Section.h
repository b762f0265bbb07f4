#pragma once
// A range of sample frames of one document: a selection, the visible range of
// a view, the range a task works on, a region marker, a found track.
#include <cstdint>

class CSection {
public:
    // The empty range (0, 0).
    CSection() = default;
    // The range [start, end). Nothing enforces start <= end; callers that
    // build a section keep that order.
    CSection(std::int64_t start, std::int64_t end) : m_nStart(start), m_nEnd(end) {}
    CSection(const CSection&) = default;
    CSection& operator=(const CSection&) = default;
    virtual ~CSection() = default;

    // End minus start.
    std::int64_t GetLength() const { return m_nEnd - m_nStart; }

    // Moves or shrinks the range so that it lies inside `bounds`, as a view
    // range must after its document got shorter:
    // - a range shorter than the bounds keeps its length and is shifted left
    //   to end at the bounds' end, or right to start at the bounds' start,
    //   or left where it is when it already lies inside;
    // - a range at least as long as the bounds becomes the bounds.
    void FitInto(const CSection& bounds);

    friend bool operator==(const CSection& a, const CSection& b)
    {
        return a.m_nStart == b.m_nStart && a.m_nEnd == b.m_nEnd;
    }

    std::int64_t m_nStart = 0; // first sample frame
    std::int64_t m_nEnd = 0;   // one past the last sample frame
};
