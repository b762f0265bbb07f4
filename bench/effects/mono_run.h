#pragma once
// One run of mono float audio through an engine effect, as the restoration
// benches feed it: blocks of 65,536 frames, every Process output and the
// Flush joined. The effect's format is the caller's to set.
#include <algorithm>
#include <vector>

#include "common/EngineEffects.h"

inline std::vector<float> RunMono(IAudioTransform* e, const std::vector<float>& in)
{
    e->Reset();
    std::vector<float> out;
    out.reserve(in.size() + 65536); // the effect's cost, not the vector's growth
    auto take = [&](SAFEARRAY* a) {
        void* d = nullptr;
        SafeArrayAccessData(a, &d);
        const auto n = SafeArrayGetTotalCount(a);
        out.insert(out.end(), static_cast<float*>(d), static_cast<float*>(d) + n);
        SafeArrayUnaccessData(a);
        SafeArrayDestroy(a);
    };
    for (std::size_t at = 0; at < in.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, in.size() - at);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n));
        void* d = nullptr;
        SafeArrayAccessData(block, &d);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<float*>(d));
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        e->Process(block, &result);
        SafeArrayDestroy(block);
        take(result);
    }
    SAFEARRAY* rest = nullptr;
    e->Flush(&rest);
    take(rest);
    return out;
}
