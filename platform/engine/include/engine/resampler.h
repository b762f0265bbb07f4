#pragma once
// Converts a stream of interleaved float frames from one sample rate and
// channel count to another with a windowed-sinc (Kaiser) interpolator.
//
// The caller alternates Write (append a source block) and Read (take every
// output frame the queued input allows) and ends the stream with Flush,
// which gives the frames that still depend on the last source frames. Output
// frame n lies exactly at source time n * sourceRate / targetRate: positions
// are stepped as exact fractions, so pitch and length are exact, and a
// stream of T source frames gives ceil(T * targetRate / sourceRate) frames in
// all. The output does not depend on how the input was cut into blocks.
// Equal rates copy the frames unchanged (after channel mixing).
//
// One thread uses a resampler at a time. The format converter job
// (CLSID_FormatConverter) and the editor's tasks share this one.
#include <cstdint>
#include <vector>

#include "win32/safearray.h"
#include "win32/types.h"

namespace sv::engine {

class Resampler {
public:
    // Rates the resampler accepts, in frames per second, and channel counts.
    static constexpr int kMinRate = 1;
    static constexpr int kMaxRate = 512000;
    static constexpr int kMaxChannels = 8;

    Resampler() = default;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    virtual ~Resampler() = default;

    // Sets up a new stream. False, and the resampler unusable until a later
    // Init succeeds, for a rate outside kMinRate..kMaxRate or a channel
    // count outside 1..kMaxChannels. The filter is rebuilt only when a rate
    // changes; queued input and the stream position are always reset.
    bool Init(int sourceRate, int targetRate, short sourceChannels, short targetChannels);

    // Appends a block of interleaved source frames (elements beyond the last
    // whole frame are ignored). False when not initialised, after Flush, or
    // for a block that is not a vector of floats.
    bool Write(SAFEARRAY* block);
    // Same for a plain array of `frames` interleaved frames.
    bool Write(const float* samples, std::int64_t frames);

    // A new block (lower bound 0, the caller destroys it) of every output
    // frame computable from the input so far; possibly 0 elements. Null
    // only when not initialised or memory ran out.
    SAFEARRAY* Read();
    // Ends the stream: the remaining output frames, as Read. Later Writes
    // are refused until the next Init.
    SAFEARRAY* Flush();

    // Output frames given so far (by Read and Flush).
    std::int64_t GetOutputFrames() const { return m_nOutput; }
    // Taps of the filter per output frame (0 when rates are equal).
    int GetTapCount() const { return m_nTaps; }
    // Weight of source channel s in target channel t (0..7 each).
    float GetMatrix(int s, int t) const { return m_matrix[s][t]; }

private:
    void BuildChannelMatrix();
    void BuildFilter();
    // Computes output frames while their taps are queued; appends them
    // interleaved to `out`.
    void Produce(std::vector<float>& out);
    SAFEARRAY* MakeBlock(const std::vector<float>& interleaved) const;
    const float* Coefficients(std::uint64_t phaseNumerator);

    bool m_bReady = false;
    bool m_bFlushed = false;
    int m_nSourceRate = 0;
    int m_nTargetRate = 0;
    short m_nSourceChannels = 0;
    short m_nTargetChannels = 0;

    // Rates divided by their greatest common divisor: output frame n lies at
    // source position n * m_nStep / m_nPhases.
    std::uint64_t m_nStep = 0;
    std::uint64_t m_nPhases = 0;

    // Filter: taps per output frame, and either one row per exact phase
    // (m_bExactRows) or a finer table whose neighbouring rows are
    // interpolated.
    int m_nTaps = 0;
    int m_nHalf = 0; // taps before the position's integer frame, that frame included
    bool m_bExactRows = false;
    int m_nTableRows = 0;
    std::vector<float> m_table;
    std::vector<float> m_row; // interpolated coefficients of one output frame
    int m_nBuiltSource = 0;
    int m_nBuiltTarget = 0;

    float m_matrix[kMaxChannels][kMaxChannels] = {};

    // Queued input, mixed to the target channels, one plane per channel.
    // Plane index i holds source frame m_nBase + i.
    std::vector<float> m_planes[kMaxChannels];
    std::int64_t m_nBase = 0;
    std::int64_t m_nWritten = 0; // source frames written in this stream

    // Next output frame: integer source frame and fraction (in 1/m_nPhases).
    std::int64_t m_nPosInt = 0;
    std::uint64_t m_nPosFrac = 0;
    std::int64_t m_nOutput = 0;
};

} // namespace sv::engine
