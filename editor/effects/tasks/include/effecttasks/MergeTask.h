#pragma once
// Brings the audio clipboard into a document: Paste inserts it, Mix Paste
// mixes it into the section with two levels, Overwrite Paste replaces the
// section with it. A clipboard of another rate is converted on the way;
// its channels are mapped onto the selected channels of the document. The
// task puts the result into the document itself when finished (OnFinished)
// as one undo step; it gives no result range.
#include <atomic>
#include <cstdint>

#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

class CMergeTask final : public CProcessingTask {
public:
    enum Mode : int {
        ModePaste = 1,     // insert at the section start (the section's end is not used)
        ModeMix = 2,       // clipboard x clipboard level + document x target level
        ModeOverwrite = 3, // the clipboard replaces the selected channels
    };

    // `clipboard` must answer IAudioSource; `clipboardChannels` is the mask
    // of channels copied into it. With `wholeClipboard` Mix and Overwrite
    // run over the whole clipboard even past the section end; otherwise they
    // stop at whichever of clipboard and section ends first.
    CMergeTask(const CTaskDocument& doc, IUnknown* clipboard, DWORD clipboardChannels, CSection range,
               DWORD channelMask, int mode, bool wholeClipboard, float clipboardLevel, float targetLevel);
    ~CMergeTask() override;

    // Clipboard frames read divided by those to process.
    float GetProgress() const override;
    // "Paste", "Mix Paste" or "Overwrite Paste"; also the undo step's name.
    std::string GetDescription() const override;
    // Unless aborted or failed: one undo step that puts the result in place.
    void OnFinished() override;

    // The clipboard channel that feeds target channel `t` (for tests and the
    // view's preview of the mapping); -1 for an unselected channel.
    int MapChannel(int t) const;

private:
    bool Process() override;

    CTaskDocument m_doc;
    CComPtr<IAudioSource> m_pTarget;
    CComPtr<IAudioSource> m_pClipboard;
    CComPtr<IAudioSink> m_pSink;
    int m_nMode;
    std::atomic<std::int64_t> m_nDone{0};
    std::atomic<std::int64_t> m_nTotal{1};
    CSection m_section;
    DWORD m_dwChannelMask;
    DWORD m_dwClipboardMask;
    LONG m_nTargetRate = 0;
    SHORT m_nTargetChannels = 0;
    LONG m_nClipboardRate = 0;      // read when the task is made
    SHORT m_nClipboardChannels = 0;
    float m_fClipboardLevel;
    float m_fTargetLevel;
    bool m_bWholeClipboard;
};
