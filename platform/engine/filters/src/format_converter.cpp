/*
 * Converts a stream's rate, channel count and resolution, runs it through effects and passes it
 * on, either pushed into a sink or queued for an export job to read. Samples enter at
 * ConverterPipe::Write, from an import job or from ReadSource, and go through the resampler, the
 * effects and the rounder in Deliver. The pipe is shared by the converter and its sink and source
 * faces; its mutex guards the queue, the counters and the first error, and one condition variable
 * serves both waiting sides. An Init call has to come before Run, which starts the jobs, watches
 * them and signals success with Confirm or failure with Fail.
 */
#include "format_converter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/audio_format.h"
#include "engine/temp_storage.h"
#include "enginefilters/filter_interfaces.h"
#include "win32/safearray.h"

namespace sv::filters {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ using u128 = unsigned __int128;

// Frames per block when the converter reads a source itself.
constexpr LONG kReadFrames = 16384;

// Rounds up, so a started output frame counts as a whole one: 1000 frames from 44100 to 48000 Hz
// are 1088.4 and give 1089. The product is formed in 128 bits because a long length times a rate
// can pass 64. Zero or negative input gives 0.
LONGLONG ConvertedLength(LONGLONG frames, LONG fromRate, LONG toRate)
{
    if (frames <= 0 || fromRate <= 0 || toRate <= 0) return 0;
    const u128 n = static_cast<u128>(frames) * static_cast<u128>(toRate);
    return static_cast<LONGLONG>((n + static_cast<u128>(fromRate) - 1) / static_cast<u128>(fromRate));
}

bool ValidFormat(LONG rate, SHORT channels)
{
    return rate >= sv::engine::Resampler::kMinRate && rate <= sv::engine::Resampler::kMaxRate && channels >= 1 &&
           channels <= sv::engine::Resampler::kMaxChannels;
}

// Holds a float array's data locked for the length of a scope. Check hr before using data. The
// scope has to end before the array is resized or destroyed, which is why many uses below sit in
// braces of their own.
struct Access {
    SAFEARRAY* a;
    float* data = nullptr;
    HRESULT hr;
    explicit Access(SAFEARRAY* array) : a(array)
    {
        void* p = nullptr;
        hr = SafeArrayAccessData(a, &p);
        data = static_cast<float*>(p);
    }
    ~Access()
    {
        if (SUCCEEDED(hr)) SafeArrayUnaccessData(a);
    }
};

} // namespace

// ---- the pipe's two faces ---------------------------------------------------

class CConverterSink final : public CComObject<CConverterSink, IAudioSink> {
public:
    // The face shares ownership of the pipe, so whoever still holds the face after the converter
    // is gone calls into a live pipe.
    explicit CConverterSink(std::shared_ptr<ConverterPipe> pipe) : pipe_(std::move(pipe)) {}
    HRESULT Write(SAFEARRAY* block) override { return pipe_->Write(block); }
    HRESULT Begin() override { return pipe_->Begin(); }
    HRESULT End() override { return pipe_->End(); }
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override { return pipe_->SetFormat(sampleRate, channels); }

private:
    std::shared_ptr<ConverterPipe> pipe_;
};

