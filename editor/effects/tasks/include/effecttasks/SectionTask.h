#pragma once
// Common frame of the tasks that compute a new version of a section of a
// document's audio into a sink (the document's temporary storage); the
// result replaces the section afterwards.
#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

namespace effecttasks {
class CReader;
class CSinkSession;
} // namespace effecttasks

class CSectionTask : public CProcessingTask {
public:
    // The section (limited to the document), when the run went through.
    bool GetResultRange(CSection& range) override;
    // The task's string-table entry (the one given when it was made).
    std::string GetDescription() const override;

protected:
    // `audio` must answer IAudioSource. Unselected channels stay as they are.
    // `nDescription` is the string id of the task's description.
    CSectionTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask, unsigned nDescription);

    // The work of a run over the section (m_section, limited to the source
    // by then): the sink has the source's format and an open content,
    // `reader` stands at the section's start. True when it went through; the
    // content is then completed.
    virtual bool ProcessSection(effecttasks::CReader& reader, LONG rate, int channels) = 0;

    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    CSection m_section;
    DWORD m_dwChannelMask;

private:
    bool Process() final;

    unsigned m_nDescription;
};
