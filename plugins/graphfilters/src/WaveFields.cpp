/*
 * Translates between DirectShow media types and samples on one side and plain float vectors on the
 * other. A media type first has to pass UsableWaveFields; the CWaveFields it yields then steers
 * SampleToFloats and FloatsToSample, which divide by its block align and size their copies from
 * its channel count without checking either again. A separate pair packs floats into a
 * one-dimensional VT_R4 SAFEARRAY and unpacks them.
 */
#include "graphfilters/WaveFields.h"

#include <cstring>
#include <iterator>

#include "graphfilters/SampleConverters.h"

HRESULT ProposedSourceType(int position, WORD channels, DWORD sampleRate, AM_MEDIA_TYPE* mt)
{
    // Array order is the order of offer: position 0 gives 32-bit float, position 3 gives 32-bit
    // PCM, and position 4 ends the list with S_FALSE, leaving *mt untouched.
    static constexpr struct {
        WORD tag;
        WORD bits;
    } kTypes[] = {{WAVE_FORMAT_IEEE_FLOAT, 32}, {WAVE_FORMAT_PCM, 24}, {WAVE_FORMAT_PCM, 16}, {WAVE_FORMAT_PCM, 32}};
    if (position < 0) return E_INVALIDARG;
    if (position >= static_cast<int>(std::size(kTypes))) return S_FALSE;
    *mt = CreateAudioMediaType(kTypes[position].tag, channels, sampleRate, kTypes[position].bits);
    return S_OK;
}

std::optional<CWaveFields> UsableWaveFields(const AM_MEDIA_TYPE& mt, bool allowExtensible)
{
    const std::optional<WAVEFORMATEX> wf = GetWaveFormat(mt);
    if (!wf) return std::nullopt;
    // PCM and float tags are taken directly; any other tag is resolved from the whole media type,
    // and only if the caller allows it.
    std::optional<WORD> tag;
    if (wf->wFormatTag == WAVE_FORMAT_PCM || wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        tag = wf->wFormatTag;
    else if (allowExtensible)
        tag = ResolveWaveFormatTag(mt);
    if (!tag) return std::nullopt;
    const WORD bits = wf->wBitsPerSample;
    if (wf->nChannels == 0) return std::nullopt;
    if (*tag == WAVE_FORMAT_IEEE_FLOAT ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::nullopt;
    // Frames must be tightly packed: 24-bit stereo needs 24 / 8 * 2 = 6 bytes, so 8 is refused.
    // With the channel and bit checks above, this keeps blockAlign nonzero for the later
    // divisions.
    if (wf->nBlockAlign != bits / 8 * wf->nChannels) return std::nullopt;
    CWaveFields f;
    f.formatTag = *tag;
    f.channels = wf->nChannels;
    f.sampleRate = wf->nSamplesPerSec;
    f.avgBytesPerSec = wf->nAvgBytesPerSec;
    f.blockAlign = wf->nBlockAlign;
    f.bitsPerSample = bits;
    f.extraSize = wf->cbSize;
    return f;
}

std::vector<float> SampleToFloats(IMediaSample* sample, const CWaveFields& format)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Integer division drops a trailing partial frame: 10 bytes at a block align of 4 give 2
    // frames.
    const std::size_t frames = static_cast<std::size_t>(sample->GetActualDataLength()) / format.blockAlign;
    std::vector<float> out(frames * format.channels);
    if (out.empty()) return out;
    if (format.formatTag == WAVE_FORMAT_IEEE_FLOAT)
        std::memcpy(out.data(), data, out.size() * sizeof(float));
    else
        ConvertIntToFloat(data, out.size(), format.bitsPerSample, out.data());
    return out;
}

std::size_t FloatsToSample(const float* data, std::size_t frames, IMediaSample* sample, const CWaveFields& format)
{
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Frames beyond the buffer's capacity are left out; the returned count tells the caller how
    // many were written.
    frames = std::min<std::size_t>(frames, static_cast<std::size_t>(sample->GetSize()) / format.blockAlign);
    const std::size_t count = frames * format.channels;
    if (format.formatTag == WAVE_FORMAT_IEEE_FLOAT)
        std::memcpy(buffer, data, count * sizeof(float));
    else
        ConvertFloatToInt(data, count, format.bitsPerSample, buffer);
    sample->SetActualDataLength(static_cast<LONG>(frames * format.blockAlign));
    return frames;
}

// The caller owns the returned array; null means it could not be created.
SAFEARRAY* MakeFloatBlock(const float* data, std::size_t count)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
    if (!block || count == 0) return block;
    void* p = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(block, &p))) {
        std::memcpy(p, data, count * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    return block;
}

std::vector<float> ReadFloatBlock(SAFEARRAY* block)
{
    std::vector<float> out;
    VARTYPE vt = VT_EMPTY;
    // A null, multi-dimensional or non-float array gives the same empty vector as an array without
    // elements.
    if (!block || SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return out;
    // Bounds are inclusive, so 0 to 3 means 4 floats; the starting values describe an empty array.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(block, 1, &lower);
    SafeArrayGetUBound(block, 1, &upper);
    if (upper < lower) return out;
    out.resize(static_cast<std::size_t>(upper - lower) + 1);
    void* p = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(block, &p))) {
        std::memcpy(out.data(), p, out.size() * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    return out;
}