class CConverterSource final : public CComObject<CConverterSource, IAudioSource> {
public:
    explicit CConverterSource(std::shared_ptr<ConverterPipe> pipe) : pipe_(std::move(pipe)) {}
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override { return pipe_->Read(reader, block); }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return pipe_->Seek(reader, frame); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override
    {
        // The fields are filled in even before an Init call, but the result then tells the caller
        // not to use them.
        if (sampleRate) *sampleRate = pipe_->outRate;
        if (channels) *channels = pipe_->outChannels;
        return pipe_->initialised ? S_OK : E_UNEXPECTED;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        if (!frames) return E_POINTER;
        *frames = pipe_->outLength;
        return pipe_->initialised ? S_OK : E_UNEXPECTED;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override { return pipe_->OpenReader(reader); }
    HRESULT CloseReader(AUDIOREADER reader) override { return pipe_->CloseReader(reader); }

private:
    std::shared_ptr<ConverterPipe> pipe_;
};

// ---- producer side ---------------------------------------------------------

ConverterPipe::~ConverterPipe()
{
    if (effectBlock_) SafeArrayDestroy(effectBlock_);
}

HRESULT ConverterPipe::SetFormat(LONG sampleRate, SHORT channels)
{
    if (!ValidFormat(sampleRate, channels)) return E_INVALIDARG;
    // Takes effect at the next Begin, which compares these values with the output format and sets
    // up the resampler.
    inRate = sampleRate;
    inChannels = channels;
    return S_OK;
}

HRESULT ConverterPipe::Begin()
{
    if (!initialised) return E_UNEXPECTED;
    // With equal rates and channel counts the resampler is left out and the samples go straight to
    // the effects.
    convert_ = inRate != outRate || inChannels != outChannels;
    if (convert_ && !resampler_.Init(inRate, outRate, inChannels, outChannels)) return E_INVALIDARG;
    rounder_ = std::make_unique<sv::engine::SampleRounder>(bits, dither, outChannels);
    for (auto& effect : effects) {
        // The effects work on the output format because they run after the resampler. Reset clears
        // what an earlier stream left in them.
        HRESULT hr = effect->SetFormat(outRate, outChannels);
        if (SUCCEEDED(hr)) hr = effect->Reset();
        if (FAILED(hr)) return hr;
    }
    {
        std::lock_guard lock(mutex_);
        // A failure already signalled stops a new stream here, before the queue is touched.
        if (FAILED(error_)) return error_;
        // New content replaces what an earlier Begin collected.
        queue_.clear();
        headOffset_ = 0;
        queued_ = 0;
        produced_ = 0;
        ended_ = false;
    }
    begun_ = true;
    if (sink) {
        HRESULT hr = sink->SetFormat(outRate, outChannels);
        // The sink learns the format before Begin, the same order ReadSource uses towards this
        // pipe.
        if (SUCCEEDED(hr)) hr = sink->Begin();
        return hr;
    }
    return S_OK;
}

// Last stage of the producer's path. It rounds the block, then either pushes it into the sink or
// queues it, waiting while the queue is full. It may move the vector's memory into the queue, so
// the caller must not use the contents afterwards.
HRESULT ConverterPipe::Deliver(std::vector<float>& out)
{
    if (out.empty()) return S_OK;
    // Rounding comes after resampling and effects, since both can produce values between the steps
    // of the target resolution.
    rounder_->Round(out.data(), out.size());
    const LONGLONG frames = static_cast<LONGLONG>(out.size()) / outChannels;
    if (sink) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(out.size()));
        if (!block) return E_OUTOFMEMORY;
        {
            Access a(block);
            // Destroying inside the scope works here because the lock was not obtained, so the
            // destructor of `a` does nothing.
            if (FAILED(a.hr)) {
                SafeArrayDestroy(block);
                return a.hr;
            }
            std::memcpy(a.data, out.data(), out.size() * sizeof(float));
        }
        // Called without the mutex, so a slow sink does not hold up Done or Fail on other threads.
        HRESULT hr = sink->Write(block);
        SafeArrayDestroy(block);
        std::lock_guard lock(mutex_);
        produced_ += frames;
        // A sink has taken the block once its Write returns, so both counters move together and
        // Done can report progress without a reader.
        delivered_ = produced_;
        // An error signalled meanwhile outranks the sink's own result.
        if (FAILED(error_)) return error_;
        return hr;
    }
    std::unique_lock lock(mutex_);
    // The export reads exactly the stated length: what lies beyond it is cut.
    const LONGLONG room = std::max<LONGLONG>(0, outLength - produced_);
    // With a stated length of 1000 and 900 produced, a block of 256 frames is cut to 100. Later
    // blocks then have no room and are dropped with S_OK, so the producer can run to its normal
    // end.
    const LONGLONG take = std::min(frames, room);
    if (take == 0) return FAILED(error_) ? error_ : S_OK;
    out.resize(static_cast<std::size_t>(take * outChannels));
    // The limit is tested before the block is added, so the queue can pass kQueueFrames by up to
    // one block. The wait ends when Read has made room or Fail has set an error.
    changed_.wait(lock, [&] { return FAILED(error_) || queued_ < kQueueFrames; });
    if (FAILED(error_)) return error_;
    const bool wasEmpty = queued_ == 0;
    queue_.push_back(std::move(out));
    queued_ += take;
    produced_ += take;
    // Only a reader that found the queue empty waits for this.
    if (wasEmpty) changed_.notify_all();
    return S_OK;
}

