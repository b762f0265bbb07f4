#pragma once
// Removes the DC offset of the selected channels of a section: the mean of
// the section's first five seconds is subtracted from the whole section.
// The result goes to a sink and replaces the section afterwards.
#include "effecttasks/SectionTask.h"

class CDCOffsetTask final : public CSectionTask {
public:
    // Seconds at the section start over which the offset is measured.
    static constexpr int kAnalysisSeconds = 5;
    // The description: string 395, "Remove DC offset".
    static constexpr unsigned kDescription = 395;

    CDCOffsetTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask)
        : CSectionTask(audio, sink, range, channelMask, kDescription)
    {
    }
    ~CDCOffsetTask() override { StopWorker(); }

private:
    bool ProcessSection(effecttasks::CReader& reader, LONG rate, int channels) override;
};
