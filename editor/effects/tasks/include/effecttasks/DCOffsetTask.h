#pragma once
// Removes the DC offset of the selected channels of a section: the mean of
// the section's first five seconds is subtracted from the whole section.
// The result goes to a sink and replaces the section afterwards.
#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

class CDCOffsetTask final : public CProcessingTask {
public:
    // Seconds at the section start over which the offset is measured.
    static constexpr int kAnalysisSeconds = 5;

    CDCOffsetTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask);
    ~CDCOffsetTask() override;

    std::string GetDescription() const override;
    bool GetResultRange(CSection& range) override;

private:
    bool Process() override;

    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    CSection m_section;
    DWORD m_dwChannelMask;
};