// Runs `out` through the effects from index `first` on and puts the result back into it. The
// result may be longer, shorter or empty, as an effect is free to hold samples back until Flush.
HRESULT ConverterPipe::RunEffects(std::size_t first, std::vector<float>& out)
{
    if (first >= effects.size() || out.empty()) return S_OK;
    // The block handed to the first effect is kept from call to call: its
    // size only changes with the producer's block size.
    const auto n = static_cast<ULONG>(out.size());
    // Compared by element count and refilled on every call, so an effect may overwrite the block
    // it is given.
    if (!effectBlock_ || static_cast<ULONG>(SafeArrayGetTotalCount(effectBlock_)) != n) {
        if (effectBlock_) SafeArrayDestroy(effectBlock_);
        effectBlock_ = SafeArrayCreateVector(VT_R4, 0, n);
        if (!effectBlock_) return E_OUTOFMEMORY;
    }
    {
        Access a(effectBlock_);
        if (FAILED(a.hr)) return a.hr;
        std::memcpy(a.data, out.data(), out.size() * sizeof(float));
    }
    SAFEARRAY* current = nullptr; // the latest output, ours to destroy
    SAFEARRAY* block = effectBlock_;
    HRESULT hr = S_OK;
    // An empty block ends the chain early; `out` then becomes empty too, and Deliver does nothing
    // with it.
    for (std::size_t i = first; i < effects.size() && SafeArrayGetTotalCount(block) > 0; ++i) {
        SAFEARRAY* output = nullptr;
        if (FAILED(hr = effects[i]->Process(block, &output))) break;
        // Without an output the same block goes on to the next effect. Otherwise the output before
        // it is freed here, while effectBlock_ is kept because `current` never points to it.
        if (output) {
            if (current) SafeArrayDestroy(current);
            current = output;
            block = output;
        }
    }
    if (SUCCEEDED(hr)) {
        const auto got = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        out.resize(got);
        if (got > 0) {
            Access a(block);
            if (FAILED(a.hr)) hr = a.hr;
            else std::memcpy(out.data(), a.data, got * sizeof(float));
        }
    }
    if (current) SafeArrayDestroy(current);
    return hr;
}

// Empties the effects in chain order. With three effects the first one's tail passes through the
// second and third before the second is flushed, whose tail then passes through the third.
// Flushing in another order would send samples into an effect that has already given up its tail.
HRESULT ConverterPipe::FlushEffects()
{
    for (std::size_t i = 0; i < effects.size(); ++i) {
        SAFEARRAY* tail = nullptr;
        HRESULT hr = effects[i]->Flush(&tail);
        if (FAILED(hr)) return hr;
        if (!tail) continue;
        std::vector<float> out(static_cast<std::size_t>(SafeArrayGetTotalCount(tail)));
        if (!out.empty()) {
            Access a(tail);
            if (SUCCEEDED(a.hr)) std::memcpy(out.data(), a.data, out.size() * sizeof(float));
            hr = a.hr;
        }
        SafeArrayDestroy(tail);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = RunEffects(i + 1, out))) return hr;
        if (FAILED(hr = Deliver(out))) return hr;
    }
    return S_OK;
}

