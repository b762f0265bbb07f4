/*
 * Keeps one audio document as a shared sequence plus format, markers and sampler settings, and
 * answers COM calls on it. A content edit builds a new sequence, swaps it into seq_ under mutex_
 * and then calls Changed, which copies it to published_ once no edit step is open. Readers start
 * from published_, so they see whole steps, while length, format and peak calls look at seq_ and
 * format_ directly. Sources, targets and event sinks are called with mutex_ released, since they
 * may call back into this object and the mutex is not recursive.
 */
#include "audio_data.h"

#include <algorithm>
#include <limits>

#include "block_store.h"
#include "com/out_value.h"
#include "sample_codec.h"
#include "temp_folder.h"

namespace sv::engine {

namespace {
// Private identity query: hands out the implementing object itself.
constexpr IID kIID_CAudioDataSelf = MakeGuid("{F9F59B98-C812-400B-B2E2-8D33F46298A9}");
// SetFormat refuses more channels than this, while InsertPieces clamps a source's count to it when
// it adopts the source's format.
constexpr SHORT kMaxChannels = 32;
} // namespace

// Both sequence members share one empty sequence from the start, so neither is null before the
// first edit.
CAudioData::CAudioData() : seq_(EmptySequence()), published_(seq_)
{
    format_.nSamplesPerSec = 44100;
    // Zero channels means that no format has been chosen yet; the first insertion or SetFormat
    // fills it in.
    format_.nChannels = 0;
    format_.wBitsPerSample = 16;
    events_ = points_.Add<IAudioDataEvents>(static_cast<IConnectionPointContainer*>(this));
}

CAudioData::~CAudioData() = default;

HRESULT CAudioData::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == kIID_CAudioDataSelf) {
        *ppv = this;
        // The reference follows the QueryInterface contract; FromInterface gives it back at once.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Recognises our own objects by asking for the private identity, which other implementations do
// not know. CopyTo and CloneTo use this to hand a sequence over directly instead of going through
// the target's public calls.
CAudioData* CAudioData::FromInterface(IUnknown* unk)
{
    if (!unk) return nullptr;
    void* self = nullptr;
    if (FAILED(unk->QueryInterface(kIID_CAudioDataSelf, &self)) || !self) return nullptr;
    auto* data = static_cast<CAudioData*>(self);
    data->Release(); // the caller holds unk, which keeps the object alive
    return data;
}

std::shared_ptr<BlockStore> CAudioData::Store()
{
    // Called without mutex_ held; the store is chosen once, when first needed.
    std::lock_guard lock(mutex_);
    if (!store_) store_ = DefaultStore();
    return store_;
}

// ---- edit steps ----

HRESULT CAudioData::BeginEdit(LONG withUndo, BSTR name)
{
    bool outermost;
    {
        std::lock_guard lock(mutex_);
        // Only the call that raises the depth from 0 to 1 opens a step, so nested steps never ask
        // for an undo snapshot of their own.
        outermost = editDepth_++ == 0;
    }
    if (outermost && withUndo) {
        // Fired without any lock held: the sink clones or reads this object.
        events_->Fire([&](IAudioDataEvents* sink) {
            sink->FireStoreUndo(name, static_cast<IAudioData*>(this));
        });
    }
    return S_OK;
}

HRESULT CAudioData::EndEdit()
{
    std::lock_guard lock(mutex_);
    // An EndEdit without a matching BeginEdit is refused, which keeps the depth from going
    // negative and blocking publication for good.
    if (editDepth_ == 0) return E_UNEXPECTED;
    --editDepth_;
    // Publishes only if this was the outermost step: with two steps open, the first EndEdit leaves
    // the depth at 1 and Changed returns without doing anything.
    Changed();
    return S_OK;
}

void CAudioData::Changed()
{
    if (editDepth_ != 0) return;
    // The sequence and its channel count are published together under the lock, because Read
    // shapes its blocks by publishedChannels_ and not by format_.
    published_ = seq_;
    publishedChannels_ = format_.nChannels;
}

// ---- content edits ----

HRESULT CAudioData::Delete(LONGLONG start, LONGLONG end)
{
    std::lock_guard lock(mutex_);
    // The range is cut to the content rather than refused: with 1000 frames, 900 to 5000 deletes
    // 900 to 1000. An end before the start becomes an empty range, which succeeds and changes
    // nothing.
    start = std::clamp<LONGLONG>(start, 0, seq_->Length());
    end = std::clamp<LONGLONG>(end, start, seq_->Length());
    if (end == start) return S_OK;
    seq_ = seq_->Erase(start, end);
    // Markers are told of the same clamped range that was erased, so that they stay in step with
    // the content.
    anchors_.OnDelete(start, end);
    Changed();
    return S_OK;
}

// The common path of Insert, InsertRange and Append. It works in three stages: note the format
// under the lock, collect the pieces without it, then lock again to check the format and splice.
HRESULT CAudioData::InsertPieces(LONGLONG position, IUnknown* source, LONGLONG start, LONGLONG length, bool atEnd)
{
    if (!source) return E_POINTER;
    if (start < 0 || length < 0 || (!atEnd && position < 0)) return E_INVALIDARG;
    if (length == 0) return S_OK;
    int channels, bits;
    {
        std::lock_guard lock(mutex_);
        channels = format_.nChannels;
        bits = format_.wBitsPerSample;
    }
    const int requestedChannels = channels;
    const int requestedBits = bits;
    // With no format of its own the object passes on a channel count of zero, and keeps its
    // default 16 bits unless the source reports a valid resolution.
    if (channels <= 0) {
        // An object without a format takes the source's resolution too.
        if (auto f = CComPtr<IUnknown>(source).As<IAudioFormat>()) {
            SHORT b = 0;
            if (SUCCEEDED(f->GetFormat(nullptr, nullptr, &b)) && IsValidBits(b)) bits = b;
        }
    }
    std::vector<Segment> pieces;
    AUDIOFORMAT srcFormat;
    // Read (or referenced) before taking the lock: the source may be this object.
    HRESULT hr = PiecesFromSource(source, start, length, channels, bits, Store(), pieces, &srcFormat);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    // The pieces were prepared for the channels and resolution noted earlier, so they must not be
    // spliced into a document that has since taken on another layout.
    if (format_.nChannels != requestedChannels || format_.wBitsPerSample != requestedBits)
        return E_UNEXPECTED; // the format changed meanwhile
    if (format_.nChannels <= 0) {
        // An object without a format takes the first source's.
        format_.nChannels = static_cast<SHORT>(std::clamp<int>(srcFormat.nChannels, 1, kMaxChannels));
        if (srcFormat.nSamplesPerSec > 0) format_.nSamplesPerSec = srcFormat.nSamplesPerSec;
        format_.wBitsPerSample = static_cast<SHORT>(bits);
    }
    // The markers move by the frames really spliced in, counted from the pieces and not taken from
    // the requested length.
    LONGLONG inserted = 0;
    for (const auto& p : pieces) inserted += p.frames;
    // The place is worked out under the second lock, because the length may have changed while the
    // source was read. A position past the end becomes an append: 5000 in a document of 1000
    // frames inserts at 1000.
    const LONGLONG at = atEnd ? seq_->Length() : std::min(position, seq_->Length());
    seq_ = seq_->Splice(at, pieces);
    anchors_.OnInsert(at, inserted);
    Changed();
    return S_OK;
}

HRESULT CAudioData::InsertRange(LONGLONG position, IUnknown* source, LONGLONG start, LONGLONG length)
{
    return InsertPieces(position, source, start, length, false);
}

HRESULT CAudioData::Insert(LONGLONG position, IUnknown* source)
{
    if (!source) return E_POINTER;
    auto src = CComPtr<IUnknown>(source).As<IAudioSource>();
    // The length has to come from the source here, so one without IAudioSource is refused before
    // anything is changed.
    if (!src) return E_NOINTERFACE;
    LONGLONG length = 0;
    HRESULT hr = src->GetLength(&length);
    if (FAILED(hr)) return hr;
    return InsertPieces(position, source, 0, length, false);
}

HRESULT CAudioData::Append(IUnknown* source, LONGLONG start, LONGLONG length)
{
    return InsertPieces(0, source, start, length, true);
}

HRESULT CAudioData::Clear()
{
    std::lock_guard lock(mutex_);
    seq_ = EmptySequence();
    Changed();
    return S_OK;
}

// Replaces the whole state in one locked step, so other threads never see new content with the old
// format. A null marker list clears the markers, and without withSampler the present sampler
// settings stay. If this object has an edit step open, readers get the result only when that step
// ends.
void CAudioData::Assign(SequenceRef seq, const AUDIOFORMAT& format, const std::vector<CComPtr<IBaseAnchor>>* anchors,
                        LONG note, DWORD fraction, bool withSampler)
{
    std::lock_guard lock(mutex_);
    seq_ = std::move(seq);
    format_ = format;
    if (anchors)
        anchors_.Assign(*anchors);
    else
        anchors_.Clear();
    if (withSampler) {
        sampler_.unityNote = note;
        sampler_.pitchFraction = fraction;
    }
    Changed();
}

HRESULT CAudioData::CopyTo(IAudioData* target, LONGLONG start, LONGLONG end)
{
    if (!target) return E_POINTER;
    SequenceRef piece;
    AUDIOFORMAT format;
    {
        std::lock_guard lock(mutex_);
        format = format_;
        start = std::clamp<LONGLONG>(start, 0, seq_->Length());
        end = std::clamp<LONGLONG>(end, start, seq_->Length());
        // The slice is taken under the same lock as the format and stays valid after it is
        // released, whatever edits follow.
        piece = std::make_shared<const Sequence>(seq_->Slice(start, end));
    }
    // The lock is already released here, so two objects copying to each other at once cannot
    // deadlock. Copying onto itself is allowed and trims the document to the range.
    if (CAudioData* t = FromInterface(target)) {
        if (t != this) t->Assign(piece, format, nullptr, 0, 0, false);
        else Assign(piece, format, nullptr, 0, 0, false);
        return S_OK;
    }
    // Someone else's object: through its public calls.
    HRESULT hr = target->SetFormat(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample);
    if (SUCCEEDED(hr)) hr = target->Clear();
    if (SUCCEEDED(hr)) hr = target->Append(static_cast<IAudioSource*>(this), start, end - start);
    return hr;
}

HRESULT CAudioData::CloneTo(IAudioData* target)
{
    if (!target) return E_POINTER;
    CAudioData* t = FromInterface(target);
    // A clone onto itself would change nothing, so it ends here.
    if (t == this) return S_OK;
    SequenceRef seq;
    AUDIOFORMAT format;
    std::vector<CComPtr<IBaseAnchor>> anchors;
    LONG note;
    DWORD fraction;
    {
        std::lock_guard lock(mutex_);
        seq = seq_;
        format = format_;
        // The markers are cloned under the same lock that yields the sequence, so both describe
        // the same moment.
        anchors = anchors_.CloneAll();
        note = sampler_.unityNote;
        fraction = sampler_.pitchFraction;
    }
    if (t) {
        t->Assign(std::move(seq), format, &anchors, note, fraction, true);
        return S_OK;
    }
    HRESULT hr = target->SetFormat(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample);
    if (SUCCEEDED(hr)) hr = target->Clear();
    if (SUCCEEDED(hr)) hr = target->Append(static_cast<IAudioSource*>(this), 0, seq->Length());
    if (FAILED(hr)) return hr;
    // Markers and sampler settings are passed on only if the target offers those interfaces; the
    // lack of one does not make the clone fail.
    if (auto coll = CComPtr<IAudioData>(target).As<IAnchorCollection>()) {
        coll->RemoveAll();
        for (auto& a : anchors) coll->Add(a, 0);
    }
    if (auto sampler = CComPtr<IAudioData>(target).As<ISamplerInfo>()) sampler->SetSamplerInfo(note, fraction);
    return S_OK;
}

HRESULT CAudioData::SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample)
{
    if (sampleRate <= 0 || channels <= 0 || channels > kMaxChannels || !IsValidBits(bitsPerSample))
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // A new channel count empties the document, since its segments no longer fit the layout. A
    // change of rate or resolution alone keeps the frames and does not resample them.
    if (channels != format_.nChannels && seq_->Length() > 0) seq_ = EmptySequence();
    format_.nSamplesPerSec = sampleRate;
    format_.nChannels = channels;
    format_.wBitsPerSample = bitsPerSample;
    Changed();
    return S_OK;
}

