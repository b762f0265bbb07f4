/*
 * Measures a run of samples in one pass, four at a time and then singly for the last one to three.
 * The four lanes are folded into scalars between the two loops, and the sign of the last sample
 * carries over, so a crossing at the seam is counted once. FindFirst locates an extreme that
 * MeasureBlock returned.
 */
#include "StatisticsBlock.h"

#include <bit>
#include <emmintrin.h>
#include <limits>

StatisticsBlock MeasureBlock(const float* x, std::size_t count)
{
    StatisticsBlock b;
    __m128d sumLo = _mm_setzero_pd(), sumHi = _mm_setzero_pd();
    __m128d squaresLo = _mm_setzero_pd(), squaresHi = _mm_setzero_pd();
    __m128 maximum = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 minimum = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 zero = _mm_setzero_ps();
    b.firstPositive = x[0] > 0.0f;
    // Bit 3 of previous: the sign of the sample before the current four.
    unsigned previous = b.firstPositive ? 8u : 0u;
    std::int64_t crossings = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        // Widened to double before adding, so long sums keep their precision.
        const __m128d lo = _mm_cvtps_pd(v), hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        sumLo = _mm_add_pd(sumLo, lo);
        sumHi = _mm_add_pd(sumHi, hi);
        squaresLo = _mm_add_pd(squaresLo, _mm_mul_pd(lo, lo));
        squaresHi = _mm_add_pd(squaresHi, _mm_mul_pd(hi, hi));
        // maxps/minps answer their second operand when the first is NaN.
        maximum = _mm_max_ps(v, maximum);
        minimum = _mm_min_ps(v, minimum);
        const unsigned positive = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(v, zero)));
        // Lines each sign up with the one before it. For signs + - - + after a positive sample,
        // positive is 1001 and before is 0011; they differ in two bits, so two crossings.
        const unsigned before = ((positive << 1) | (previous >> 3)) & 15u;
        crossings += std::popcount(positive ^ before);
        previous = positive;
    }
    alignas(16) double sums[2], squares[2];
    _mm_store_pd(sums, _mm_add_pd(sumLo, sumHi));
    _mm_store_pd(squares, _mm_add_pd(squaresLo, squaresHi));
    double sum = sums[0] + sums[1], sumSquares = squares[0] + squares[1];
    alignas(16) float highs[4], lows[4];
    _mm_store_ps(highs, maximum);
    _mm_store_ps(lows, minimum);
    float high = highs[0], low = lows[0];
    for (int k = 1; k < 4; ++k) {
        high = highs[k] > high ? highs[k] : high;
        low = lows[k] < low ? lows[k] : low;
    }
    bool last = (previous & 8u) != 0;
    for (; i < count; ++i) {
        const float v = x[i];
        const double d = v;
        sum += d;
        sumSquares += d * d;
        if (v > high)
            high = v;
        if (v < low)
            low = v;
        const bool positive = v > 0.0f;
        crossings += positive != last;
        last = positive;
    }
    b.sum = sum;
    b.sumSquares = sumSquares;
    b.maximum = high;
    b.minimum = low;
    b.crossings = crossings;
    b.lastPositive = last;
    return b;
}

std::size_t FindFirst(const float* x, std::size_t count, float value)
{
    // Exact comparison finds the place because the value was taken unchanged from these samples.
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] == value)
            return i;
    return count;
}
