#pragma once
// Scales the selected channels of a section so that their peak, or their RMS
// level, reaches a target level. Two passes: the first measures, the second
// writes the scaled section to a sink (the document's temporary storage),
// whose content then replaces the section as one undo step "Normalize".
//
// Measuring: the peak is the largest magnitude over the selected channels
// (for a whole recording read from its level summaries, not its samples);
// the RMS is sqrt(sum of the squares of every selected sample / frames of
// the section). The divisor is the section's frames, not frames x selected
// channels, so two equally loud channels measure sqrt(2) x their own RMS.
// The squares are summed in double: a float sum of a long section loses most
// of its later terms. Nothing is limited: scaled samples above 1.0 in
// magnitude are written as they are.
//
// There is no result (GetResultRange false, the section stays as it was) for
// a silent section, after an abort in either pass, and when an open, a read
// or a write failed.
#include "effecttasks/SectionTask.h"

class CNormalizeTask final : public CSectionTask {
public:
    // `targetLevel` is a linear amplitude (1.0 = full scale); `rms` measures
    // the RMS level in place of the peak.
    CNormalizeTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask, float targetLevel, bool rms);
    ~CNormalizeTask() override;

    // Its description is string 391 "Normalize".
    // Progress: the measuring pass covers 0 .. 0.5, the scaling pass 0.5 .. 1.

    // What the measuring pass found (valid once the run has passed it).
    float GetPeak() const { return m_fPeak; }
    double GetSumOfSquares() const { return m_dSumOfSquares; }

private:
    bool ProcessSection(effecttasks::CReader& reader, LONG rate, int channels) override;
    void Report(std::int64_t position);
    // The peak over the selected channels from the audio's level summaries:
    // false (peak untouched) unless the section is all of an IAudioData.
    bool SummaryPeak(std::int64_t start, std::int64_t end, int channels, float& peak) const;

    float m_fPeak = 0.0f;
    double m_dSumOfSquares = 0.0;
    float m_fTargetLevel;
    bool m_bRMS;
};
