/*
 * Converts float samples to the stored resolutions and back, and applies or tests the loss this
 * brings. Encoding scales, clips and rounds, either plainly or through a DitherState that carries
 * each channel's last error and the random generator from call to call. The plain 8 and 16 bit
 * paths run SSE2 loops first and leave the remainder to scalar code, so both must give identical
 * results. QuantiseSamples chains EncodeSamples and DecodeSamples over short stretches, with a
 * direct route for plain 16 bit. A dithered stream has to arrive in order and in whole frames.
 */
#include "sample_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv::engine {

namespace {
// Full scale is symmetric: 1.0 and -1.0 become 127 and -127 at 8 bits, and the lowest code, -128,
// is reached only from values beyond -1.0.
constexpr float kScale8 = 127.0f;
constexpr float kScale16 = 32767.0f;
constexpr float kScale24 = 8388607.0f;

// Nearest integer in the current rounding mode (ties to even by default),
// as lrintf/lrint give, but inline: the library call costs more than the
// rest of the encoding. Only for values inside the int32 range.
inline std::int32_t RoundToInt(float v)
{
#if defined(__SSE2__)
    // A value outside the int32 range, or NaN, would come back as INT32_MIN here, so callers clip
    // and test for NaN first.
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return static_cast<std::int32_t>(std::lrintf(v));
#endif
}
inline std::int32_t RoundToInt(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<std::int32_t>(std::lrint(v));
#endif
}

// Clips before rounding, as RoundToInt requires. At 8 bits 0.5 gives 63.5 and rounds to 64, while
// 2.0 gives 254 and returns 127.
inline std::int32_t RoundClip(float x, float scale, std::int32_t lo, std::int32_t hi)
{
    float v = x * scale;
    // NaN compares false both ways and lands on zero.
    if (!(v > static_cast<float>(lo))) return v == v ? lo : 0;
    if (!(v < static_cast<float>(hi))) return hi;
    return RoundToInt(v);
}
// 24-bit steps are finer than float's rounding of x * scale; double keeps
// a stored value's round trip exact.
inline std::int32_t RoundClip24(float x)
{
    double v = static_cast<double>(x) * 8388607.0;
    if (!(v > -8388608.0)) return v == v ? -8388608 : 0;
    if (!(v < 8388607.0)) return 8388607;
    return RoundToInt(v);
}

inline std::int16_t Round16(float x)
{
    float v = std::clamp(x * kScale16, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(RoundToInt(v == v ? v : 0.0f));
}

#if defined(__SSE2__)
// Four samples scaled, NaN made zero, clipped to [lo, hi] and rounded: the
// vector form of RoundClip (and of Round16 for 16 bits).
inline __m128i RoundClip4(__m128 x, __m128 scale, __m128 lo, __m128 hi)
{
    __m128 v = _mm_mul_ps(x, scale);
    // NaN lanes are cleared before the clipping because _mm_max_ps returns its second operand for
    // them, which would turn NaN into lo instead of zero.
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, lo), hi);
    return _mm_cvtps_epi32(v);
}
#endif

// Plain rounding to 16 bits; returns how many samples were done (a multiple
// of the vector width; the caller finishes the rest).
std::size_t Encode16Vector([[maybe_unused]] const float* src, [[maybe_unused]] std::size_t samples,
                           [[maybe_unused]] std::uint8_t* dst)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kScale16), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= samples; i += 8) {
        const __m128i a = RoundClip4(_mm_loadu_ps(src + i), scale, lo, hi);
        const __m128i b = RoundClip4(_mm_loadu_ps(src + i + 4), scale, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_packs_epi32(a, b));
    }
#endif
    return i;
}

std::size_t Encode8Vector([[maybe_unused]] const float* src, [[maybe_unused]] std::size_t samples,
                          [[maybe_unused]] std::uint8_t* dst)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kScale8), lo = _mm_set1_ps(-128.0f), hi = _mm_set1_ps(127.0f);
    const __m128i bias = _mm_set1_epi16(128);
    for (; i + 16 <= samples; i += 16) {
        const __m128i a = RoundClip4(_mm_loadu_ps(src + i), scale, lo, hi);
        const __m128i b = RoundClip4(_mm_loadu_ps(src + i + 4), scale, lo, hi);
        const __m128i c = RoundClip4(_mm_loadu_ps(src + i + 8), scale, lo, hi);
        const __m128i d = RoundClip4(_mm_loadu_ps(src + i + 12), scale, lo, hi);
        // The bias is added at 16 bits, where -128..127 becomes 0..255 without overflow, and the
        // unsigned pack then keeps it whole. Silence is stored as 128, 1.0 as 255.
        const __m128i ab = _mm_add_epi16(_mm_packs_epi32(a, b), bias);
        const __m128i cd = _mm_add_epi16(_mm_packs_epi32(c, d), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(ab, cd));
    }
#endif
    return i;
}

