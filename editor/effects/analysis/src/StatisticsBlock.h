#pragma once
// The measures of one channel over one block of samples, for the statistics
// task: the sums in double, the extremes, the sign changes inside the block
// and the signs at its two ends, so that the task joins blocks without
// looking at a sample twice.
//
// MeasureBlock keeps its running values in registers, four samples a step
// (SSE2, which every x86-64 processor has), and costs one pass over the
// block; FindFirst costs a second pass only up to the value's first place
// and is called only when a block holds a new overall extreme. A sample is
// "positive" when it is > 0 (zero and NaN count as negative, as the task
// has always counted them); NaN never becomes an extreme.
#include <cstddef>
#include <cstdint>

struct StatisticsBlock {
    double sum = 0.0, sumSquares = 0.0;
    // +inf / -inf when the block holds no number.
    float maximum = 0.0f, minimum = 0.0f;
    // Changes between neighbouring samples of the block.
    std::int64_t crossings = 0;
    bool firstPositive = false, lastPositive = false;
};

// count >= 1 samples at x (contiguous).
StatisticsBlock MeasureBlock(const float* x, std::size_t count);

// The index of the first sample equal to value (count if none).
std::size_t FindFirst(const float* x, std::size_t count, float value);
