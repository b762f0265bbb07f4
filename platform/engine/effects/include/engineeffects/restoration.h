#pragma once
// The restoration effects (noise reduction, click filter, declipper,
// high-frequency rebirth): their numbered parameters (IEffectParameters),
// the class ids of their pages, and the curves the pages draw, computed with
// the functions the effects use. Ranges, units and defaults stand in each
// effect's EffectInfo table (FindEffectInfo).
//
// Parameter 0 of the noise reduction, the click filter (and its 1) and the
// declipper is the level 0..1 that the cleaning wizard's restoration page
// sets with its faders.
#include "win32/guid.h"

namespace sv::fx {

// Noise reduction. kLevel scales the reduction: the quietest a noise-only
// bin becomes is kLevel x kMaxReductionDb below where it was. Sensitivity
// (dB) raises (+) or lowers (-) the noise level the effect assumes over the
// profile's. Time smoothing (ms) is the memory of the a-priori SNR estimate
// (longer: less musical noise, softer onsets); frequency smoothing (Hz) the
// width over which each bin's SNR is averaged with its neighbours.
namespace denoise {
enum : int { kLevel, kMaxReductionDb, kSensitivityDb, kTimeSmoothingMs, kFrequencySmoothingHz, kOutputNoiseOnly, kCount };
// Frame and hop of the short-time spectrum (at every rate: the noise
// profile's bins are those of a 2048-point transform).
inline constexpr int kFramePoints = 2048;
inline constexpr int kHopFrames = 512;
} // namespace denoise

// Click filter. The declicker repairs events of any length up to
// kMaxClickMs whose prediction error stands out above its threshold; the
// decrackler repairs short events (up to kCrackleMs) above a lower threshold.
// A level of 0 switches that part off.
namespace declick {
enum : int { kDeclickerLevel, kDecracklerLevel, kMaxClickMs, kCount };
inline constexpr double kCrackleMs = 0.5;
} // namespace declick

// Declipper. With kAutoLevel the clip level is the largest magnitude met so
// far in the run; otherwise kClipLevelDb (dBFS). Samples within a band below
// the clip level that grows with kLevel count as clipped, in runs of at
// least two (one at levels above 0.5).
namespace declip { enum : int { kLevel, kAutoLevel, kClipLevelDb, kOutputGainDb, kCount }; }

// High-frequency rebirth: harmonics of the octave below kCutoffHz are
// generated, band-limited above the cut-off and mixed in at kLevelDb.
// kHarmonics: 0 even (an octave up, from a rectifier), 1 odd (a twelfth up),
// 2 both.
namespace hfrebirth { enum : int { kCutoffHz, kLevelDb, kHarmonics, kCount }; }

// --- curves -------------------------------------------------------------------

// Noise reduction: the steady gain (dB) of a bin whose level lies snrDb above
// the assumed noise level.
double DenoiseGainDb(const float* params, double snrDb);
// Click filter: the threshold (in multiples of the prediction error's
// spread) an event of lengthMs must exceed to be repaired; +inf when no part
// of the filter takes events of that length.
double DeclickThreshold(const float* params, double lengthMs);
// Declipper: the magnitude (relative to the clip level) above which samples
// count as clipped.
double DeclipDetectFraction(const float* params);
// High-frequency rebirth: level (dB) of the rebuilt band at hz, relative to
// the harmonics generated.
double HfRebirthResponseDb(const float* params, double hz, double rateHz);

inline constexpr CLSID CLSID_NoiseReductionPage = MakeGuid("{3B1F6E0A-5C2D-4E8B-9A71-2D4C6B8E0F13}");
inline constexpr CLSID CLSID_ClickFilterPage = MakeGuid("{7D2A9C41-8E3B-4F60-B5D2-1A9E3C7F5B24}");
inline constexpr CLSID CLSID_DeclipperPage = MakeGuid("{A4C83E92-1F5D-4B7A-8C06-5E2B9D4A7C35}");
inline constexpr CLSID CLSID_HighFrequencyRebirthPage = MakeGuid("{E96B2D53-7A4C-4D1E-9F38-6C1A5B8D2E46}");

} // namespace sv::fx
