/*
 * Copies an audio source into a sink at another sample rate and channel count, on a worker thread.
 * Run wraps Convert, which passes blocks from the reader through the resampler to the sink and
 * flushes the resampler before closing the sink. Progress is counted in source frames. The outcome
 * is kept in a success flag, since the worker's return value is always 0.
 */
#include "appdoc/ConvertSourceTask.h"

#include <algorithm>

#include "com/com.h"
#include "effecttasks/AudioResampler.h"
#include "resources/string_table.h"
#include "win32/safearray.h"

namespace {

constexpr ULONG kBlockFrames = 16384;

// Frees the array on every way out of a scope. A copy of the guard would free it twice.
struct ArrayGuard {
    SAFEARRAY* array = nullptr;
    ~ArrayGuard() { SafeArrayDestroy(array); }
};

} // namespace

CConvertSourceTask::CConvertSourceTask(IAudioSource* source, IAudioSink* sink, LONG targetRate, SHORT targetChannels)
    : m_pSource(source), m_pSink(sink), m_nTargetRate(targetRate), m_nTargetChannels(targetChannels)
{
    // Only a positive length is taken over, because GetProgress divides by it.
    LONGLONG length = 0;
    if (m_pSource && SUCCEEDED(m_pSource->GetLength(&length)) && length > 0)
        m_nLength = length;
}

CConvertSourceTask::~CConvertSourceTask() { StopWorker(); }

float CConvertSourceTask::GetProgress() const
{
    return static_cast<float>(static_cast<double>(m_nDone.load()) / static_cast<double>(m_nLength.load()));
}

std::string CConvertSourceTask::GetDescription() const { return LoadResString(132); }

int CConvertSourceTask::Run()
{
    m_bSucceeded = false;
    CoInitialize();
    const bool ok = Convert();
    if (!ok && m_pSink) {
        // Leave no part of the audio behind as if it were the whole.
        m_pSink->Begin();
        m_pSink->End();
    }
    // An abort after the last block still counts as no success.
    m_bSucceeded = ok && !IsAbortRequested();
    CoUninitialize();
    return 0;
}

bool CConvertSourceTask::Convert()
{
    if (!m_pSource || !m_pSink)
        return false;
    LONG sourceRate = 0;
    SHORT sourceChannels = 0;
    if (FAILED(m_pSource->GetFormat(&sourceRate, &sourceChannels)) || sourceChannels <= 0)
        return false;
    CAudioResampler resampler;
    if (!resampler.Init(sourceRate, m_nTargetRate, sourceChannels, m_nTargetChannels))
        return false;
    if (FAILED(m_pSink->SetFormat(m_nTargetRate, m_nTargetChannels)) || FAILED(m_pSink->Begin()))
        return false;

    CAudioSourceReader opened;
    if (FAILED(opened.Open(m_pSource)))
        return false;
    const AUDIOREADER reader = opened.Get();

    // Takes ownership of the array. Null is a failure, while an empty array is fine and is not
    // written.
    auto write = [this](SAFEARRAY* out) {
        ArrayGuard guard{out};
        if (!out)
            return false;
        return SafeArrayGetTotalCount(out) == 0 || SUCCEEDED(m_pSink->Write(out));
    };
    // Samples of all channels share one array: 16384 stereo frames take 32768 elements.
    const ULONG elements = kBlockFrames * static_cast<ULONG>(sourceChannels);
    for (;;) {
        if (IsAbortRequested())
            return false;
        ArrayGuard block{SafeArrayCreateVector(VT_R4, 0, elements)};
        if (!block.array)
            return false;
        const HRESULT hr = m_pSource->Read(reader, block.array);
        if (FAILED(hr))
            return false;
        const auto got = static_cast<ULONG>(SafeArrayGetTotalCount(block.array));
        if (got == 0)
            break;
        if (!resampler.Write(block.array) || !write(resampler.Read()))
            return false;
        m_nDone += got / static_cast<ULONG>(sourceChannels);
        SetProgress(GetProgress());
        // A success code other than S_OK marks the last block, which has been written by now.
        if (hr != S_OK)
            break;
    }
    // Writes what the resampler still holds back; without it the end of the audio would be
    // missing.
    if (!write(resampler.Flush()))
        return false;
    return SUCCEEDED(m_pSink->End());
}
