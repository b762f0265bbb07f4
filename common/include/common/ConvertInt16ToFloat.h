#pragma once
// The one rule by which 16-bit integer samples become float samples.
#include <cstdint>

// Scale of a 16-bit sample: 1/32767, so 32767 becomes exactly 1.0 and -32768
// slightly less than -1.0 (-1.0000305).
inline constexpr float kInt16ToFloatScale = 3.0518509e-05f;

// dst[i] = src[i] * (1/32767) for i < count. Nothing happens for count <= 0.
void ConvertInt16ToFloat(int count, const std::int16_t* src, float* dst);
