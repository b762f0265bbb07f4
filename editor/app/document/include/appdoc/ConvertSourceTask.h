#pragma once
// Brings decoded audio to a document's format before it is inserted: reads a
// source, converts its rate and channel count with the resampler and writes
// the result as new content of a sink (the document's temporary storage).
// The source must stay readable while the sink receives new content (the
// storage's sources are snapshots, so both may be the same storage).
#include <atomic>
#include <cstdint>
#include <string>

#include "appcore/BaseTask.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"

class CConvertSourceTask final : public CBaseTask {
public:
    CConvertSourceTask(IAudioSource* source, IAudioSink* sink, LONG targetRate, SHORT targetChannels);
    ~CConvertSourceTask() override;

    float GetProgress() const override;
    std::string GetDescription() const override;
    // True once a run went through to its end (not aborted, nothing failed).
    bool Succeeded() const { return m_bSucceeded.load(); }

private:
    int Run() override;
    bool Convert();

    CComPtr<IAudioSource> m_pSource;
    CComPtr<IAudioSink> m_pSink;
    LONG m_nTargetRate;
    SHORT m_nTargetChannels;
    std::atomic<std::int64_t> m_nDone{0};
    std::atomic<std::int64_t> m_nLength{1};
    std::atomic<bool> m_bSucceeded{false};
};
