#pragma once
// Rounds float frames to the grid of an integer resolution, with the
// temporary storage's dither modes (DITHER_* of engine/temp_storage.h), and
// gives the rounded values back as floats: what storing the frames at that
// resolution and reading them back would give. Jobs that convert a stream
// for a writer use it so the writer's own rounding changes nothing.
#include <cstddef>
#include <memory>

namespace sv::engine {

class DitherState;

class SampleRounder {
public:
    // bits 8, 16, 24 round; 32 (and anything else) leaves values unchanged.
    SampleRounder(int bits, int ditherMode, int channels);
    ~SampleRounder();
    SampleRounder(const SampleRounder&) = delete;
    SampleRounder& operator=(const SampleRounder&) = delete;

    bool Rounds() const { return bits_ == 8 || bits_ == 16 || bits_ == 24; }
    // Rounds `count` interleaved samples in place; the dither's error
    // feedback carries over from one call to the next.
    void Round(float* samples, std::size_t count);

private:
    int bits_;
    int channels_;
    std::unique_ptr<DitherState> dither_;
};

} // namespace sv::engine
