// Zero-latency partitioned convolution (see partitioned_convolver.h).
#include "partitioned_convolver.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/dsp.h"

namespace sv::fx {

namespace {

// acc += h * x over n complex bins in split form. Built for the wide vector
// units where the processor has them.
__attribute__((target_clones("avx2", "default"))) void MultiplyAccumulate(const float* __restrict hr, const float* __restrict hi,
                                                                           const float* __restrict xr, const float* __restrict xi,
                                                                           float* __restrict ar, float* __restrict ai, int n)
{
    for (int k = 0; k < n; ++k) {
        // Complex product by parts: h = 1 + 2i and x = 3 + 4i add -5 to ar and 10 to ai. The
        // accumulators must not overlap the inputs, because the pointers are declared __restrict.
        ar[k] += hr[k] * xr[k] - hi[k] * xi[k];
        ai[k] += hr[k] * xi[k] + hi[k] * xr[k];
    }
}

// y[i] += h * x[i] for i below n.
__attribute__((target_clones("avx2", "default"))) void Axpy(float h, const float* __restrict x, float* __restrict y, int n)
{
    for (int i = 0; i < n; ++i) y[i] += h * x[i];
}

// Cuts taps [from, to) into block-sized pieces and stores the spectrum of each. The block is half
// the transform length, so every piece is followed by at least as many zeros, which keeps the
// second half of each circular convolution free of wrap-around.
PartitionedPart MakePart(const RealFft& fft, const float* taps, std::int64_t frames, int stride, std::int64_t from, std::int64_t to)
{
    PartitionedPart part;
    part.block = fft.Points() / 2;
    const int block = part.block;
    to = std::min(to, frames);
    // A kernel that ends before this range gives a part with zero partitions and empty arrays.
    // Process tests for that, since RunPart takes remainders by the partition count.
    if (to <= from) return part;
    // Rounds up so that a short last piece still gets a partition. With 600 frames, the small part
    // covers taps 256 to 599: (344 + 255) / 256 = 2 partitions, the second holding 88 taps.
    part.partitions = static_cast<int>((to - from + block - 1) / block);
    const std::size_t bins = static_cast<std::size_t>(block) + 1;
    part.re.assign(static_cast<std::size_t>(part.partitions) * bins, 0.0f);
    part.im.assign(part.re.size(), 0.0f);
    // The transform works in place, and its block + 1 complex bins take two floats more than the
    // real input.
    std::vector<float> buf(static_cast<std::size_t>(fft.Points()) + 2);
    // Applied once to the stored taps, so RunPart needs no scaling although both of its transforms
    // are unscaled.
    const float scale = 1.0f / static_cast<float>(fft.Points());
    for (int p = 0; p < part.partitions; ++p) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        const std::int64_t start = from + static_cast<std::int64_t>(p) * block;
        for (int i = 0; i < block && start + i < to; ++i) buf[static_cast<std::size_t>(i)] = taps[(start + i) * stride];
        fft.Forward(buf.data());
        for (std::size_t k = 0; k < bins; ++k) {
            part.re[static_cast<std::size_t>(p) * bins + k] = buf[2 * k] * scale;
            part.im[static_cast<std::size_t>(p) * bins + k] = buf[2 * k + 1] * scale;
        }
    }
    return part;
}

void SizeState(PartState& st, const PartitionedPart& part)
{
    const std::size_t bins = static_cast<std::size_t>(part.block) + 1;
    st.input.assign(2 * static_cast<std::size_t>(part.block), 0.0f);
    st.fdlRe.assign(static_cast<std::size_t>(part.partitions) * bins, 0.0f);
    st.fdlIm.assign(st.fdlRe.size(), 0.0f);
    st.accRe.assign(bins, 0.0f);
    st.accIm.assign(bins, 0.0f);
    st.scratch.assign(2 * static_cast<std::size_t>(part.block) + 2, 0.0f);
    st.newest = 0;
    st.fill = 0;
}

// The accumulators and scratch are left alone because RunPart overwrites them before reading them.
void ClearState(PartState& st)
{
    std::fill(st.input.begin(), st.input.end(), 0.0f);
    std::fill(st.fdlRe.begin(), st.fdlRe.end(), 0.0f);
    std::fill(st.fdlIm.begin(), st.fdlIm.end(), 0.0f);
    st.newest = 0;
    st.fill = 0;
}

} // namespace

