#pragma once
// The numbered parameters of each built-in effect (IEffectParameters), with
// the curves the effects compute, for the pages, the tests and any caller
// that drives an effect without its page. Ranges, units and defaults stand
// in each effect's EffectInfo table (FindEffectInfo).
#include <cstdint>

namespace sv::fx {

// Adjust volume: gain in dB (-96 .. +48).
namespace volume { enum : int { kGainDb, kCount }; }

// Volume curve: up to kMaxPoints points (position 0..1 of the section, gain
// in dB, -96 meaning silence), joined by straight lines in linear gain.
namespace curve {
inline constexpr int kMaxPoints = 64;
enum : int { kPointCount, kFirstPoint };
inline constexpr int PositionIndex(int point) { return kFirstPoint + 2 * point; }
inline constexpr int GainIndex(int point) { return kFirstPoint + 2 * point + 1; }
inline constexpr int kCount = kFirstPoint + 2 * kMaxPoints;
} // namespace curve

// Fades: shapes 0 linear, 1 logarithmic, 2 exponential, 3 S-curve; lengths
// in ms, 0 meaning the whole section; floor is the level (%) at the quiet end.
namespace fades {
enum : int { kFadeIn, kInMs, kInShape, kFadeOut, kOutMs, kOutShape, kFloorPercent, kCount };
}

// Channel mixer: gain (linear, -2 .. 2) from input channel i to output
// channel o at MatrixIndex(o, i).
namespace mixer {
inline constexpr int kSize = 8;
inline constexpr int MatrixIndex(int out, int in) { return out * kSize + in; }
inline constexpr int kCount = kSize * kSize;
} // namespace mixer

// Dynamic processor: mode 0 compressor, 1 expander, 2 gate; detector 0 peak,
// 1 RMS (both over a 10 ms window).
namespace dynamics {
enum : int { kMode, kThresholdDb, kRatio, kKneeDb, kAttackMs, kReleaseMs, kMakeupDb, kRangeDb, kDetector, kLink, kCount };
inline constexpr double kWindowSeconds = 0.010;
}

// Limiter: look-ahead is taken at Reset (it sets the run's latency).
namespace limiter { enum : int { kInputGainDb, kCeilingDb, kReleaseMs, kLookaheadMs, kLink, kCount }; }

// Multiband compressor: 3 + kBandsChoice bands on Linkwitz-Riley crossovers
// (the bands sum flat); band k's values at BandIndex(k, field). Each band's
// detector is linked over the channels.
namespace multiband {
inline constexpr int kMaxBands = 5;
enum : int { kBandsChoice, kCrossover1Hz, kCrossover2Hz, kCrossover3Hz, kCrossover4Hz, kFirstBand };
enum : int { kThresholdDb, kRatio, kAttackMs, kReleaseMs, kGainDb, kBandFields };
inline constexpr int BandIndex(int band, int field) { return kFirstBand + band * kBandFields + field; }
inline constexpr int kOutputDb = kFirstBand + kMaxBands * kBandFields;
inline constexpr int kKneeDb = kOutputDb + 1;
inline constexpr int kCount = kOutputDb + 2;
} // namespace multiband

// Distortion: shape 0 soft, 1 hard, 2 tube (asymmetric), 3 fold.
namespace distortion { enum : int { kDriveDb, kShape, kToneHz, kMixPercent, kOutputDb, kCount }; }

// Equalizer: kBands parametric bands, then the graphic octave bands.
// Band types: 0 bell, 1 low shelf, 2 high shelf, 3 low-pass, 4 high-pass, 5 notch.
namespace eq {
inline constexpr int kBands = 8;
inline constexpr int kGraphicBands = 10;
enum : int { kOutputDb, kFirstBand };
enum : int { kEnabled, kType, kFreqHz, kGainDb, kQ, kBandFields };
inline constexpr int BandIndex(int band, int field) { return kFirstBand + band * kBandFields + field; }
inline constexpr int kFirstGraphic = kFirstBand + kBands * kBandFields;
inline constexpr int GraphicIndex(int band) { return kFirstGraphic + band; }
inline constexpr int kCount = kFirstGraphic + kGraphicBands;
// Centre of graphic band k: 31.25 Hz * 2^k.
inline constexpr double GraphicCentreHz(int band) { return 31.25 * static_cast<double>(1 << band); }
inline constexpr double kGraphicQ = 1.41;
} // namespace eq

// Stereo enhancer: side level in % of the input's (100 = unchanged).
namespace stereo { enum : int { kWidthPercent, kCount }; }

// Phono filter: curve 0 RIAA, 1 RIAA with the IEC rumble pole, 2 Columbia
// LP, 3 NAB, 4 AES, 5 FFRR; gain at 1 kHz in dB.
namespace phono { enum : int { kCurve, kGainDb, kCount }; }

// Signal generator: waveform 0 sine, 1 square, 2 triangle, 3 sawtooth,
// 4 white noise, 5 pink noise, 6 sweep, 7 silence; level in dBFS (peak);
// sweep 0 linear, 1 logarithmic, from kFrequencyHz to kEndFrequencyHz over
// the section; mix 0 replaces the input, 1 adds to it.
namespace generator { enum : int { kWaveform, kFrequencyHz, kEndFrequencyHz, kLevelDb, kSweepLog, kMix, kCount }; }

// --- curves (the effects compute with the same functions) ------------------

// Output level (dB) of the dynamic processor's static curve for a steady
// input level inDb, make-up included.
double DynamicsStaticCurveDb(const float* params, double inDb);
// Gain change (dB, <= 0) of a compressor curve without make-up.
double CompressorGainDb(double inDb, double thresholdDb, double ratio, double kneeDb);
// Magnitude (dB) of the equalizer at hz, as the digital filters have it.
// Each call designs the filters (about a millisecond): draw a curve with the
// form that takes many frequencies at once.
double EqualizerResponseDb(const float* params, double hz, double rateHz);
void EqualizerResponseDb(const float* params, double rateHz, const double* hz, double* db, int count);
// The same from the analog designs the filters follow.
double EqualizerAnalogResponseDb(const float* params, double hz);
// Magnitude (dB) of the phono filter, digital and analog.
double PhonoResponseDb(const float* params, double hz, double rateHz);
void PhonoResponseDb(const float* params, double rateHz, const double* hz, double* db, int count);
double PhonoAnalogResponseDb(const float* params, double hz);
// Fade gain (linear) at frame of a section of sectionFrames (-1: unknown).
double FadesGainAt(const float* params, std::int64_t frame, std::int64_t sectionFrames, double rateHz);
// Volume curve gain (linear) at position 0..1.
double VolumeCurveGainAt(const float* params, double position);
// Distortion's waveshaper at drive 1: input to output.
double DistortionShape(int shape, double x);

} // namespace sv::fx
