#pragma once
// Helpers of the built-in effect tests: creating an effect by CLSID,
// running a signal through it in blocks, states as bytes, and measuring
// levels at one frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "win32/stream.h"

namespace fxtest {

// Effects in the time, pitch and space table (time_space_test.cpp).
std::size_t TimeSpaceCaseCount();

inline CComPtr<IAudioTransform> MakeEffect(REFCLSID clsid)
{
    EngineEffectsRegisterClasses();
    CComPtr<IAudioTransform> fx;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, fx));
    return fx;
}

inline void SetParam(IAudioTransform* fx, int index, float value)
{
    CComPtr<IEffectParameters> p = CComPtr<IAudioTransform>(fx).As<IEffectParameters>();
    ASSERT_TRUE(p);
    ASSERT_EQ(S_OK, p->SetParameter(index, value));
}

inline std::vector<float> Drain(SAFEARRAY* block)
{
    std::vector<float> v;
    if (!block) return v;
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    const auto n = SafeArrayGetTotalCount(block);
    v.assign(static_cast<const float*>(data), static_cast<const float*>(data) + n);
    SafeArrayUnaccessData(block);
    SafeArrayDestroy(block);
    return v;
}

// Runs `in` (interleaved) through one run of the effect, cut into blocks of
// the given frame counts in turn; the output of every Process and the Flush
// joined.
inline std::vector<float> RunBlocks(IAudioTransform* fx, const std::vector<float>& in, int channels,
                                    const std::vector<int>& blockFrames, int lowerBound = 0)
{
    EXPECT_EQ(S_OK, fx->Reset());
    std::vector<float> out;
    std::size_t at = 0, k = 0;
    const std::size_t total = in.size() / static_cast<std::size_t>(channels);
    while (at < total) {
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(blockFrames[k++ % blockFrames.size()]), total - at);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, lowerBound, static_cast<ULONG>(n * channels));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at * channels), n * channels, static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        EXPECT_EQ(S_OK, fx->Process(block, &result));
        SafeArrayDestroy(block);
        auto part = Drain(result);
        out.insert(out.end(), part.begin(), part.end());
        at += n;
    }
    SAFEARRAY* rest = nullptr;
    EXPECT_EQ(S_OK, fx->Flush(&rest));
    auto tail = Drain(rest);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

inline std::vector<float> RunAll(IAudioTransform* fx, const std::vector<float>& in, int channels)
{
    return RunBlocks(fx, in, channels, {4096});
}

inline std::vector<unsigned char> SaveState(IAudioTransform* fx)
{
    CComPtr<IStream> s;
    CreateMemoryStream(&s);
    EXPECT_EQ(S_OK, fx->Save(s));
    STATSTG st;
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero;
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    return bytes;
}

inline HRESULT LoadState(IAudioTransform* fx, const std::vector<unsigned char>& bytes)
{
    CComPtr<IStream> s;
    CreateMemoryStream(bytes.data(), bytes.size(), &s);
    return fx->Load(s);
}

// Expects the output `whole` (of `in` in one block) again, bit for bit, when
// `in` goes through `fx` cut into each list of block frame counts in turn
// (arrays with a lower bound of -5).
inline void ExpectSameOutputInAnyBlocks(IAudioTransform* fx, const std::vector<float>& in, int channels,
                                        const std::vector<float>& whole, const std::vector<std::vector<int>>& partitions)
{
    for (const auto& parts : partitions) {
        const auto cut = RunBlocks(fx, in, channels, parts, -5);
        ASSERT_EQ(whole.size(), cut.size()) << "blocks of " << parts[0];
        EXPECT_EQ(0, std::memcmp(whole.data(), cut.data(), whole.size() * sizeof(float))) << "blocks of " << parts[0];
    }
}

// The state contract of every built-in effect, for `configured` (an effect
// of `clsid` set away from its defaults): its state is as long as
// GetSizeMax says, Save -> Load -> Save is byte-identical, and a state cut
// short, of another effect (a changed identity byte), with its first
// parameter out of range or one of `alsoRefused` is refused and leaves the
// effect as it was.
inline void ExpectStateContract(IAudioTransform* configured, REFCLSID clsid,
                                const std::vector<std::vector<unsigned char>>& alsoRefused = {})
{
    const auto saved = SaveState(configured);
    DWORD size = 0;
    ASSERT_EQ(S_OK, configured->GetSizeMax(&size));
    EXPECT_EQ(saved.size(), size);

    auto fresh = MakeEffect(clsid);
    const auto defaults = SaveState(fresh);
    ASSERT_EQ(S_OK, LoadState(fresh, saved));
    EXPECT_EQ(saved, SaveState(fresh)) << "Save -> Load -> Save is byte-identical";

    auto other = MakeEffect(clsid);
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{11}, saved.size() - 1}) {
        std::vector<unsigned char> shortState(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_TRUE(FAILED(LoadState(other, shortState))) << "truncated to " << cut;
    }
    auto foreign = saved;
    foreign[4] ^= 0x20;
    EXPECT_TRUE(FAILED(LoadState(other, foreign)));
    auto outOfRange = saved;
    const float huge = 1e30f;
    std::memcpy(outOfRange.data() + sv::fx::kStateHeaderBytes, &huge, 4);
    EXPECT_TRUE(FAILED(LoadState(other, outOfRange)));
    for (std::size_t i = 0; i < alsoRefused.size(); ++i)
        EXPECT_TRUE(FAILED(LoadState(other, alsoRefused[i]))) << "the state refused as case " << i;
    EXPECT_EQ(defaults, SaveState(other));
}

// Amplitude of the component at hz of one channel over frames [start, start + n).
inline double Amplitude(const std::vector<float>& x, int channels, int channel, double hz, double rateHz,
                        std::size_t start, std::size_t n)
{
    std::complex<double> acc = 0.0;
    const double w = 2.0 * std::numbers::pi * hz / rateHz;
    for (std::size_t i = 0; i < n; ++i)
        acc += static_cast<double>(x[(start + i) * channels + channel]) * std::polar(1.0, -w * static_cast<double>(i));
    return std::abs(acc) * (hz == 0.0 ? 1.0 : 2.0) / static_cast<double>(n);
}

// Magnitude (dB) of an impulse response at hz.
inline double ResponseDb(const std::vector<float>& ir, int channels, double hz, double rateHz)
{
    std::complex<double> acc = 0.0;
    const double w = 2.0 * std::numbers::pi * hz / rateHz;
    std::complex<double> rot = std::polar(1.0, -w), z = 1.0;
    const std::size_t n = ir.size() / channels;
    for (std::size_t i = 0; i < n; ++i) {
        acc += static_cast<double>(ir[i * channels]) * z;
        z *= rot;
        if ((i & 1023) == 0) z /= std::abs(z);
    }
    return 20.0 * std::log10(std::abs(acc));
}

inline std::vector<float> Sine(double hz, double amplitude, double rateHz, std::size_t frames, int channels)
{
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rateHz));
    return v;
}

} // namespace fxtest
