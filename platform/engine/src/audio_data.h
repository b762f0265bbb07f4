/*
 * Puts the editing, streaming, markers, sampler settings and change events of one audio document
 * behind a single COM object. Edits go to seq_ and readers are given published_; Changed is the
 * bridge between the two and stays shut while editDepth_ is above zero. One mutex guards the
 * document's state, while readers_ and points_ are called without it.
 */
#pragma once
// CAudioData: the engine's document audio object (CLSID_AudioData).
#include <memory>
#include <mutex>

#include "anchor_list.h"
#include "com/connection_point.h"
#include "engine/audio_data.h"
#include "engine/sampler_info.h"
#include "engine_data.h"
#include "source_readers.h"

namespace sv::engine {

class BlockStore;

class CAudioData final
    : public CComObject<CAudioData, IAudioData, IAudioSource, IAudioFormat, IAnchorCollection, ISamplerInfo,
                        IConnectionPointContainer, IEngineData> {
public:
    CAudioData();
    ~CAudioData() override;

    // IAudioData
    HRESULT BeginEdit(LONG withUndo, BSTR name) override;
    HRESULT EndEdit() override;
    HRESULT Delete(LONGLONG start, LONGLONG end) override;
    HRESULT InsertRange(LONGLONG position, IUnknown* source, LONGLONG start, LONGLONG length) override;
    HRESULT Insert(LONGLONG position, IUnknown* source) override;
    HRESULT Append(IUnknown* source, LONGLONG start, LONGLONG length) override;
    HRESULT CopyTo(IAudioData* target, LONGLONG start, LONGLONG end) override;
    HRESULT CloneTo(IAudioData* target) override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) override;
    HRESULT GetBitsPerSample(SHORT* bitsPerSample) override;
    HRESULT GetPeaks(LONGLONG start, LONGLONG end, LONG columns, float* peaks, LONG count) override;
    HRESULT SetOutputDevice(IUnknown* device) override;
    HRESULT Close() override;
    HRESULT Clear() override;

    // IAudioSource
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override;
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override;
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;
    HRESULT GetLength(LONGLONG* frames) override;
    HRESULT OpenReader(AUDIOREADER* reader) override;
    HRESULT CloseReader(AUDIOREADER reader) override;

    // IAudioFormat
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) override;

    // IAnchorCollection
    HRESULT GetHeadPosition(ANCHORPOS* position) override;
    HRESULT GetAt(ANCHORPOS position, IBaseAnchor** anchor) override;
    HRESULT GetNext(ANCHORPOS* position) override;
    HRESULT Add(IBaseAnchor* anchor, LONG flags) override;
    HRESULT RemoveAt(ANCHORPOS position) override;
    HRESULT RemoveAll() override;
    HRESULT GetCount(REFCLSID type, LONG* count) override;

    // ISamplerInfo
    HRESULT GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction) override;
    HRESULT SetSamplerInfo(LONG unityNote, DWORD pitchFraction) override;

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // IEngineData
    SequenceRef GetSequence(AUDIOFORMAT* format) override;

    HRESULT QueryExtraInterface(REFIID riid, void** ppv);
    // The object behind an IAudioData when it is one of ours (no reference added).
    static CAudioData* FromInterface(IUnknown* unk);

private:
    struct State;
    // With atEnd set the position is ignored and the end is looked up at the moment of splicing.
    HRESULT InsertPieces(LONGLONG position, IUnknown* source, LONGLONG start, LONGLONG length, bool atEnd);
    // Takes mutex_ itself, so a caller that already holds it would deadlock.
    std::shared_ptr<BlockStore> Store();
    // Takes over content, format, markers and sampler settings.
    void Assign(SequenceRef seq, const AUDIOFORMAT& format, const std::vector<CComPtr<IBaseAnchor>>* anchors,
                LONG note, DWORD fraction, bool withSampler);

    // Called under mutex_ after every change: outside an edit step the change
    // becomes visible to readers at once, inside one at the outermost EndEdit.
    void Changed();

    // Not recursive: a method holding it must not call another that locks, which includes nearly
    // all the public ones.
    mutable std::mutex mutex_;
    // Edits replace this pointer and leave the sequence it refers to as it is, so a copy taken
    // under the lock can be used after it is released. Must be declared before published_, which
    // the constructor initialises from it.
    SequenceRef seq_;
    // What readers start from: whole edit steps only.
    SequenceRef published_;
    // Changes only together with published_; it can differ from format_.nChannels during an edit
    // step.
    int publishedChannels_ = 0;
    AUDIOFORMAT format_;
    AnchorList anchors_;
    SamplerInfo sampler_;
    // Number of open BeginEdit calls; undo is requested on leaving zero, and changes are published
    // on returning to it.
    int editDepth_ = 0;
    CComPtr<IUnknown> device_;
    // Null until an insertion first asks for it through Store, and kept from then on.
    std::shared_ptr<BlockStore> store_;
    SourceReaders readers_;
    CConnectionPointList points_;
    // Made by points_ in the constructor; BeginEdit fires its undo request through it.
    CComPtr<CConnectionPoint<IAudioDataEvents>> events_;
};

} // namespace sv::engine
