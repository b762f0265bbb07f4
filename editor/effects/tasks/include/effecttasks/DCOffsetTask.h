#pragma once
// Removes the DC offset of the selected channels of a section: the mean of
// the section's first five seconds is subtracted from the whole section.
// The result goes to a sink and replaces the section afterwards.
#include "effecttasks/SectionTask.h"

class CDCOffsetTask final : public CSectionTask {
public:
    // Seconds at the section start over which the offset is measured.
    static constexpr int kAnalysisSeconds = 5;

    CDCOffsetTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask);
    ~CDCOffsetTask() override;

    std::string GetDescription() const override;

private:
    bool Process() override;
};
