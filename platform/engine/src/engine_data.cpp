/*
 * Turns a range of any audio source into segments for a sequence of a given layout. A source that
 * answers IEngineData gives up its sequence, whose blocks are shared where the layout allows and
 * otherwise read and rewritten. Any other source must be an IAudioSource and is read in chunks by
 * ReadForeign. Both routes collect their result in a SequenceBuilder, and the caller gets the
 * pieces once everything has succeeded.
 */
#include "engine_data.h"

#include <algorithm>

#include "block_store.h"
#include "engine/audio_stream.h"

namespace sv::engine {

namespace {

// Bounds the memory used per step: a stereo chunk is 32768 floats, or 128 KiB.
constexpr LONGLONG kChunkFrames = 16384;

// Reads a foreign source through its own readers.
HRESULT ReadForeign(IAudioSource* src, LONGLONG start, LONGLONG length, int channels, SequenceBuilder& out)
{
    LONG rate = 0;
    SHORT srcChannels = 0;
    HRESULT hr = src->GetFormat(&rate, &srcChannels);
    if (FAILED(hr)) return hr;
    // The count is a divisor and an index limit further down, so zero must not get through.
    if (srcChannels <= 0) return E_UNEXPECTED;
    AUDIOREADER reader = 0;
    hr = src->OpenReader(&reader);
    if (FAILED(hr)) return hr;
    // From here on errors are kept in hr instead of returned, so the block and the reader are
    // released at the end on every path.
    hr = src->Seek(reader, start);
    std::vector<float> mapped;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(kChunkFrames * srcChannels));
    if (!block) hr = E_OUTOFMEMORY;
    LONGLONG left = length;
    while (SUCCEEDED(hr) && left > 0) {
        const LONGLONG want = std::min(left, kChunkFrames);
        // The size is set anew on each pass because the source may have shrunk the block to what
        // it delivered, and the last chunk is usually shorter. A length of 40000 asks for 16384,
        // 16384 and then 7232 frames.
        SAFEARRAYBOUND bound;
        bound.cElements = static_cast<ULONG>(want * srcChannels);
        bound.lLbound = 0;
        hr = SafeArrayRedim(block, &bound);
        if (FAILED(hr)) break;
        hr = src->Read(reader, block);
        if (FAILED(hr)) break;
        const LONGLONG got = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / srcChannels;
        // A source that runs out early ends the loop without an error, so the result can be
        // shorter than `length`.
        if (got <= 0) break;
        void* data = nullptr;
        hr = SafeArrayAccessData(block, &data);
        if (FAILED(hr)) break;
        const float* in = static_cast<const float*>(data);
        bool ok;
        if (srcChannels == channels) {
            ok = out.Write(in, got);
        } else {
            mapped.resize(static_cast<std::size_t>(got * channels));
            // Channels are matched by index, not mixed. Mono to stereo repeats channel 0 in both;
            // stereo to mono keeps channel 0 and drops channel 1.
            for (LONGLONG f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    mapped[static_cast<std::size_t>(f * channels + c)] = in[f * srcChannels + std::min(c, srcChannels - 1)];
            ok = out.Write(mapped.data(), got);
        }
        SafeArrayUnaccessData(block);
        if (!ok) hr = STG_E_WRITEFAULT;
        left -= got;
    }
    SafeArrayDestroy(block);
    src->CloseReader(reader);
    // S_FALSE from a source is still success, so callers get a plain S_OK.
    return hr == S_FALSE ? S_OK : hr;
}

} // namespace

HRESULT PiecesFromSource(IUnknown* source, LONGLONG start, LONGLONG length, int channels, int bits,
                         const std::shared_ptr<BlockStore>& store, std::vector<Segment>& pieces,
                         AUDIOFORMAT* sourceFormat)
{
    // Cleared first and filled only at the end, so a failed call leaves no pieces behind.
    pieces.clear();
    if (!source) return E_POINTER;
    if (start < 0 || length < 0) return E_INVALIDARG;
    CComPtr<IUnknown> unk(source);
    if (auto engine = unk.As<IEngineData>()) {
        AUDIOFORMAT fmt;
        SequenceRef seq = engine->GetSequence(&fmt);
        if (sourceFormat) *sourceFormat = fmt;
        // Zero or a negative count means the source's own channel count, at least 1.
        if (channels <= 0) channels = std::max<int>(fmt.nChannels, 1);
        SequenceBuilder out(store, channels, bits, nullptr);
        // `length` is cut to the sequence before it is added to `start`, so a caller may pass a
        // huge value to mean the rest. With 1000 frames, start 100 and the largest length, the end
        // is min(1000, 1100) = 1000.
        const LONGLONG end = std::min(seq->Length(), start + std::min(length, seq->Length()));
        std::vector<float> buffer;
        for (const Segment& s : seq->Slice(start, end)) {
            // Blocks of our layout are shared; a float target shares blocks of
            // any resolution too, since it holds every value they read back as.
            const bool shareable =
                s.block->Channels() == channels && (s.block->IsSilent() || s.block->Bits() == bits || bits == 32);
            // For example, a 16-bit block is shared with a 32-bit target, but a 32-bit block bound
            // for 16 bits is rewritten unless it is silent.
            if (shareable) {
                if (!out.AppendSegments({s})) return STG_E_WRITEFAULT;
                continue;
            }
            // Another layout: stored anew at ours, a piece at a time.
            Sequence one({s});
            // The one-segment sequence counts from 0, so `done` is an offset within this segment,
            // and its Read delivers frames in the target channel count.
            for (LONGLONG done = 0; done < s.frames;) {
                const LONGLONG n = std::min<LONGLONG>(kChunkFrames, s.frames - done);
                buffer.resize(static_cast<std::size_t>(n * channels));
                one.Read(done, n, channels, buffer.data());
                if (!out.Write(buffer.data(), n)) return STG_E_WRITEFAULT;
                done += n;
            }
        }
        pieces = out.Take();
        return S_OK;
    }
    auto src = unk.As<IAudioSource>();
    if (!src) return E_NOINTERFACE;
    AUDIOFORMAT fmt;
    HRESULT hr = src->GetFormat(&fmt.nSamplesPerSec, &fmt.nChannels);
    if (FAILED(hr)) return hr;
    if (auto f = unk.As<IAudioFormat>()) {
        // The bit depth is optional: if the query fails, the value fmt started with stays.
        SHORT b = 32;
        if (SUCCEEDED(f->GetFormat(nullptr, nullptr, &b))) fmt.wBitsPerSample = b;
    }
    if (sourceFormat) *sourceFormat = fmt;
    if (channels <= 0) channels = std::max<int>(fmt.nChannels, 1);
    SequenceBuilder out(store, channels, bits, nullptr);
    hr = ReadForeign(src, start, length, channels, out);
    if (FAILED(hr)) return hr;
    pieces = out.Take();
    return S_OK;
}

} // namespace sv::engine