HRESULT CAudioData::GetBitsPerSample(SHORT* bitsPerSample)
{
    std::lock_guard lock(mutex_);
    return ReturnOut(bitsPerSample, format_.wBitsPerSample);
}

HRESULT CAudioData::GetPeaks(LONGLONG start, LONGLONG end, LONG columns, float* peaks, LONG count)
{
    if (!peaks) return E_POINTER;
    SequenceRef seq;
    int channels;
    {
        std::lock_guard lock(mutex_);
        seq = seq_;
        channels = format_.nChannels;
    }
    if (columns <= 0 || channels <= 0 || start < 0 || end < start) return E_INVALIDARG;
    // Three floats are needed per column and channel: 800 columns of stereo take 4800. The product
    // is formed in 64 bits so that a large column count cannot wrap and pass the check.
    if (static_cast<long long>(count) < static_cast<long long>(columns) * channels * 3) return E_INVALIDARG;
    // Runs on the sequence captured above, without the lock, so drawing a long range does not hold
    // up edits.
    seq->Peaks(start, end, columns, channels, peaks);
    return S_OK;
}

HRESULT CAudioData::SetOutputDevice(IUnknown* device)
{
    // Declared before the lock guard and so destroyed after it: the old device's last reference
    // may go here, and its cleanup then runs with mutex_ free.
    CComPtr<IUnknown> old;
    std::lock_guard lock(mutex_);
    old = device_;
    device_ = device;
    return S_OK;
}

