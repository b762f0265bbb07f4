#pragma once
// One real FFT size of the kernel library: its set-up record and work
// buffer, made together and freed together. Construction allocates (throws
// std::bad_alloc); Forward does not and may run on the audio thread. One
// object serves one thread at a time (the work buffer is its scratch).
struct DspRealFftSpec;

namespace sv::fx {

class RealFft {
public:
    // points: a power of two; scaling: one of the kernel library's
    // DSP_FFT_* scaling flags.
    RealFft(int points, int scaling);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    int Points() const { return points_; }
    // In place: points floats in, points + 2 floats out (bins as re, im).
    void Forward(float* buf) const;

private:
    int points_;
    DspRealFftSpec* spec_ = nullptr;
    void* work_ = nullptr;
};

} // namespace sv::fx