HRESULT ConverterPipe::Convert(const float* samples, LONGLONG frames)
{
    std::vector<float> out = TakeSpare();
    if (convert_) {
        // The resampler may keep part of the input back, so what Read returns need not match this
        // block; End fetches the rest.
        if (!resampler_.Write(samples, frames)) return E_OUTOFMEMORY;
        SAFEARRAY* block = resampler_.Read();
        if (!block) return E_OUTOFMEMORY;
        const auto n = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        if (n > 0) {
            Access a(block);
            if (FAILED(a.hr)) {
                SafeArrayDestroy(block);
                return a.hr;
            }
            out.assign(a.data, a.data + n);
        }
        SafeArrayDestroy(block);
    } else {
        out.assign(samples, samples + frames * inChannels);
    }
    if (!effects.empty()) {
        HRESULT hr = RunEffects(0, out);
        if (FAILED(hr)) return hr;
    }
    return Deliver(out);
}

std::vector<float> ConverterPipe::TakeSpare()
{
    std::lock_guard lock(mutex_);
    // Hands out the memory of a block the reader has finished with, which saves an allocation per
    // block. An empty vector serves when none is left.
    if (spare_.empty()) return {};
    std::vector<float> v = std::move(spare_.back());
    spare_.pop_back();
    return v;
}

HRESULT ConverterPipe::Write(SAFEARRAY* block)
{
    if (!block) return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    // The data is used as a flat run of floats from here on, so other element types and more
    // dimensions are refused.
    if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    if (!initialised) return E_UNEXPECTED;
    // A producer may leave out Begin; the first block then starts the stream.
    if (!begun_) {
        HRESULT hr = Begin();
        if (FAILED(hr)) return hr;
    }
    {
        std::lock_guard lock(mutex_);
        // Looked at before converting, so a producer learns of a failed export without doing the
        // work first.
        if (FAILED(error_)) return error_;
    }
    // Integer division drops an incomplete frame: 7 elements in stereo are 3 frames.
    const auto frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / inChannels;
    if (frames == 0) return S_OK;
    Access a(block);
    if (FAILED(a.hr)) return a.hr;
    return Convert(a.data, frames);
}

HRESULT ConverterPipe::End()
{
    // A stream without a single block still begins, so the sink gets its format and a matching
    // Begin before End.
    if (!begun_) {
        HRESULT hr = Begin();
        if (FAILED(hr)) return hr;
    }
    // The resampler's remainder goes first, because it still has to pass through the effects;
    // flushing those earlier would put their tails before the last samples.
    if (convert_) {
        SAFEARRAY* block = resampler_.Flush();
        if (!block) return E_OUTOFMEMORY;
        std::vector<float> out;
        const auto n = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        if (n > 0) {
            Access a(block);
            if (SUCCEEDED(a.hr)) out.assign(a.data, a.data + n);
        }
        SafeArrayDestroy(block);
        HRESULT hr = RunEffects(0, out);
        if (SUCCEEDED(hr)) hr = Deliver(out);
        if (FAILED(hr)) return hr;
    }
    if (!effects.empty()) {
        HRESULT hr = FlushEffects();
        if (FAILED(hr)) return hr;
    }
    // The next Write or End starts a new stream with Begin.
    begun_ = false;
    // The queue counts as complete only once the producer's job has
    // succeeded (Confirm): an import that fails ends its stream empty, and
    // that must not become a finished, silent file.
    return sink ? sink->End() : S_OK;
}

// ---- export side -----------------------------------------------------------

HRESULT ConverterPipe::OpenReader(AUDIOREADER* reader)
{
    if (!reader) return E_POINTER;
    std::lock_guard lock(mutex_);
    // The stream passes once: a second reader could not see its start.
    if (readerOpen_ || delivered_ > 0 || sink) return E_UNEXPECTED;
    // There is only one reader and its handle is the constant 1, which the other calls check. In
    // sink mode none can be opened, since nothing is queued there.
    readerOpen_ = true;
    *reader = 1;
    return S_OK;
}

HRESULT ConverterPipe::CloseReader(AUDIOREADER reader)
{
    std::lock_guard lock(mutex_);
    if (reader != 1 || !readerOpen_) return E_INVALIDARG;
    readerOpen_ = false;
    return S_OK;
}