HRESULT CAudioData::Close()
{
    readers_.CloseAll();
    // Outlives the locked scope below, so the device is released only after mutex_ is.
    CComPtr<IUnknown> device;
    std::vector<CComPtr<IBaseAnchor>> none;
    {
        std::lock_guard lock(mutex_);
        seq_ = EmptySequence();
        anchors_.Clear();
        Changed();
        device = device_;
        device_ = nullptr;
    }
    return S_OK;
}

// ---- IAudioSource ----

HRESULT CAudioData::Read(AUDIOREADER reader, SAFEARRAY* block)
{
    int channels;
    {
        std::lock_guard lock(mutex_);
        // Inside an edit step format_ may already have a new channel count while readers still
        // stream the published content, so the published count is used.
        channels = publishedChannels_;
    }
    return readers_.Read(reader, channels, block);
}

HRESULT CAudioData::Seek(AUDIOREADER reader, LONGLONG frame)
{
    SequenceRef seq;
    {
        std::lock_guard lock(mutex_);
        // Takes what is published now, not what was published when the reader was opened, so the
        // reader can be given steps finished since.
        seq = published_;
    }
    return readers_.Seek(reader, seq, frame);
}

HRESULT CAudioData::GetFormat(LONG* sampleRate, SHORT* channels)
{
    std::lock_guard lock(mutex_);
    // Each out pointer may be null; InsertPieces relies on this in the three-argument form to ask
    // for the resolution alone.
    if (sampleRate) *sampleRate = format_.nSamplesPerSec;
    if (channels) *channels = format_.nChannels;
    return S_OK;
}

