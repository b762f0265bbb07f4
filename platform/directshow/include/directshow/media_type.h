#pragma once
// Media types: what a pin connection carries, with the format block owned by
// the type.
#include <cstdint>
#include <optional>
#include <vector>

#include "directshow/dshow_types.h"

// A media type. Unlike a plain record it owns its format bytes, so copies are
// deep and nothing has to be freed by hand.
struct AM_MEDIA_TYPE {
    GUID majortype{};
    GUID subtype{};
    BOOL bFixedSizeSamples = TRUE;
    BOOL bTemporalCompression = FALSE;
    ULONG lSampleSize = 0;
    GUID formattype{};
    std::vector<std::uint8_t> format; // the format block (a wave-format record for audio)

    ULONG cbFormat() const { return static_cast<ULONG>(format.size()); }
    const std::uint8_t* pbFormat() const { return format.empty() ? nullptr : format.data(); }
};
using CMediaType = AM_MEDIA_TYPE;

// An audio media type with an 18-byte wave-format record: tag, channels and
// rate as given, block align = bits / 8 x channels, bytes per second = block
// align x rate, extra size 0. Subtype as given (GUID_NULL: none).
AM_MEDIA_TYPE CreateAudioMediaType(WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample,
                                   const GUID& subtype = GUID_NULL);

// The wave-format record of a media type: present when the major type is
// audio, the format type is FORMAT_WaveFormatEx and the block holds at least
// the 18 bytes of the record (the extra bytes the record announces must be
// there as well). The record is copied out (the block need not be aligned).
std::optional<WAVEFORMATEX> GetWaveFormat(const AM_MEDIA_TYPE& mt);

// The sample layout a wave format stands for after resolving the extensible
// form: tag 1 (integer PCM) or 3 (float); nullopt for anything else, or for an
// extensible record whose sub-format is neither PCM nor float.
std::optional<WORD> ResolveWaveFormatTag(const AM_MEDIA_TYPE& mt);
