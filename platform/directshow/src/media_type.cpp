/*
 * Packs audio formats into media types and reads them back. The format block is a plain byte
 * vector, so structures are copied in and out with memcpy, and the readers check its size before
 * trusting any field.
 */
#include "directshow/media_type.h"

#include <cstring>

AM_MEDIA_TYPE CreateAudioMediaType(WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample,
                                   const GUID& subtype)
{
    AM_MEDIA_TYPE mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = subtype;
    mt.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wf;
    wf.wFormatTag = formatTag;
    wf.nChannels = channels;
    wf.nSamplesPerSec = sampleRate;
    wf.wBitsPerSample = bitsPerSample;
    // Bytes per frame over all channels: 16 bits and 2 channels give 4, and at 44100 Hz the next
    // line gives 176400 bytes per second.
    wf.nBlockAlign = static_cast<WORD>(bitsPerSample / 8 * channels);
    wf.nAvgBytesPerSec = wf.nBlockAlign * sampleRate;
    wf.cbSize = 0;
    mt.lSampleSize = wf.nBlockAlign;
    mt.format.resize(sizeof wf);
    std::memcpy(mt.format.data(), &wf, sizeof wf);
    return mt;
}

std::optional<WAVEFORMATEX> GetWaveFormat(const AM_MEDIA_TYPE& mt)
{
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx) return std::nullopt;
    if (mt.format.size() < sizeof(WAVEFORMATEX)) return std::nullopt;
    WAVEFORMATEX wf;
    std::memcpy(&wf, mt.format.data(), sizeof wf);
    // cbSize counts extra bytes after the structure, so a block claiming 22 must really hold 22
    // more.
    if (mt.format.size() < sizeof(WAVEFORMATEX) + wf.cbSize) return std::nullopt;
    return wf;
}

std::optional<WORD> ResolveWaveFormatTag(const AM_MEDIA_TYPE& mt)
{
    const std::optional<WAVEFORMATEX> wf = GetWaveFormat(mt);
    if (!wf) return std::nullopt;
    if (wf->wFormatTag == WAVE_FORMAT_PCM || wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return wf->wFormatTag;
    // An extensible tag alone proves nothing about the length; the whole larger structure must be
    // present before SubFormat is read.
    if (wf->wFormatTag != WAVE_FORMAT_EXTENSIBLE || mt.format.size() < sizeof(WAVEFORMATEXTENSIBLE))
        return std::nullopt;
    WAVEFORMATEXTENSIBLE wfx;
    std::memcpy(&wfx, mt.format.data(), sizeof wfx);
    if (wfx.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) return WAVE_FORMAT_PCM;
    if (wfx.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) return WAVE_FORMAT_IEEE_FLOAT;
    return std::nullopt;
}
