#pragma once
// The job behind CLSID_FormatConverter (see engine/format_converter.h).
//
// The converter's sink and source are small objects of their own that share
// the conversion state (ConverterPipe) with the job: the import filter holds
// the sink and the export filter the source for as long as they live, and
// neither of them holding the job keeps the three from freeing one another.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ExportFilter.h"
#include "common/IAudioTransform.h"
#include "engine/audio_stream.h"
#include "engine/core_task_base.h"
#include "engine/format_converter.h"
#include "engine/resampler.h"
#include "engine/sample_rounding.h"

namespace sv::filters {

// Producer-to-export state of one conversion. The sink side runs on the
// producer's thread, the source side on the export's.
class ConverterPipe {
public:
    ConverterPipe() = default;
    ConverterPipe(const ConverterPipe&) = delete;
    ConverterPipe& operator=(const ConverterPipe&) = delete;
    ~ConverterPipe();
    // Fixed before the run.
    LONG inRate = 0;
    SHORT inChannels = 0;
    LONG outRate = 0;
    SHORT outChannels = 0;
    SHORT bits = 32;
    LONG dither = 0;
    LONGLONG outLength = 0;
    CComPtr<IAudioSink> sink; // push mode: converted frames go here, no queue
    bool initialised = false;
    // Run over every converted block, in order (producer thread).
    std::vector<CComPtr<IAudioTransform>> effects;

    // Sink side.
    HRESULT SetFormat(LONG sampleRate, SHORT channels);
    HRESULT Begin();
    HRESULT Write(SAFEARRAY* block);
    HRESULT End();
    // Source side.
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block);
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame);
    HRESULT OpenReader(AUDIOREADER* reader);
    HRESULT CloseReader(AUDIOREADER reader);

    // Ends the queue with an error: both ends stop waiting.
    void Fail(HRESULT hr);
    void ClearError();
    // The producer's job succeeded: after what is queued, the stream ends.
    void Confirm();
    // Frames delivered to the export (pull mode) or the sink (push mode).
    LONGLONG Done();
    // Waits until something changes or the time passes.
    void WaitChange(int milliseconds);
    void Notify();

    // Two of the import filters' blocks: producer and export overlap.
    static constexpr LONGLONG kQueueFrames = 1 << 19;

private:
    HRESULT Convert(const float* samples, LONGLONG frames);
    // Runs out (interleaved, output channels) through the effects from index
    // first on; out receives what the last one gives back.
    HRESULT RunEffects(std::size_t first, std::vector<float>& out);
    HRESULT FlushEffects();
    HRESULT Deliver(std::vector<float>& out);
    // A buffer to fill, from the blocks the export has read (saves the
    // allocation and the page faults of a new one per block).
    std::vector<float> TakeSpare();

    // Producer thread only.
    SAFEARRAY* effectBlock_ = nullptr; // reused input block of the first effect
    bool convert_ = false;
    bool begun_ = false;
    sv::engine::Resampler resampler_;
    std::unique_ptr<sv::engine::SampleRounder> rounder_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queue_;
    std::vector<std::vector<float>> spare_;
    std::size_t headOffset_ = 0;
    LONGLONG queued_ = 0;
    LONGLONG produced_ = 0;
    LONGLONG delivered_ = 0;
    bool ended_ = false;
    HRESULT error_ = S_OK;
    bool readerOpen_ = false;
};

class CFormatConverter final
    : public CCoreTaskBase<CFormatConverter, IFormatConverter, IFormatConverterEffects> {
public:
    CFormatConverter();
    ~CFormatConverter() override;

    HRESULT SetSampleFormat(LONG ditherMode, SHORT bitsPerSample) override;
    HRESULT InitFromFilter(IUnknown* importFilter, IUnknown* target, LONG sampleRate, SHORT channels) override;
    HRESULT InitFromSource(IUnknown* source, IUnknown* target, LONG sampleRate, SHORT channels) override;
    HRESULT AddTransform(IUnknown* transform) override;
    HRESULT GetProgress(float* progress) override;

    // IAudioSink and IAudioSource are the pipe's own objects.
    HRESULT QueryExtraInterface(REFIID riid, void** ppv);

protected:
    HRESULT Run() override;

private:
    HRESULT InitTarget(IUnknown* target, LONG sampleRate, SHORT channels);
    HRESULT ReadSource();
    bool Started();
    void WaitForTask(ICoreTask* task, bool stopOnExportEnd);
    static void OnTaskEnded(void* context);

    std::shared_ptr<ConverterPipe> pipe_;
    CComPtr<IAudioSink> sinkSide_;
    CComPtr<IAudioSource> sourceSide_;
    CComPtr<ICoreTask> importTask_;
    CComPtr<IAudioSource> source_;
    CComPtr<ICoreTask> exportTask_;
};

} // namespace sv::filters
