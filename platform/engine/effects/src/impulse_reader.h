#pragma once
// Reading an impulse response for the convolution reverb: only through the
// engine's import filters listed by the installation (the one of greatest
// priority that accepts the file decodes it), bounded in length.
#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

namespace sv::fx {

struct ImpulseAudio {
    std::vector<float> frames; // interleaved
    int rateHz = 0;
    int channels = 0;
    std::int64_t Frames() const { return channels > 0 ? static_cast<std::int64_t>(frames.size()) / channels : 0; }
};

// Decodes the file at path (UTF-8). On failure answers an error, leaves
// `out` untouched and puts a sentence for the user in `message`. A file
// longer than maxSeconds is refused before or while it is decoded.
HRESULT ReadImpulseFile(const std::string& path, double maxSeconds, ImpulseAudio& out, std::string& message);

// The response at another rate (windowed-sinc interpolation, band-limited
// when the rate goes down).
ImpulseAudio ResampleImpulse(const ImpulseAudio& in, int rateHz);

} // namespace sv::fx
