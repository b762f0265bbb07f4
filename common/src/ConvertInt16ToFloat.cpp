#include "common/ConvertInt16ToFloat.h"

// Every 16-bit value and its product with the scale are exact or rounded
// once the same way in each variant, so the results do not depend on the
// processor's vector width.
__attribute__((target_clones("avx2", "default"))) void ConvertInt16ToFloat(int count, const std::int16_t* src,
                                                                             float* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}
