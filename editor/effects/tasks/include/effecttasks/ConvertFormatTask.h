#pragma once
// Converts a whole document to another sample rate, channel count and
// resolution. The run streams the audio through the resampler into the
// document's temporary storage, which keeps the target resolution (with
// dithering); when finished, the task replaces the document's audio and
// format with the converted audio as one undo step (OnFinished).
#include <atomic>
#include <cstdint>

#include "effecttasks/ProcessingTask.h"

class CConvertFormatTask final : public CProcessingTask {
public:
    // Sets the storage's sample format (bits, ditherMode) and format (rate,
    // channels) at once. Rates outside 1..512000 Hz, channel counts outside
    // 1..8, resolutions other than 8, 16, 24, 32 and dither modes other
    // than 0..2 are refused: IsValid answers false and the run fails.
    CConvertFormatTask(IUnknown* audio, IUnknown* storage, long rate, short channels, short bits, long ditherMode);
    ~CConvertFormatTask() override;

    bool IsValid() const { return m_bValid; }

    // Frames read divided by the document's length.
    float GetProgress() const override;
    std::string GetDescription() const override;
    // Unless aborted or failed: one undo step that sets the new format and
    // replaces the audio. Always gives the storage back its 32-bit float
    // format without dithering.
    void OnFinished() override;

private:
    bool Process() override;

    CComPtr<IAudioData> m_pAudio;
    CComPtr<ITempStorage> m_pStorage;
    std::atomic<std::int64_t> m_nPosition{0};
    std::atomic<std::int64_t> m_nLength{1};
    LONG m_nTargetRate;
    SHORT m_nTargetChannels;
    SHORT m_nTargetBits;
    bool m_bValid = false;
};
