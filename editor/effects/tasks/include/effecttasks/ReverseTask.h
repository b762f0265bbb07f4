#pragma once
// Reverses the selected channels of a section; the result goes to a sink
// (the document's temporary storage) and replaces the section afterwards.
#include "effecttasks/SectionTask.h"

class CReverseTask final : public CSectionTask {
public:
    // The description: string 369, "Reversing".
    static constexpr unsigned kDescription = 369;

    CReverseTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask)
        : CSectionTask(audio, sink, range, channelMask, kDescription)
    {
    }
    ~CReverseTask() override { StopWorker(); }

private:
    bool ProcessSection(effecttasks::CReader& reader, LONG rate, int channels) override;
};