std::size_t Decode16Vector([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::size_t samples,
                           [[maybe_unused]] float* dst)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Multiplying by the rounded reciprocal has to match the scalar loop in DecodeSamples, and
    // Quantise16 and ExactAt16 too; otherwise a stored value's reading could depend on its
    // position in the buffer.
    const __m128 step = _mm_set1_ps(1.0f / kScale16);
    for (; i + 8 <= samples; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        // Pairing each sample with itself puts it in the upper half of a 32 bit lane, and the
        // arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), step));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), step));
    }
#endif
    return i;
}

// Plain rounding to 16 bits and back, in place; raw, when given, receives
// the encoded samples too.
void Quantise16(float* samples, std::size_t count, std::uint8_t* raw)
{
    // No byte buffer is needed: the rounded integers are scaled back directly, which gives what
    // EncodeSamples followed by DecodeSamples would.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kScale16), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    const __m128 step = _mm_set1_ps(1.0f / kScale16);
    for (; i + 8 <= count; i += 8) {
        const __m128i a = RoundClip4(_mm_loadu_ps(samples + i), scale, lo, hi);
        const __m128i b = RoundClip4(_mm_loadu_ps(samples + i + 4), scale, lo, hi);
        _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_cvtepi32_ps(a), step));
        _mm_storeu_ps(samples + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(b), step));
        if (raw) _mm_storeu_si128(reinterpret_cast<__m128i*>(raw + 2 * i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < count; ++i) {
        const std::int16_t s = Round16(samples[i]);
        samples[i] = static_cast<float>(s) * (1.0f / kScale16);
        if (raw) std::memcpy(raw + 2 * i, &s, 2);
    }
}
} // namespace

std::size_t BytesPerSample(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

bool IsValidBits(int bits) { return BytesPerSample(bits) != 0; }

// At least one channel of error is kept, and a zero seed becomes 1 because xorshift would stay at
// zero for ever.
DitherState::DitherState(int mode, int channels, std::uint32_t seed)
    : mode_(mode), error_(static_cast<std::size_t>(std::max(channels, 1)), 0.0f), rng_(seed ? seed : 1u)
{
}

float DitherState::Triangular()
{
    // Two uniform values in [0, 1) from a xorshift generator; their
    // difference has a triangular density over (-1, 1) steps.
    auto next = [this] {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and
        // stays below 1.
        return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
    };
    float a = next();
    float b = next();
    return a - b;
}

// Mode 0 leaves the state alone, other modes feed the error back, and from 2 up dither is added
// too. channel must be below the count given to the constructor, since it indexes error_ directly.
std::int32_t DitherState::Quantise(float x, int channel, float scale, std::int32_t lo, std::int32_t hi)
{
    if (mode_ == 0)
        return RoundClip(x, scale, lo, hi);
    // First-order error feedback: the previous rounding error is subtracted
    // from the next sample, which moves the error's spectrum up in frequency.
    float& e = error_[static_cast<std::size_t>(channel)];
    // In mode 1, with e at 0 and x * scale at 10.4, q is 10 and the error -0.4; the next 10.4 is
    // wanted as 10.8, gives 11 and leaves 0.2.
    float wanted = x * scale - e;
    float dithered = wanted + (mode_ >= 2 ? Triangular() : 0.0f);
    std::int32_t q;
    if (!(dithered > static_cast<float>(lo)))
        q = dithered == dithered ? lo : 0;
    else if (!(dithered < static_cast<float>(hi)))
        q = hi;
    else
        q = RoundToInt(dithered);
    // Clipping errors are not fed back: they would ring after a clipped peak.
    float err = static_cast<float>(q) - wanted;
    // err is taken against wanted, without the dither, so the dither's noise is fed back as well.
    // The limit caps what a clipped sample passes on: 127 for a wanted 200 gives -73, kept as -2.
    e = std::clamp(err, -2.0f, 2.0f);
    return q;
}

void EncodeSamples(const float* src, std::size_t samples, int channels, int bits, std::uint8_t* dst,
                   DitherState* dither)
{
    if (bits == 32) {
        std::memcpy(dst, src, samples * sizeof(float));
        return;
    }
    // Only plain rounding can use the vector loops: with feedback, a sample depends on the one
    // before it in its channel.
    const bool plain = dither == nullptr || dither->Mode() == 0;
    const int ch = std::max(channels, 1);
    switch (bits) {
    case 8:
        // i % ch counts channels from src[0], so a dithered buffer must begin at a frame's first
        // channel.
        for (std::size_t i = plain ? Encode8Vector(src, samples, dst) : 0; i < samples; ++i) {
            std::int32_t v = plain ? RoundClip(src[i], kScale8, -128, 127)
                                   : dither->Quantise(src[i], static_cast<int>(i % ch), kScale8, -128, 127);
            dst[i] = static_cast<std::uint8_t>(v + 128);
        }
        break;
    case 16: {
        if (plain) {
            for (std::size_t i = Encode16Vector(src, samples, dst); i < samples; ++i) {
                const std::int16_t s = Round16(src[i]);
                std::memcpy(dst + 2 * i, &s, 2);
            }
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                std::int16_t s = static_cast<std::int16_t>(
                    dither->Quantise(src[i], static_cast<int>(i % ch), kScale16, -32768, 32767));
                std::memcpy(dst + 2 * i, &s, 2);
            }
        }
        break;
    }
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            std::int32_t v = plain ? RoundClip24(src[i])
                                   : dither->Quantise(src[i], static_cast<int>(i % ch), kScale24, -8388608, 8388607);
            // Unsigned, so that the shifts pick out the two's complement bytes: -2 is 0xFFFFFFFE
            // and is stored as FE FF FF.
            std::uint32_t u = static_cast<std::uint32_t>(v);
            dst[3 * i] = static_cast<std::uint8_t>(u);
            dst[3 * i + 1] = static_cast<std::uint8_t>(u >> 8);
            dst[3 * i + 2] = static_cast<std::uint8_t>(u >> 16);
        }
        break;
    default:
        break;
    }
}

