#pragma once
// A list of effects (IAudioTransform) that blocks of interleaved floats run
// through in order; the chain processor and the temporary storage share it.
// Not thread-safe: the owner serialises calls.
#include <vector>

#include "com/com.h"
#include "common/IAudioTransform.h"
#include "win32/safearray.h"

namespace sv::engine {

class EffectChain {
public:
    // Appends an effect; E_NOINTERFACE when the object is no IAudioTransform.
    HRESULT Add(IUnknown* transform);
    bool Empty() const { return effects_.empty(); }
    // Gives every effect the stream format (SetFormat) and starts a run (Reset).
    HRESULT Start(LONG sampleRate, SHORT channels);
    // Runs `frames` frames through every effect; `out` receives what comes
    // out at the end of the chain (replaced, possibly empty).
    HRESULT Process(const float* samples, LONGLONG frames, std::vector<float>& out);
    // Ends the run: each effect's tail runs through the effects after it;
    // `out` receives what comes out at the end of the chain.
    HRESULT Flush(std::vector<float>& out);

private:
    // Runs a block through the effects from index `first` on, appending
    // what comes out to `out`. The block stays the caller's.
    HRESULT RunFrom(std::size_t first, SAFEARRAY* input, std::vector<float>& out);
    std::vector<CComPtr<IAudioTransform>> effects_;
    SHORT channels_ = 2;
};

} // namespace sv::engine
