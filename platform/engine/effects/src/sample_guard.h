#pragma once
// Keeps NaN and infinities out of the effects: a recording with one bad
// sample would otherwise fill a filter's, a delay line's or a stretcher's
// state and turn the rest of the run into NaN. Every effect's input passes
// here before it reaches the effect's state; a bad sample becomes silence.
#include <cmath>
#include <cstddef>

namespace sv::fx {

// Replaces every non-finite sample of p[0..n) by 0. Costs a compare per
// sample; the loop vectorises.
inline void SilenceNonFinite(float* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) p[i] = std::isfinite(p[i]) ? p[i] : 0.0f;
}

// The same while copying from src to dst.
inline void CopySilencingNonFinite(const float* src, float* dst, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;
}

} // namespace sv::fx
