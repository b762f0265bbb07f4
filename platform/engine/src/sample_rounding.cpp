/*
 * Rounds sample buffers in place to a given resolution through QuantiseSamples, keeping one dither
 * state across calls so that error feedback runs on from buffer to buffer.
 */
#include "engine/sample_rounding.h"

#include "engine/temp_storage.h"
#include "sample_codec.h"

namespace sv::engine {

SampleRounder::SampleRounder(int bits, int ditherMode, int channels) : bits_(bits), channels_(channels > 0 ? channels : 1)
{
    if (Rounds() && ditherMode != DITHER_NONE) dither_ = std::make_unique<DitherState>(ditherMode, channels_);
}

SampleRounder::~SampleRounder() = default;

void SampleRounder::Round(float* samples, std::size_t count)
{
    if (!Rounds() || count == 0) return;
    QuantiseSamples(samples, count, channels_, bits_, dither_.get());
}

} // namespace sv::engine
