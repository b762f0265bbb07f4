#pragma once
// Read-only sources over a fixed content: what a temporary storage hands out,
// and silence.
#include "engine/audio_data.h"
#include "engine_data.h"
#include "source_readers.h"

namespace sv::engine {

class CSequenceSource final : public CComObject<CSequenceSource, IAudioSource, IAudioFormat, IEngineData> {
public:
    CSequenceSource(SequenceRef seq, const AUDIOFORMAT& format) : seq_(std::move(seq)), format_(format) {}

    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override { return readers_.Read(reader, format_.nChannels, block); }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return readers_.Seek(reader, seq_, frame); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;
    HRESULT GetLength(LONGLONG* frames) override;
    HRESULT OpenReader(AUDIOREADER* reader) override { return readers_.Open(seq_, reader); }
    HRESULT CloseReader(AUDIOREADER reader) override { return readers_.Close(reader); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) override;
    SequenceRef GetSequence(AUDIOFORMAT* format) override;

private:
    SequenceRef seq_;
    AUDIOFORMAT format_;
    SourceReaders readers_;
};

// CLSID_SilenceSource: silent frames that take no disk space.
class CSilenceSource final : public CComObject<CSilenceSource, ISilenceSource, IAudioSource, IAudioFormat, IEngineData> {
public:
    HRESULT Init(LONGLONG lengthFrames, LONG sampleRate, SHORT channels) override;
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override { return readers_.Read(reader, format_.nChannels, block); }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return readers_.Seek(reader, seq_, frame); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;
    HRESULT GetLength(LONGLONG* frames) override;
    HRESULT OpenReader(AUDIOREADER* reader) override { return readers_.Open(seq_, reader); }
    HRESULT CloseReader(AUDIOREADER reader) override { return readers_.Close(reader); }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) override;
    SequenceRef GetSequence(AUDIOFORMAT* format) override;

private:
    SequenceRef seq_ = EmptySequence();
    AUDIOFORMAT format_{44100, 1, 32};
    SourceReaders readers_;
};

} // namespace sv::engine
