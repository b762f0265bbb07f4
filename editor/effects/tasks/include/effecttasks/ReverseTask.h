#pragma once
// Reverses the selected channels of a section; the result goes to a sink
// (the document's temporary storage) and replaces the section afterwards.
#include "effecttasks/SectionTask.h"

class CReverseTask final : public CSectionTask {
public:
    CReverseTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask);
    ~CReverseTask() override;

    std::string GetDescription() const override;

private:
    bool Process() override;
};
