#include "common/ConvertInt16ToFloat.h"

void ConvertInt16ToFloat(int count, const std::int16_t* src, float* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}
