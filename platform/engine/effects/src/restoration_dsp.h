#pragma once
// Pieces the restoration effects share: autoregressive (AR) models of a
// stretch of audio and the least-squares rebuilding of missing samples from
// them, the 2048-point real transform both ways, and the hop-wise buffering
// that the click filter and the declipper stream through.
//
// AR model of order p: x[t] is predicted as sum_{k=1..p} a[k] x[t-k]; the
// prediction error e[t] = x[t] - sum a[k] x[t-k]. Coefficients are doubles,
// a[0] is unused (kept 1 so that c = (1, -a[1], ..., -a[p]) reads naturally).
//
// Missing samples are rebuilt as the values that make the prediction errors
// over the stretch as small as possible in the least-squares sense (given the
// known samples around them). The normal equations are banded (half-width
// p), so the cost is O(m p^2) for m missing samples, and the answer is exact
// for signals the model describes exactly (sums of steady sinusoids) as long
// as the problem stays well conditioned: a sharp model of many partials low
// in the band lets a slow bump cross a long gap almost for free, so callers
// check what comes back (the click filter falls back to a stable model).
//
// Nothing here allocates after Reserve(); every routine works in the
// caller's scratch (ArScratch), so Process stays allocation-free.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/dsp.h"
#include "real_fft.h"

