#pragma once
// Where the scales put their ticks and what the labels say, apart from the
// windows: the time ruler's ticks in each time format and the value axis's
// ticks for linear, decibel and logarithmic scales.
#include <cstdint>
#include <string>
#include <vector>

namespace sv::controls {

struct TimeScale {
    std::int64_t sampleRate = 44100;
    std::int64_t beatsPerBar = 4;
    std::int64_t samplesPerBeat = 22050;
    int format = 0; // TimeFormat
};

// A position as text in a time format (the editor's six display modes);
// divisors below 1 count as 1; an unknown format gives "".
std::string FormatTime(std::int64_t position, const TimeScale& scale);

struct RulerTick {
    std::int64_t frame = 0;
    double x = 0;   // pixel column
    bool major = false;
    std::string label; // majors only
};

// Ticks for frames [start, end) over `width` pixels. Majors are at least
// minLabelPx apart (so their labels fit), at round steps of the format's
// unit: milliseconds and seconds, frames of 1/25 s, beats and bars, or
// round sample counts; minor ticks divide each step.
std::vector<RulerTick> ComputeRulerTicks(std::int64_t start, std::int64_t end, int width, const TimeScale& scale,
                                         int minLabelPx);

struct AxisTick {
    double fraction = 0; // 0 at the minimum end of the scale, 1 at the maximum
    bool major = true;
    std::string label;
};

enum class AxisKind { Linear, Decibel, Logarithmic };

// Ticks for a scale from minimum to maximum over lengthPx pixels, labels at
// least minSpacingPx apart. Decibel: the values are percent of full scale on
// a scale symmetric around 0 (a waveform's lane) and the labels read dB
// (0 at full scale, "-inf" at 0). Logarithmic: decades with 2 and 5 between,
// labelled as "100", "1k", "20k"; a minimum below 1 counts as 1.
std::vector<AxisTick> ComputeAxisTicks(double minimum, double maximum, int lengthPx, AxisKind kind,
                                       int minSpacingPx);

// A value as an axis label: "1k" for 1000 when compact, else "1000"; at
// most three decimals, no trailing zeros.
std::string FormatAxisValue(double value, bool compact);

} // namespace sv::controls
