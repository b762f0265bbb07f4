#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/ConvertInt16ToFloat.h"
#include "common/SafeArrayBuffer.h"

namespace {

SAFEARRAY* NewFloatBlock(ULONG count, float fill)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, count);
    float* data = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
    for (ULONG i = 0; i < count; ++i) data[i] = fill;
    SafeArrayUnaccessData(a);
    return a;
}

float FirstValue(SAFEARRAY* a)
{
    float* data = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
    const float v = data[0];
    SafeArrayUnaccessData(a);
    return v;
}

} // namespace

// Under AddressSanitizer every case below also proves that no array is
// destroyed twice, used after destruction, or leaked.
TEST(SafeArrayBuffer, DestroysOnlyWhatItOwns)
{
    // Referred to (constructor over a caller's array): never destroyed.
    SAFEARRAY* callers = NewFloatBlock(4, 1.5f);
    {
        CSafeArrayBuffer b(callers);
        EXPECT_FALSE(b.IsOwned());
        EXPECT_EQ(b.GetCount(), 4u);
        EXPECT_EQ(b.GetVarType(), VT_R4);
        ASSERT_NE(b.AccessData(), nullptr);
    }
    EXPECT_EQ(callers->cLocks, 0u) << "the holder's lock must be released";
    EXPECT_EQ(FirstValue(callers), 1.5f);

    // Explicit Destroy and Attach over a referred array only forget it.
    {
        CSafeArrayBuffer b(callers);
        b.Destroy();
        EXPECT_TRUE(b.IsNull());
        CSafeArrayBuffer c(callers);
        SAFEARRAY* other = NewFloatBlock(2, 2.0f);
        EXPECT_TRUE(c.Attach(other));
        EXPECT_TRUE(c.IsOwned());
        EXPECT_EQ(c.GetArray(), other);
    }
    EXPECT_EQ(FirstValue(callers), 1.5f);

    // A referred array resized: the new one is owned, the caller's stays.
    {
        CSafeArrayBuffer b(callers);
        ASSERT_TRUE(b.Resize(8));
        EXPECT_NE(b.GetArray(), callers);
        EXPECT_TRUE(b.IsOwned());
        EXPECT_EQ(b.GetCount(), 8u);
    }
    EXPECT_EQ(FirstValue(callers), 1.5f);
    EXPECT_EQ(SafeArrayDestroy(callers), S_OK);

    // Owned by Create or Attach: destroyed with the holder, including while
    // the holder still has the data locked.
    {
        CSafeArrayBuffer b;
        ASSERT_TRUE(b.Create(VT_R4, 16));
        ASSERT_NE(b.AccessData(), nullptr);
        CSafeArrayBuffer c;
        ASSERT_TRUE(c.Attach(NewFloatBlock(3, 0.0f)));
        ASSERT_TRUE(c.Attach(NewFloatBlock(5, 0.0f))); // the first one goes
        EXPECT_EQ(c.GetCount(), 5u);
        ASSERT_TRUE(c.Attach(c.GetArray()));          // re-attaching keeps it alive
        EXPECT_EQ(c.GetCount(), 5u);
    }

    // Detached: the caller owns it afterwards, unlocked.
    SAFEARRAY* detached = nullptr;
    {
        CSafeArrayBuffer b;
        ASSERT_TRUE(b.Create(VT_R4, 2));
        ASSERT_NE(b.AccessData(), nullptr);
        detached = b.Detach();
        EXPECT_TRUE(b.IsNull());
        EXPECT_FALSE(b.IsOwned());
    }
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(SafeArrayDestroy(detached), S_OK);
}

