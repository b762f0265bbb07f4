#pragma once
// Silences the selected channels of a section of a document. The task puts
// its result into the document itself when it has finished (OnFinished),
// as one undo step; it gives no result range.
#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"

class CMuteTask final : public CProcessingTask {
public:
    CMuteTask(CSection range, const CTaskDocument& doc, DWORD channelMask);
    ~CMuteTask() override;

    std::string GetDescription() const override;
    // On the user-interface thread after the run: replaces the section by
    // the muted audio, unless the run was aborted or failed.
    void OnFinished() override;

private:
    bool Process() override;

    CSection m_section;
    DWORD m_dwChannelMask;
    LONG m_nSampleRate = 0;
    SHORT m_nChannels = 0;
    CTaskDocument m_doc;
    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
};
