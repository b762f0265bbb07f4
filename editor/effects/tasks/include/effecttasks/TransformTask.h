#pragma once
// Runs a section of a document through effects and writes the result to a
// sink (the document's temporary storage); the document then replaces the
// section with it as one undo step named after the effect.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "appcore/Section.h"
#include "common/IAudioTransform.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

class CTransformTask final : public CProcessingTask {
public:
    // `audio` must answer IAudioSource. Channels whose bit is clear in
    // `channelMask` keep their unprocessed samples.
    CTransformTask(IUnknown* audio, IAudioSink* sink, IAudioTransform* transform, CSection range,
                   DWORD channelMask);
    ~CTransformTask() override;

    // Appends an effect that runs after the ones held (before Start).
    void AddTransform(IAudioTransform* transform);

    // The effect's name with one effect, "Processing" with several.
    std::string GetDescription() const override;
    // The section, when the run went through without abort or failure.
    bool GetResultRange(CSection& range) override;

private:
    bool Process() override;

    std::vector<CComPtr<IAudioTransform>> m_transforms;
    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    CSection m_section;
    DWORD m_dwChannelMask;
};