ConvolutionKernel::ConvolutionKernel(const float* taps, std::int64_t frames, int channels)
    : frames_(frames), smallFft_(std::make_shared<RealFft>(2 * kHeadFrames, DSP_FFT_NO_SCALE)), bigFft_(std::make_shared<RealFft>(2 * kBigBlock, DSP_FFT_NO_SCALE))
{
    channels_.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        KernelChannel& k = channels_[static_cast<std::size_t>(c)];
        k.head.assign(kHeadFrames, 0.0f);
        for (std::int64_t i = 0; i < std::min<std::int64_t>(kHeadFrames, frames); ++i)
            k.head[static_cast<std::size_t>(i)] = taps[i * channels + c];
        // Passing taps + c with a stride of channels picks one channel out of the interleaved
        // data. For a long kernel this range gives (4096 - 256) / 256 = 15 partitions.
        k.small = MakePart(*smallFft_, taps + c, frames, channels, kHeadFrames, kBigBlock);
        k.big = MakePart(*bigFft_, taps + c, frames, channels, kBigBlock, frames);
    }
}

// Keeps references to the kernel and its channel, so the kernel must outlive this state.
ConvolverState::ConvolverState(const ConvolutionKernel& kernel, int kernelChannel)
    : kernel_(kernel), channel_(kernel.Channel(kernelChannel))
{
    history_.assign(kHeadFrames - 1 + kHeadFrames, 0.0f);
    // A big block writes at most kBigBlock frames ahead of time_, so pending output never laps
    // itself in a ring of twice that length.
    ring_.assign(2 * kBigBlock, 0.0f);
    SizeState(small_, channel_.small);
    SizeState(big_, channel_.big);
}

void ConvolverState::Clear()
{
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    ClearState(small_);
    ClearState(big_);
    time_ = 0;
}

void ConvolverState::RunPart(const PartitionedPart& part, PartState& st, const RealFft& fft, std::int64_t outputAt)
{
    const int block = part.block;
    const int n = 2 * block;
    const std::size_t bins = static_cast<std::size_t>(block) + 1;
    // Spectrum of the window (previous block, this block) into the newest slot.
    std::copy(st.input.begin(), st.input.end(), st.scratch.begin());
    fft.Forward(st.scratch.data());
    // Overwrites the oldest spectrum, the one no partition needs any more.
    st.newest = (st.newest + 1) % part.partitions;
    float* xr = st.fdlRe.data() + static_cast<std::size_t>(st.newest) * bins;
    float* xi = st.fdlIm.data() + static_cast<std::size_t>(st.newest) * bins;
    for (std::size_t k = 0; k < bins; ++k) {
        xr[k] = st.scratch[2 * k];
        xi[k] = st.scratch[2 * k + 1];
    }
    // Sum over the partitions against the spectra of as many blocks ago.
    std::fill(st.accRe.begin(), st.accRe.end(), 0.0f);
    std::fill(st.accIm.begin(), st.accIm.end(), 0.0f);
    for (int p = 0; p < part.partitions; ++p) {
        // Partition p starts p blocks later in the kernel, so it meets the window from p blocks
        // ago. With 15 partitions and newest = 2, p = 4 reads slot 13. Adding the count keeps the
        // remainder from going negative.
        const int slot = (st.newest - p + part.partitions) % part.partitions;
        MultiplyAccumulate(part.re.data() + static_cast<std::size_t>(p) * bins, part.im.data() + static_cast<std::size_t>(p) * bins,
                           st.fdlRe.data() + static_cast<std::size_t>(slot) * bins, st.fdlIm.data() + static_cast<std::size_t>(slot) * bins,
                           st.accRe.data(), st.accIm.data(), static_cast<int>(bins));
    }
    // Inverse through the forward transform of the folded spectrum.
    float* z = st.scratch.data();
    // Bins 0 and block are their own mirror images, so they are folded here and stay out of the
    // loop, which writes each remaining bin and its conjugate mirror at n - k.
    z[0] = st.accRe[0] + st.accIm[0];
    z[block] = st.accRe[static_cast<std::size_t>(block)] + st.accIm[static_cast<std::size_t>(block)];
    for (int k = 1; k < block; ++k) {
        z[k] = st.accRe[static_cast<std::size_t>(k)] + st.accIm[static_cast<std::size_t>(k)];
        z[n - k] = st.accRe[static_cast<std::size_t>(k)] - st.accIm[static_cast<std::size_t>(k)];
    }
    fft.Forward(z);
    // The second half of the window is the valid output: x[j] for j in
    // [block, 2 block) is (Re - Im) of bin 2 block - j.
    const std::size_t ringSize = ring_.size();
    for (int j = block; j < n; ++j) {
        // For block = 256, j runs from 256 to 511 and t from 256 down to 1, so the bins read stay
        // within the block + 1 that the transform produced.
        const int t = n - j;
        const std::size_t at = static_cast<std::size_t>(outputAt + (j - block)) % ringSize;
        // Adds rather than assigns, because the small and big parts both contribute to the same
        // future frames.
        ring_[at] += z[2 * t] - z[2 * t + 1];
    }
    // Slide the window by one block.
    std::copy(st.input.begin() + block, st.input.end(), st.input.begin());
    // Only the second half of the window is refilled, and Process overwrites all of it before the
    // next run.
    st.fill = 0;
}