HRESULT ConverterPipe::Seek(AUDIOREADER reader, LONGLONG frame)
{
    std::lock_guard lock(mutex_);
    if (reader != 1 || !readerOpen_) return E_INVALIDARG;
    // Only where the stream stands: what passed is gone.
    return frame == delivered_ ? S_OK : E_NOTIMPL;
}

// Fills the block as far as it can, waiting for the producer when the queue runs dry, and shrinks
// the array to what it got. S_FALSE with an empty array means the stream is over.
HRESULT ConverterPipe::Read(AUDIOREADER reader, SAFEARRAY* block)
{
    if (!block) return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    // At least 1, so that a pipe without a format yet does not divide by zero.
    const LONGLONG ch = std::max<SHORT>(outChannels, 1);
    const LONGLONG wanted = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / ch;
    LONGLONG got = 0;
    {
        Access a(block);
        if (FAILED(a.hr) && wanted > 0) return a.hr;
        std::unique_lock lock(mutex_);
        if (reader != 1 || !readerOpen_) return E_INVALIDARG;
        while (got < wanted) {
            // Woken by a new block, by Confirm or by Fail. An empty queue alone does not end the
            // stream, because the producer may just be slow.
            changed_.wait(lock, [&] { return FAILED(error_) || queued_ > 0 || ended_; });
            // An error outranks queued samples, so a failed stream stops at once instead of being
            // drained.
            if (FAILED(error_)) return error_;
            if (queued_ == 0) {
                // The producer ended short of its stated length: silence.
                const LONGLONG pad = std::min(wanted - got, outLength - delivered_);
                if (pad <= 0) break;
                std::fill_n(a.data + got * ch, pad * ch, 0.0f);
                got += pad;
                delivered_ += pad;
                continue;
            }
            auto& front = queue_.front();
            // headOffset_ counts elements, not frames, and marks how far the front block has been
            // read when a request ended inside it.
            const LONGLONG available = static_cast<LONGLONG>(front.size() - headOffset_) / ch;
            const LONGLONG n = std::min(wanted - got, available);
            std::memcpy(a.data + got * ch, front.data() + headOffset_, static_cast<std::size_t>(n * ch) * sizeof(float));
            headOffset_ += static_cast<std::size_t>(n * ch);
            if (headOffset_ == front.size()) {
                // The block's memory is used again for a later one.
                if (spare_.size() < 4) spare_.push_back(std::move(front));
                queue_.pop_front();
                headOffset_ = 0;
            }
            // Taken before the subtraction, so the producer is woken once, on the step from full
            // to not full, and not at every read.
            const bool wasFull = queued_ >= kQueueFrames;
            got += n;
            delivered_ += n;
            queued_ -= n;
            // Only a producer that found the queue full waits for this.
            if (wasFull && queued_ < kQueueFrames) changed_.notify_all();
        }
    }
    // After the scope above, since the array cannot be resized while Access holds it locked.
    SAFEARRAYBOUND bound{static_cast<ULONG>(got * ch), 0};
    HRESULT hr = SafeArrayRedim(block, &bound);
    if (FAILED(hr)) return hr;
    return got > 0 ? S_OK : S_FALSE;
}

void ConverterPipe::Fail(HRESULT hr)
{
    std::lock_guard lock(mutex_);
    // The first error stays. When Run signals a producer's failure and then an abort, the reader
    // still sees the failure.
    if (SUCCEEDED(error_)) error_ = hr;
    changed_.notify_all();
}

void ConverterPipe::Confirm()
{
    std::lock_guard lock(mutex_);
    // Until this is set, Read neither pads with silence nor reports the end, even if the producer
    // has already called End.
    ended_ = true;
    changed_.notify_all();
}

void ConverterPipe::ClearError()
{
    std::lock_guard lock(mutex_);
    error_ = S_OK;
}

LONGLONG ConverterPipe::Done()
{
    std::lock_guard lock(mutex_);
    return delivered_;
}

