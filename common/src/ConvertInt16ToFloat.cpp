#include "common/ConvertInt16ToFloat.h"

// Every 16-bit value and its product with the scale are exact or rounded
// once the same way in each variant, so the results do not depend on the
// processor's vector width.
//
// The variant is picked by hand rather than with target_clones: clang
// cannot link a caller in another file to a function with clones.
namespace {

void ConvertLoop(int count, const std::int16_t* src, float* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void ConvertAvx2(int count, const std::int16_t* src, float* dst)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}
#endif

void ConvertDefault(int count, const std::int16_t* src, float* dst) { ConvertLoop(count, src, dst); }

using ConvertFn = void (*)(int, const std::int16_t*, float*);

ConvertFn PickConvert()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return ConvertAvx2;
#endif
    return ConvertDefault;
}

} // namespace

void ConvertInt16ToFloat(int count, const std::int16_t* src, float* dst)
{
    static const ConvertFn convert = PickConvert();
    convert(count, src, dst);
}
