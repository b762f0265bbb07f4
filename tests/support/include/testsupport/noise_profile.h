#pragma once
// Noise profiles for the tests and benches of the noise reduction, measured
// as the noise analysis measures them (its average spectrum), and handed to
// an effect as the cleaning wizard hands them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "dsp/fft_setup.h"
#include "win32/safearray.h"

namespace svtest {

// Bins of a profile: those of a 2048-point frame.
inline constexpr std::size_t kNoiseProfileBins = 1025;

// The mean magnitude per bin of the Hamming-windowed 2048-point frames of
// x[from, to) at a hop of 1024 (zeros when no frame fits; empty when the
// transform cannot be set up).
inline std::vector<float> MeanSpectrumProfile(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    constexpr int kPoints = 2048;
    CFftSetup fft;
    if (fft.Create(kPoints) != DSP_OK)
        return {};
    std::vector<double> sum(kNoiseProfileBins, 0.0);
    int frames = 0;
    for (std::size_t at = from; at + kPoints <= to; at += kPoints / 2, ++frames) {
        float* b = fft.Buffer();
        for (int i = 0; i < kPoints; ++i)
            b[i] = x[at + std::size_t(i)] * float(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / kPoints));
        fft.Forward();
        for (std::size_t k = 0; k < kNoiseProfileBins; ++k) sum[k] += std::hypot(b[2 * k], b[2 * k + 1]);
    }
    std::vector<float> profile(kNoiseProfileBins);
    for (std::size_t k = 0; k < kNoiseProfileBins; ++k) profile[k] = float(sum[k] / std::max(frames, 1));
    return profile;
}

// Hands `profile` to the effect `fx` through INoiseProfile: its answer, or
// E_NOINTERFACE for an effect without one.
inline HRESULT SetNoiseProfileOf(IAudioTransform* fx, const std::vector<float>& profile)
{
    CComPtr<INoiseProfile> np = CComPtr<IAudioTransform>(fx).As<INoiseProfile>();
    if (!np)
        return E_NOINTERFACE;
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, ULONG(profile.size()));
    void* d = nullptr;
    SafeArrayAccessData(a, &d);
    std::copy(profile.begin(), profile.end(), static_cast<float*>(d));
    SafeArrayUnaccessData(a);
    const HRESULT hr = np->SetNoiseProfile(a);
    SafeArrayDestroy(a);
    return hr;
}

} // namespace svtest