HRESULT CAudioData::GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample)
{
    std::lock_guard lock(mutex_);
    if (sampleRate) *sampleRate = format_.nSamplesPerSec;
    if (channels) *channels = format_.nChannels;
    if (bitsPerSample) *bitsPerSample = format_.wBitsPerSample;
    return S_OK;
}

HRESULT CAudioData::GetLength(LONGLONG* frames)
{
    std::lock_guard lock(mutex_);
    // Counts the working content, so inside an edit step the caller sees its own changes before
    // readers do.
    return ReturnOut(frames, seq_->Length());
}

HRESULT CAudioData::OpenReader(AUDIOREADER* reader)
{
    SequenceRef seq;
    {
        std::lock_guard lock(mutex_);
        seq = published_;
    }
    return readers_.Open(seq, reader);
}

HRESULT CAudioData::CloseReader(AUDIOREADER reader) { return readers_.Close(reader); }

SequenceRef CAudioData::GetSequence(AUDIOFORMAT* format)
{
    std::lock_guard lock(mutex_);
    // Format and sequence are read under one lock so that they belong together; changes of an
    // unfinished edit step are included.
    if (format) *format = format_;
    return seq_;
}

// ---- markers ----

HRESULT CAudioData::GetHeadPosition(ANCHORPOS* position)
{
    std::lock_guard lock(mutex_);
    return ReturnOut(position, anchors_.Head());
}

