/*
 * Turns a point count into the order the kernel library's set-up takes, then lends each transform
 * the work buffer allocated beside it.
 */
#include "real_fft.h"

#include <new>

#include "dsp/dsp.h"

namespace sv::fx {
namespace {

int OrderOf(int points)
{
    int order = 0;
    while ((1 << order) < points) ++order;
    return order;
}

} // namespace

RealFft::RealFft(int points, int scaling) : points_(points)
{
    if (DspRealFftCreate(&spec_, OrderOf(points), scaling, 1) != DSP_OK) throw std::bad_alloc();
    int bytes = 0;
    DspRealFftGetBufferSize(spec_, &bytes);
    if (bytes > 0) {
        work_ = DspAlloc(bytes);
        if (!work_) {
            // The destructor does not run when a constructor throws, so spec_ is released by hand.
            DspRealFftDestroy(spec_);
            throw std::bad_alloc();
        }
    }
}

RealFft::~RealFft()
{
    DspRealFftDestroy(spec_);
    DspFree(work_);
}

void RealFft::Forward(float* buf) const { DspRealFftForward(buf, spec_, work_); }

} // namespace sv::fx
