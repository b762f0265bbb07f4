#pragma once
// Read-only sources over a fixed content: what a temporary storage hands out,
// and silence.
#include "com/out_value.h"
#include "engine/audio_data.h"
#include "engine_data.h"
#include "source_readers.h"

namespace sv::engine {

// What both sources are: a sequence of blocks in one format, read by any
// number of readers. Derived sets seq_ and format_ before it is shared.
template <class Derived, class... Interfaces>
class CFixedSource : public CComObject<Derived, Interfaces...> {
public:
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override { return readers_.Read(reader, format_.nChannels, block); }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return readers_.Seek(reader, seq_, frame); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override
    {
        if (sampleRate) *sampleRate = format_.nSamplesPerSec;
        if (channels) *channels = format_.nChannels;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        return ReturnOut(frames, seq_->Length());
    }
    HRESULT OpenReader(AUDIOREADER* reader) override { return readers_.Open(seq_, reader); }
    HRESULT CloseReader(AUDIOREADER reader) override { return readers_.Close(reader); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) override
    {
        GetFormat(sampleRate, channels);
        if (bitsPerSample) *bitsPerSample = format_.wBitsPerSample;
        return S_OK;
    }
    SequenceRef GetSequence(AUDIOFORMAT* format) override
    {
        if (format) *format = format_;
        return seq_;
    }

protected:
    CFixedSource(SequenceRef seq, const AUDIOFORMAT& format) : seq_(std::move(seq)), format_(format) {}

    SequenceRef seq_;
    AUDIOFORMAT format_;
    SourceReaders readers_;
};

class CSequenceSource final : public CFixedSource<CSequenceSource, IAudioSource, IAudioFormat, IEngineData> {
public:
    CSequenceSource(SequenceRef seq, const AUDIOFORMAT& format) : CFixedSource(std::move(seq), format) {}
};

// CLSID_SilenceSource: silent frames that take no disk space.
class CSilenceSource final
    : public CFixedSource<CSilenceSource, ISilenceSource, IAudioSource, IAudioFormat, IEngineData> {
public:
    CSilenceSource() : CFixedSource(EmptySequence(), AUDIOFORMAT{44100, 1, 32}) {}
    HRESULT Init(LONGLONG lengthFrames, LONG sampleRate, SHORT channels) override;
};

} // namespace sv::engine
