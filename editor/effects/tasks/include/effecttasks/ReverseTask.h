#pragma once
// Reverses the selected channels of a section; the result goes to a sink
// (the document's temporary storage) and replaces the section afterwards.
#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

class CReverseTask final : public CProcessingTask {
public:
    // `audio` must answer IAudioSource. Unselected channels stay as they are.
    CReverseTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask);
    ~CReverseTask() override;

    std::string GetDescription() const override;
    // The section (limited to the document), when the run went through.
    bool GetResultRange(CSection& range) override;

private:
    bool Process() override;

    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    CSection m_section;
    DWORD m_dwChannelMask;
};