TEST(SafeArrayBuffer, RejectedCallsChangeNothing)
{
    CSafeArrayBuffer b;
    ASSERT_TRUE(b.Create(VT_R4, 4));
    SAFEARRAY* held = b.GetArray();

    EXPECT_FALSE(b.Create(VT_R4, 8)) << "an array is already held";
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    SAFEARRAY* twoDims = SafeArrayCreate(VT_R4, 2, bounds);
    EXPECT_FALSE(b.Attach(twoDims));
    EXPECT_FALSE(b.Attach(nullptr));
    EXPECT_EQ(b.GetArray(), held);
    SafeArrayDestroy(twoDims);

    // A replacement that cannot be created leaves the old block held and
    // intact. Creation is made to fail by tagging the held array with an
    // element type the platform does not create arrays of.
    static_cast<float*>(b.AccessData())[0] = 3.25f;
    b.UnaccessData();
    held->vt = VT_BSTR;
    EXPECT_FALSE(b.Resize(8));
    held->vt = VT_R4;
    EXPECT_EQ(b.GetArray(), held);
    EXPECT_EQ(b.GetCount(), 4u);
    EXPECT_EQ(static_cast<float*>(b.AccessData())[0], 3.25f);
    b.UnaccessData();

    CSafeArrayBuffer empty;
    EXPECT_FALSE(empty.Resize(10));
    EXPECT_EQ(empty.AccessData(), nullptr);
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_EQ(empty.GetVarType(), VT_EMPTY);
}

TEST(SafeArrayBuffer, ResizeKeepsSameSizeAndReplacesOtherwise)
{
    CSafeArrayBuffer b;
    ASSERT_TRUE(b.Create(VT_R4, 4));
    SAFEARRAY* original = b.GetArray();
    static_cast<float*>(b.AccessData())[3] = 0.5f;
    b.UnaccessData();

    ASSERT_TRUE(b.Resize(4));
    EXPECT_EQ(b.GetArray(), original);
    EXPECT_EQ(static_cast<float*>(b.AccessData())[3], 0.5f);
    b.UnaccessData();

    ASSERT_TRUE(b.Resize(6));
    EXPECT_EQ(b.GetCount(), 6u);
    EXPECT_EQ(b.GetVarType(), VT_R4);
    ASSERT_TRUE(b.Resize(0)); // an empty block is legal
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_FALSE(b.IsNull());
}

TEST(SafeArrayBuffer, AccessLocksOnceAndUnlocksOnce)
{
    CSafeArrayBuffer b;
    ASSERT_TRUE(b.Create(VT_R4, 4));
    void* first = b.AccessData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.AccessData(), first);
    EXPECT_EQ(b.GetArray()->cLocks, 1u);
    b.UnaccessData();
    b.UnaccessData();
    EXPECT_EQ(b.GetArray()->cLocks, 0u);
}

TEST(ConvertInt16ToFloat, ScalesByOneOver32767)
{
    const std::int16_t in[] = {0, 32767, -32768, 1, -1, 16384};
    float out[6] = {};
    ConvertInt16ToFloat(6, in, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], -1.0000305f);
    EXPECT_LT(out[2], -1.0f);
    EXPECT_EQ(out[3], 3.0518509e-05f);
    EXPECT_EQ(out[4], -3.0518509e-05f);
    EXPECT_FLOAT_EQ(out[5], 16384.0f / 32767.0f);
}

TEST(ConvertInt16ToFloat, EveryValueAtAnyOffsetMatchesTheOneRule)
{
    // The whole range in one long call (the vector path) from an odd start,
    // so the loads are unaligned and the count leaves a tail.
    std::vector<std::int16_t> in(65536 + 3);
    for (std::size_t i = 0; i < 65536; ++i) in[i + 1] = static_cast<std::int16_t>(int(i) - 32768);
    std::vector<float> out(in.size(), 7.0f);
    ConvertInt16ToFloat(65536, in.data() + 1, out.data() + 1);
    for (std::size_t i = 0; i < 65536; ++i)
        ASSERT_EQ(out[i + 1], static_cast<float>(in[i + 1]) * kInt16ToFloatScale) << i;
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[65537], 7.0f) << "nothing written past the count";
}
