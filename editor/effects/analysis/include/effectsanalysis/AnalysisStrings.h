#pragma once
// String-table ids of the analyses, their windows, dialogs and statistics.
#include "win32/types.h"

namespace AnalysisStr {
inline constexpr UINT Spectrogram = 591;       // "Generating spectrogram"
inline constexpr UINT Wavelet = 592;           // "Generating wavelet transform"
inline constexpr UINT SpectrumReadout = 593;   // "Frequency: %d Hz, Intensity: %.1f dB"
inline constexpr UINT Spectrum = 594;          // "Computing spectrum"
inline constexpr UINT SuffixSpectrogram = 278; // " (spectrogram)"
inline constexpr UINT SuffixWavelet = 507;     // " (wavelet transform)"
inline constexpr UINT FrequencyCaption = 318;  // "Frequency (Hz)"
inline constexpr UINT IntensityCaption = 321;  // "Intensity (dB)"
inline constexpr UINT ColorMapReadout = 323;   // "Position %s, Frequency: %d Hz, Intensity: %.1f dB"

// Why settings cannot be used.
inline constexpr UINT FrequencyRange = 3141;
inline constexpr UINT AmplitudeRange = 3142;
inline constexpr UINT LogFromZero = 3143;
inline constexpr UINT Coherence = 3144;
inline constexpr UINT WaveletTooLarge = 3145;
inline constexpr UINT NoMemory = 3146;
inline constexpr UINT NoBins = 3147;
inline constexpr UINT ReadFailed = 3148;
inline constexpr UINT ChannelName = 3149;      // "Channel %d"

// Statistics.
inline constexpr UINT FrontLeft = 161;         // 161 .. 168: the channel names
inline constexpr UINT FrontCenter = 163;
inline constexpr UINT RmsPower = 190;
inline constexpr UINT MinimumPeak = 191;
inline constexpr UINT MaximumPeak = 192;
inline constexpr UINT DcOffset = 193;
inline constexpr UINT Gathering = 194;
inline constexpr UINT Value = 195;
inline constexpr UINT ZeroCrossings = 196;
inline constexpr UINT MaximumPosition = 197;
inline constexpr UINT MinimumPosition = 198;
inline constexpr UINT CrossingRate = 199;
} // namespace AnalysisStr