void ConverterPipe::WaitChange(int milliseconds)
{
    std::unique_lock lock(mutex_);
    // Returns on any signal or when the time is up, so the caller has to look again at what it
    // waits for. A signal sent just before the wait starts is lost and costs at most this delay.
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds));
}

void ConverterPipe::Notify()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

// ---- the job ---------------------------------------------------------------

CFormatConverter::CFormatConverter() : pipe_(std::make_shared<ConverterPipe>())
{
    SetDescription("Converting");
    // The faces are objects of their own that hold the pipe and not the converter, so an export
    // filter that keeps its source does not keep the converter alive.
    sinkSide_ = CComPtr<IAudioSink>(CConverterSink::Create(pipe_).Get());
    sourceSide_ = CComPtr<IAudioSource>(CConverterSource::Create(pipe_).Get());
}

// Wakes a thread still waiting in the pipe through one of the faces and fails its later calls.
CFormatConverter::~CFormatConverter() { pipe_->Fail(E_ABORT); }

HRESULT CFormatConverter::QueryExtraInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (riid == IID_IAudioSink) return sinkSide_->QueryInterface(riid, ppv);
    if (riid == IID_IAudioSource) return sourceSide_->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

bool CFormatConverter::Started()
{
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT result = S_FALSE;
    IsRunning(&running);
    GetResult(&result);
    // S_FALSE stands for no result yet. A finished run also counts as started, so the setters stay
    // closed after it.
    return running || result != S_FALSE;
}

HRESULT CFormatConverter::GetProgress(float* progress)
{
    if (!progress) return E_POINTER;
    HRESULT result = S_FALSE;
    GetResult(&result);
    // A successful run shows 1 even if the count of frames fell short of the computed length.
    if (result == S_OK) {
        *progress = 1.0f;
        return S_OK;
    }
    // The quotient is capped at 1 because frames pushed into a sink are not cut to the stated
    // length and may exceed it.
    const LONGLONG length = pipe_->outLength;
    *progress = length > 0 ? static_cast<float>(std::min(1.0, static_cast<double>(pipe_->Done()) / static_cast<double>(length)))
                           : 0.0f;
    return S_OK;
}

HRESULT CFormatConverter::SetSampleFormat(LONG ditherMode, SHORT bitsPerSample)
{
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32) return E_INVALIDARG;
    if (ditherMode < DITHER_NONE || ditherMode > DITHER_SHAPE_TPDF) return E_INVALIDARG;
    if (Started()) return E_UNEXPECTED;
    pipe_->bits = bitsPerSample;
    pipe_->dither = ditherMode;
    return S_OK;
}

HRESULT CFormatConverter::AddTransform(IUnknown* transform)
{
    if (!transform) return E_POINTER;
    auto effect = CComPtr<IUnknown>(transform).As<IAudioTransform>();
    if (!effect) return E_NOINTERFACE;
    if (Started()) return E_UNEXPECTED;
    // Effects run in the order they were added.
    pipe_->effects.push_back(std::move(effect));
    return S_OK;
}

HRESULT CFormatConverter::InitTarget(IUnknown* target, LONG sampleRate, SHORT channels)
{
    if (!ValidFormat(sampleRate, channels)) return E_INVALIDARG;
    CComPtr<IUnknown> t(target);
    // Decides the pipe's direction. An export filter reads from the queue as a job of its own, so
    // its task is kept for Run. Another target must be a sink, which the pipe then writes to
    // directly on the producer's thread.
    if (t.As<IExportFilter>()) {
        exportTask_ = t.As<ICoreTask>();
        if (!exportTask_) return E_NOINTERFACE;
    } else {
        pipe_->sink = t.As<IAudioSink>();
        if (!pipe_->sink) return E_NOINTERFACE;
    }
    pipe_->outRate = sampleRate;
    pipe_->outChannels = channels;
    return S_OK;
}