void ConvolverState::Process(const float* x, float* y, int frames, int stride)
{
    const std::size_t ringSize = ring_.size();
    int done = 0;
    while (done < frames) {
        // Pieces never cross the small part's block boundary.
        const int piece = std::min(frames - done, kHeadFrames - small_.fill);
        float* cur = history_.data() + (kHeadFrames - 1);
        // Packs the strided input right behind the 255 past samples, so cur - k stays inside
        // history_ for every head tap.
        for (int i = 0; i < piece; ++i) cur[i] = x[(done + i) * stride];
        // The head, directly: out[i] = sum_k h[k] x[i - k].
        float out[kHeadFrames];
        for (int i = 0; i < piece; ++i) out[i] = 0.0f;
        for (int k = 0; k < kHeadFrames; ++k) {
            const float h = channel_.head[static_cast<std::size_t>(k)];
            // Skipping zero taps saves the padded tail of a kernel shorter than the head.
            if (h != 0.0f) Axpy(h, cur - k, out, piece);
        }
        // What the partitioned parts computed for these frames.
        for (int i = 0; i < piece; ++i) {
            float& r = ring_[static_cast<std::size_t>(time_ + i) % ringSize];
            y[done + i] = out[i] + r;
            // The slot is used again one lap later, and RunPart adds to whatever it finds there.
            r = 0.0f;
        }
        // Feed the parts; a full block computes the output from the next frame on.
        for (int i = 0; i < piece; ++i) {
            if (channel_.small.partitions > 0) small_.input[static_cast<std::size_t>(kHeadFrames + small_.fill + i)] = cur[i];
            if (channel_.big.partitions > 0) big_.input[static_cast<std::size_t>(kBigBlock + big_.fill + i)] = cur[i];
        }
        // Counted even when the small part is empty, since this fill also sets the piece length.
        // With a fill of 200, a call for 100 frames runs as pieces of 56 and 44.
        small_.fill += piece;
        big_.fill += piece;
        // Must advance before the parts run: time_ is then the first frame not yet output, which
        // is where their results begin.
        time_ += piece;
        if (small_.fill == kHeadFrames) {
            if (channel_.small.partitions > 0) RunPart(channel_.small, small_, kernel_.SmallFft(), time_);
            else small_.fill = 0;
        }
        // kBigBlock is a multiple of kHeadFrames, so pieces that stop at small boundaries also
        // land exactly on this one. The small part has then just run too.
        if (big_.fill == kBigBlock) {
            if (channel_.big.partitions > 0) RunPart(channel_.big, big_, kernel_.BigFft(), time_);
            else big_.fill = 0;
        }
        // Keep the last kHeadFrames - 1 samples for the head.
        std::copy(history_.begin() + piece, history_.begin() + piece + (kHeadFrames - 1), history_.begin());
        done += piece;
    }
}

} // namespace sv::fx
