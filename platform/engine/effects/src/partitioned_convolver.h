#pragma once
// Convolution of a stream with a long kernel, with no added latency.
//
// The kernel is cut into three parts:
//   - the head, taps [0, kHeadFrames), convolved directly per sample;
//   - taps [kHeadFrames, kBigBlock), uniformly partitioned into blocks of
//     kHeadFrames and convolved in the frequency domain (overlap-save with a
//     frequency-domain delay line) at FFTs of 2 * kHeadFrames points;
//   - taps [kBigBlock, end), uniformly partitioned into blocks of kBigBlock
//     at FFTs of 2 * kBigBlock points.
// Each partitioned part starts at a tap equal to its own block size, so the
// block it computes when its input block is complete is needed only from the
// next frame on: the output lines up with the input, sample for sample. The
// second size keeps a five-second kernel cheap (few partitions to multiply)
// while the first keeps the direct head short.
//
// The transforms are the kernel library's forward real FFT; the inverse is
// one more forward transform of the folded spectrum (for a real signal,
// x[t] = (Re + Im) of the forward transform of Re X + Im X, over N).
//
// A ConvolutionKernel is immutable once built and may be shared; a
// ConvolverState holds one channel's stream state for one kernel channel.
// Building costs allocations and transforms (UI thread or the start of a
// run); Process allocates nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "real_fft.h"

namespace sv::fx {

inline constexpr int kHeadFrames = 256;
inline constexpr int kBigBlock = 4096;

// The spectra of one uniformly partitioned part of one kernel channel:
// partition p holds taps [offset + p * block, offset + (p + 1) * block),
// zero-padded to 2 * block and transformed, scaled by 1 / (2 * block) for
// the inverse. Split into real and imaginary arrays of block + 1 bins.
struct PartitionedPart {
    int block = 0;
    int partitions = 0;
    std::vector<float> re, im; // partitions * (block + 1)
};

struct KernelChannel {
    std::vector<float> head; // kHeadFrames taps (zero-padded)
    PartitionedPart small, big;
};

class ConvolutionKernel {
public:
    // taps: interleaved frames x channels.
    ConvolutionKernel(const float* taps, std::int64_t frames, int channels);
    int Channels() const { return static_cast<int>(channels_.size()); }
    std::int64_t Frames() const { return frames_; }
    const KernelChannel& Channel(int c) const { return channels_[static_cast<std::size_t>(c)]; }
    const RealFft& SmallFft() const { return *smallFft_; }
    const RealFft& BigFft() const { return *bigFft_; }

private:
    std::int64_t frames_;
    std::vector<KernelChannel> channels_;
    std::shared_ptr<RealFft> smallFft_, bigFft_;
};

// The stream state of one partitioned part.
struct PartState {
    std::vector<float> input;      // the last 2 * block input samples (overlap-save window)
    std::vector<float> fdlRe, fdlIm; // spectra of the last `partitions` windows
    int newest = 0;                // slot of the newest spectrum
    int fill = 0;                  // input samples of the current block
    std::vector<float> accRe, accIm, scratch;
};

class ConvolverState {
public:
    ConvolverState(const ConvolutionKernel& kernel, int kernelChannel);
    void Clear();
    // y[i] = the convolution of the stream with the kernel channel, for the
    // next `frames` input samples (x strided by `stride` floats, y packed).
    void Process(const float* x, float* y, int frames, int stride);

private:
    void RunPart(const PartitionedPart& part, PartState& st, const RealFft& fft, std::int64_t outputAt);
    void StepTo(int frames);

    const ConvolutionKernel& kernel_;
    const KernelChannel& channel_;
    std::vector<float> history_; // kHeadFrames - 1 past samples, then the current piece
    std::vector<float> ring_;    // future output of the partitioned parts
    std::int64_t time_ = 0;      // input samples taken so far
    PartState small_, big_;
};

} // namespace sv::fx