void DecodeSamples(const std::uint8_t* src, std::size_t samples, int bits, float* dst)
{
    switch (bits) {
    case 8:
        for (std::size_t i = 0; i < samples; ++i)
            dst[i] = static_cast<float>(static_cast<int>(src[i]) - 128) * (1.0f / kScale8);
        break;
    case 16:
        for (std::size_t i = Decode16Vector(src, samples, dst); i < samples; ++i) {
            std::int16_t s;
            std::memcpy(&s, src + 2 * i, 2);
            dst[i] = static_cast<float>(s) * (1.0f / kScale16);
        }
        break;
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            std::uint32_t u = static_cast<std::uint32_t>(src[3 * i]) | (static_cast<std::uint32_t>(src[3 * i + 1]) << 8) |
                              (static_cast<std::uint32_t>(src[3 * i + 2]) << 16);
            // Moving bit 23 up to bit 31 and back down extends the sign: 0xFFFFFE becomes
            // 0xFFFFFE00, then -2.
            std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;
            dst[i] = static_cast<float>(static_cast<double>(v) / 8388607.0);
        }
        break;
    case 32:
        std::memcpy(dst, src, samples * sizeof(float));
        break;
    default:
        std::fill(dst, dst + samples, 0.0f);
        break;
    }
}

// Runs the plain 16 bit round trip and compares. Values well past full scale fail because they
// clip, NaN because it equals nothing; an empty buffer passes. SequenceBuilder uses the answer to
// store a 32 bit block at 16 bits.
bool ExactAt16(const float* samples, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kScale16), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    const __m128 step = _mm_set1_ps(1.0f / kScale16);
    for (; i + 8 <= count; i += 8) {
        const __m128 x = _mm_loadu_ps(samples + i);
        const __m128 y = _mm_loadu_ps(samples + i + 4);
        const __m128 bx = _mm_mul_ps(_mm_cvtepi32_ps(RoundClip4(x, scale, lo, hi)), step);
        const __m128 by = _mm_mul_ps(_mm_cvtepi32_ps(RoundClip4(y, scale, lo, hi)), step);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(bx, x), _mm_cmpeq_ps(by, y))) != 0xF) return false;
    }
#endif
    for (; i < count; ++i)
        if (static_cast<float>(Round16(samples[i])) * (1.0f / kScale16) != samples[i]) return false;
    return true;
}

void QuantiseSamples(float* samples, std::size_t count, int channels, int bits, DitherState* dither, std::uint8_t* raw)
{
    // Returning here leaves the samples as they are; going on would have DecodeSamples fill them
    // with zeros.
    if (!IsValidBits(bits)) return;
    if (bits == 32) {
        if (raw) std::memcpy(raw, samples, count * sizeof(float));
        return;
    }
    if (bits == 16 && (dither == nullptr || dither->Mode() == 0)) {
        Quantise16(samples, count, raw);
        return;
    }
    // A stretch at a time, so what is decoded is still in the cache;
    // stretches are whole frames so the dither's channels stay in step.
    const std::size_t ch = static_cast<std::size_t>(std::max(channels, 1));
    // With 6 channels a stretch is 682 * 6 = 4092 samples; above 4096 channels it is a single
    // frame.
    const std::size_t stretch = std::max<std::size_t>(1, 4096 / ch) * ch;
    const std::size_t bytes = BytesPerSample(bits);
    std::vector<std::uint8_t> scratch(raw ? 0 : stretch * bytes);
    for (std::size_t at = 0; at < count; at += stretch) {
        const std::size_t n = std::min(stretch, count - at);
        std::uint8_t* out = raw ? raw + at * bytes : scratch.data();
        // The samples are overwritten only after their stretch is encoded, and the dither carries
        // its state into the next one.
        EncodeSamples(samples + at, n, channels, bits, out, dither);
        DecodeSamples(out, n, bits, samples + at);
    }
}

} // namespace sv::engine
