#pragma once
// Common frame of the tasks that compute a new version of a section of a
// document's audio into a sink (the document's temporary storage); the
// result replaces the section afterwards.
#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

namespace effecttasks {
class CSinkSession;
}

class CSectionTask : public CProcessingTask {
public:
    // The section (limited to the document), when the run went through.
    bool GetResultRange(CSection& range) override;

protected:
    // `audio` must answer IAudioSource. Unselected channels stay as they are.
    CSectionTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask);

    // The start of a run: reads the source's format, limits the section to
    // the source, gives the sink the format and begins its session. False
    // when any of it fails.
    bool BeginSection(effecttasks::CSinkSession& session, LONG& rate, int& channels);

    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    CSection m_section;
    DWORD m_dwChannelMask;
};