namespace sv::fx {

inline constexpr int kMaxArOrder = 256;

// Working memory of the AR routines, sized once for the largest stretch.
struct ArScratch {
    std::vector<double> band;     // (maxMissing) x (kMaxArOrder + 1), lower band
    std::vector<double> rhs;      // maxMissing
    std::vector<double> err;      // maxLength
    std::vector<int> index;       // maxMissing: positions of the missing samples
    std::vector<double> normal;   // (kMaxArOrder + 1)^2
    std::vector<double> vec;      // kMaxArOrder + 1
    std::vector<double> diag;     // kMaxArOrder + 1
    std::vector<float> joined;    // maxLength: the two sides of a gap
    std::vector<double> work;     // maxLength
    std::vector<float> saved;     // maxLength: a caller's copy of frames it may put back
    std::vector<float> kept;      // maxLength: a caller's copy of a repair it may go back to
    // The autocorrelation method's Hann taper, kept for the last length it
    // was made for (callers estimate over the same length hop after hop),
    // and the tapered samples.
    std::vector<double> taper;
    std::vector<double> tapered;
    int taperLength = 0;
    void Reserve(int maxLength, int maxMissing);
    // Room for the taper of estimates over up to maxLength frames (Reserve
    // gives it maxLength; a caller that estimates over longer stretches asks
    // for more). Only grows.
    void ReserveTaper(int maxLength);
    int MaxLength() const { return static_cast<int>(err.size()); }
    int MaxMissing() const { return static_cast<int>(rhs.size()); }
};

// Coefficients of order p by least squares (the covariance method, solved
// by rotations rather than normal equations) over the rows t in
// [p, n) whose samples t-p .. t are all usable (usable == null: all are,
// otherwise usable[i] != 0). False when there are fewer than `minRows` such
// rows or no energy; a is left as the zero predictor then. Ridge-loaded
// slightly so that signals of fewer components than p still give a
// well-defined, stable-enough predictor.
bool EstimateAr(const float* x, const unsigned char* usable, int n, int p, int minRows, double* a, ArScratch& s);

// The same least-squares estimate (covariance method over the rows whose
// samples are all usable) by the normal equations, built in O(n p + p^2)
// from the shift structure of each usable run and solved by Cholesky in
// double precision with a faint diagonal load. Much faster than EstimateAr
// at high orders (which sharp models of dense tonal audio need); audio with
// a noise floor keeps the normal equations well enough conditioned, and the
// load keeps pure tones solvable.
// With `floor`, the load also stands for the white floor under the audio
// (three times its energy over the rows), which keeps a sharp model of
// clean, dense audio from amplifying the floor across a gap: *floor == 0
// on entry has it measured from the prediction errors of a first solve
// (the estimate is then solved again) and set, a value from an earlier
// estimate of the same audio is used as it is.
bool EstimateArCovariance(const float* x, const unsigned char* usable, int n, int p, int minRows, double* a, ArScratch& s,
                          double* floor = nullptr);

// Coefficients of order p by the autocorrelation method (Levinson) over
// x[0, n) with a Hann taper: always a stable predictor. False without energy.
bool EstimateArAutocorrelation(const float* x, int n, int p, double* a, ArScratch& s);

// Rebuilds x[i] for every i in [0, n) with missing[i] != 0 from the AR model
// (least squares over the prediction errors of rows [p, n)). The missing
// samples must be at most s.MaxMissing(), n at most s.MaxLength(). When
// `floorLevel` > 0, the rebuilt samples must keep at least that magnitude
// with the sign of `x` on entry (declipping): samples that come out smaller
// are pinned there and the rest solved again. False when nothing could be
// solved (the missing samples are then left at zero).
bool InterpolateAr(float* x, const unsigned char* missing, int n, const double* a, int p, ArScratch& s,
                   float floorLevel = 0.0f);

// After InterpolateAr filled [start, end) of x (n frames) with the model a
// of order p: finds damaged samples right next to the gap that it left in
// place (a click whose faint tail the detector did not reach). Each sample
// i gets the least-squares size of an impulse at i given the prediction
// errors around it (sum_k c[k] e[i+k], c = 1, -a[1], ...): where the model
// is sharp this stands out of the audio's own scatter by far more than the
// detector's short model can show. The gap grows over neighbours above
// `threshold` robust spreads of that statistic, up to `maxGap` frames in
// all. False when nothing next to the gap stands out.
bool WidenGap(const float* x, int n, int start, int end, const double* a, int p, int maxGap, double threshold, ArScratch& s,
              int& newStart, int& newEnd);

// Sum of the squared prediction errors of rows [p, n) of x under a.
double ResidualEnergy(const float* x, int n, const double* a, int p);

// Fills x[start, end) by running a stable model (autocorrelation method:
// its runs decay, never grow) forward from the p frames before and backward
// from the p frames after, cross-faded over the gap. Cruder than
// InterpolateAr but always bounded by what the model carries in. The model
// is used for both directions (an autocorrelation estimate is symmetric in
// time). Needs p frames each side.
void ExtrapolateAr(float* x, int start, int end, const double* a, int p);

// Forward and inverse real FFT of 2048 points over the kernel library's
// forward transform (the inverse is the forward transform of the spectrum's
// even part plus its odd part, read back as real plus imaginary). Both
// directions are scaled by 1/sqrt(2048), so Inverse(Forward(x)) == x and the
// magnitudes have the scale of the noise profile.
class CSpectrum2048 {
public:
    static constexpr int kPoints = 2048;
    static constexpr int kBins = kPoints / 2 + 1;
    CSpectrum2048();
    ~CSpectrum2048();
    CSpectrum2048(const CSpectrum2048&) = delete;
    CSpectrum2048& operator=(const CSpectrum2048&) = delete;
    // buf: kPoints + 2 floats; on return re/im pairs of kBins bins.
    void Forward(float* buf);
    // buf: kBins re/im pairs; on return kPoints samples.
    void Inverse(float* buf);

private:
    RealFft fft_{kPoints, DSP_FFT_SCALE_BY_SQRT_N};
    float* tmp_ = nullptr;
};

// Streams a run through a block-wise repair with a fixed latency of
// hop + ahead frames. Every hop frames the repair sees, per channel, a buffer
// of past + hop + ahead frames: [0, past) already given out (read only),
// [past, past + hop) to repair now, [past + hop, end) the look-ahead it may
// also change (it is given out after the next repairs). `valid` is the part
// that holds this run's input (not the zeros before the run starts, nor the
// silence the flush feeds in).
class CRepairStream {
public:
    struct View {
        float* x;
        int length;
        int from, to;           // [past, past + hop)
        int validFrom, validTo; // input of this run
        std::int64_t start;     // run frame of x[0] (negative before the run)
        int channel;
    };
    void Init(int channels, int past, int hop, int ahead);
    void Clear();
    int Latency() const { return hop_ + ahead_; }
    int BufferFrames() const { return past_ + hop_ + ahead_; }
    // io: `frames` interleaved frames in place. inputEnd: run frames of real
    // input (INT64_MAX while the run's input has not ended).
    template <class Repair>
    void Run(float* io, int frames, std::int64_t inputEnd, Repair&& repair)
    {
        const int c = channels_;
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            for (int ch = 0; ch < c; ++ch) {
                const float y = out_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(outPos_)];
                buf_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(past_ + fill_)] = frame[ch];
                frame[ch] = y;
            }
            ++outPos_;
            if (++fill_ == hop_ + ahead_) Step(inputEnd, repair);
        }
    }

private:
    template <class Repair>
    void Step(std::int64_t inputEnd, Repair& repair)
    {
        const int n = BufferFrames();
        const int validFrom = static_cast<int>(std::max<std::int64_t>(0, -start_));
        const int validTo = inputEnd >= start_ + n ? n : static_cast<int>(std::max<std::int64_t>(0, inputEnd - start_));
        for (int ch = 0; ch < channels_; ++ch) {
            auto& b = buf_[static_cast<std::size_t>(ch)];
            if (validFrom < validTo) repair(View{b.data(), n, past_, past_ + hop_, validFrom, validTo, start_, ch});
            auto& o = out_[static_cast<std::size_t>(ch)];
            std::copy_n(b.begin() + past_, hop_, o.begin());
            std::copy(b.begin() + hop_, b.end(), b.begin());
            std::fill(b.end() - hop_, b.end(), 0.0f);
        }
        start_ += hop_;
        fill_ -= hop_;
        outPos_ = 0;
    }

    int channels_ = 0, past_ = 0, hop_ = 0, ahead_ = 0;
    int fill_ = 0, outPos_ = 0;
    std::int64_t start_ = 0;
    std::vector<std::vector<float>> buf_, out_;
};

} // namespace sv::fx