HRESULT CFormatConverter::InitFromFilter(IUnknown* importFilter, IUnknown* target, LONG sampleRate, SHORT channels)
{
    if (!importFilter || !target) return E_POINTER;
    if (pipe_->initialised || Started()) return E_UNEXPECTED;
    CComPtr<IUnknown> unknown(importFilter);
    auto filter = unknown.As<IImportFilter>();
    auto format = unknown.As<IAudioFormat>();
    auto task = unknown.As<ICoreTask>();
    if (!filter || !format || !task) return E_NOINTERFACE;
    LONG inRate = 0;
    SHORT inChannels = 0;
    LONGLONG length = 0;
    // Everything that can be refused about the input is checked before InitTarget stores anything.
    HRESULT hr = format->GetFormat(&inRate, &inChannels, nullptr);
    if (SUCCEEDED(hr)) hr = filter->GetLength(&length);
    if (FAILED(hr)) return hr;
    if (!ValidFormat(inRate, inChannels)) return E_INVALIDARG;
    if (FAILED(hr = InitTarget(target, sampleRate, channels))) return hr;
    importTask_ = std::move(task);
    pipe_->inRate = inRate;
    pipe_->inChannels = inChannels;
    pipe_->outLength = ConvertedLength(length, inRate, sampleRate);
    // Set last, as it opens Begin and Write and closes both Init calls.
    pipe_->initialised = true;
    return S_OK;
}

HRESULT CFormatConverter::InitFromSource(IUnknown* source, IUnknown* target, LONG sampleRate, SHORT channels)
{
    if (!source || !target) return E_POINTER;
    if (pipe_->initialised || Started()) return E_UNEXPECTED;
    auto s = CComPtr<IUnknown>(source).As<IAudioSource>();
    if (!s) return E_NOINTERFACE;
    LONG inRate = 0;
    SHORT inChannels = 0;
    LONGLONG length = 0;
    // The input format is read once here; ReadSource later passes the same values to the pipe.
    HRESULT hr = ReadSourceFormat(s.Get(), inRate, inChannels, length);
    if (FAILED(hr)) return hr;
    if (!ValidFormat(inRate, inChannels)) return E_INVALIDARG;
    if (FAILED(hr = InitTarget(target, sampleRate, channels))) return hr;
    source_ = std::move(s);
    pipe_->inRate = inRate;
    pipe_->inChannels = inChannels;
    pipe_->outLength = ConvertedLength(length, inRate, sampleRate);
    pipe_->initialised = true;
    return S_OK;
}

HRESULT CFormatConverter::ReadSource()
{
    CAudioSourceReader opened;
    HRESULT hr = opened.Open(source_.Get());
    if (FAILED(hr)) return hr;
    const AUDIOREADER reader = opened.Get();
    const SHORT channels = pipe_->inChannels;
    // Begin is called outright instead of being left to the first Write, so effects or a sink that
    // refuse the format stop the run before anything is read.
    if (FAILED(hr = pipe_->SetFormat(pipe_->inRate, channels)) || FAILED(hr = pipe_->Begin())) return hr;
    // 16384 frames in stereo are 32768 elements.
    const auto elements = static_cast<ULONG>(kReadFrames * channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, elements);
    if (!block) return E_OUTOFMEMORY;
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } blockGuard{block};
    while (!IsAborting()) {
        SAFEARRAYBOUND bound{elements, 0};
        // Read may have shrunk the array, as this pipe's own Read does, so each pass starts from
        // the full size.
        if (FAILED(hr = SafeArrayRedim(block, &bound))) return hr;
        if (FAILED(hr = source_->Read(reader, block))) return hr;
        if (SafeArrayGetTotalCount(block) == 0) break;
        if (FAILED(hr = pipe_->Write(block))) return hr;
    }
    if (IsAborting()) return E_ABORT;
    if (FAILED(hr = pipe_->End())) return hr;
    // Producer and converter are the same job here, so a successful End is already the
    // confirmation.
    pipe_->Confirm();
    return S_OK;
}

// The context is a bare pointer to the pipe. That holds because Run withdraws the callbacks before
// it returns, while the converter still owns the pipe.
void CFormatConverter::OnTaskEnded(void* context) { static_cast<ConverterPipe*>(context)->Notify(); }