HRESULT CAudioData::GetAt(ANCHORPOS position, IBaseAnchor** anchor)
{
    if (!anchor) return E_POINTER;
    // The reference is added while the lock is held, so another thread cannot remove the marker
    // between the lookup and AddRef.
    std::lock_guard lock(mutex_);
    *anchor = anchors_.At(position);
    if (!*anchor) return E_INVALIDARG;
    (*anchor)->AddRef();
    return S_OK;
}

HRESULT CAudioData::GetNext(ANCHORPOS* position)
{
    if (!position) return E_POINTER;
    std::lock_guard lock(mutex_);
    ANCHORPOS next = anchors_.Next(*position);
    if (next < 0) {
        *position = 0; // a stale place ends the walk rather than looping
        return E_INVALIDARG;
    }
    *position = next;
    return S_OK;
}

HRESULT CAudioData::Add(IBaseAnchor* anchor, LONG flags)
{
    if (flags != 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    return anchors_.Add(anchor);
}

HRESULT CAudioData::RemoveAt(ANCHORPOS position)
{
    std::lock_guard lock(mutex_);
    return anchors_.Remove(position) ? S_OK : E_INVALIDARG;
}

HRESULT CAudioData::RemoveAll()
{
    std::lock_guard lock(mutex_);
    anchors_.Clear();
    return S_OK;
}

HRESULT CAudioData::GetCount(REFCLSID type, LONG* count)
{
    std::lock_guard lock(mutex_);
    return ReturnOut(count, anchors_.Count(type));
}

// ---- sampler ----

HRESULT CAudioData::GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction)
{
    std::lock_guard lock(mutex_);
    if (unityNote) *unityNote = sampler_.unityNote;
    if (pitchFraction) *pitchFraction = sampler_.pitchFraction;
    return S_OK;
}

HRESULT CAudioData::SetSamplerInfo(LONG unityNote, DWORD pitchFraction)
{
    std::lock_guard lock(mutex_);
    return sampler_.Set(unityNote, pitchFraction);
}

HRESULT CAudioData::FindConnectionPoint(REFIID riid, IConnectionPoint** point) { return points_.Find(riid, point); }

} // namespace sv::engine