HRESULT CFormatConverter::Run()
{
    if (!pipe_->initialised) return E_UNEXPECTED;
    // Has to come before either job starts, or a failure one of them had just signalled would be
    // wiped out.
    pipe_->ClearError();
    // Woken at once when a job ends instead of at the next look.
    struct Advise {
        CComPtr<ICoreTaskNotify> notify;
        Advise(ICoreTask* task, ConverterPipe* pipe)
        {
            // The task may be null, as the import task is when a source is read directly, and it
            // need not support notification; the loops below then rely on their timed wait.
            if (task) notify = CComPtr<IUnknown>(task).As<ICoreTaskNotify>();
            if (notify) notify->SetEndCallback(&CFormatConverter::OnTaskEnded, pipe);
        }
        ~Advise()
        {
            if (notify) notify->SetEndCallback(nullptr, nullptr);
        }
    };
    Advise adviseImport(importTask_, pipe_.get());
    Advise adviseExport(exportTask_, pipe_.get());

    HRESULT hr = S_OK;
    // The export starts before the producer because the queue is limited: without a running reader
    // the producer would fill it and wait in Deliver.
    if (exportTask_ && FAILED(hr = exportTask_->Start())) return hr;
    struct ExportGuard {
        CFormatConverter* self;
        ~ExportGuard()
        {
            // Whatever ends the run, the export job stops before we return.
            if (!self->exportTask_) return;
            VARIANT_BOOL running = VARIANT_FALSE;
            self->exportTask_->IsRunning(&running);
            if (running) {
                // Fail comes before Abort so that an export thread waiting in Read for samples is
                // woken and can end.
                self->pipe_->Fail(E_ABORT);
                self->exportTask_->Abort();
            }
        }
    } exportGuard{this};

    HRESULT produceResult = S_OK;
    if (source_) {
        produceResult = ReadSource();
    } else {
        if (FAILED(hr = importTask_->Start())) return hr;
        // Wait for the producer's job; an abort, or an export that ended
        // and so will read no more, stops it.
        for (;;) {
            VARIANT_BOOL running = VARIANT_FALSE;
            importTask_->IsRunning(&running);
            if (!running) break;
            bool stop = IsAborting();
            if (!stop && exportTask_) {
                VARIANT_BOOL exporting = VARIANT_FALSE;
                exportTask_->IsRunning(&exporting);
                stop = !exporting;
            }
            if (stop) {
                // The same order as in the guard: a producer waiting in Deliver for room is
                // released first, then its job is told to stop.
                pipe_->Fail(E_ABORT);
                importTask_->Abort();
                break;
            }
            pipe_->WaitChange(20);
        }
        importTask_->GetResult(&produceResult);
        // A job that stopped without a result did not deliver its whole stream, so it counts as
        // aborted and is not confirmed.
        if (produceResult == S_FALSE) produceResult = E_ABORT;
        if (SUCCEEDED(produceResult)) pipe_->Confirm();
    }
    // Without this an export waiting in Read would go on waiting, since a failed producer is not
    // confirmed and ended_ stays false.
    if (FAILED(produceResult)) pipe_->Fail(produceResult);
    if (IsAborting()) pipe_->Fail(E_ABORT);

    HRESULT exportResult = S_OK;
    if (exportTask_) {
        // The export drains the queue and finishes its file, or stops at the
        // failure just signalled.
        for (;;) {
            VARIANT_BOOL running = VARIANT_FALSE;
            exportTask_->IsRunning(&running);
            if (!running) break;
            if (IsAborting()) {
                pipe_->Fail(E_ABORT);
                exportTask_->Abort();
                break;
            }
            pipe_->WaitChange(20);
        }
        exportTask_->GetResult(&exportResult);
        // As for the import, a job without a result counts as aborted.
        if (exportResult == S_FALSE) exportResult = E_ABORT;
    }
    if (IsAborting()) return E_ABORT;
    if (FAILED(produceResult)) return produceResult;
    if (FAILED(exportResult)) return exportResult;
    return S_OK;
}

} // namespace sv::filters
