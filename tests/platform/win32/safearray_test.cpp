/*
 * Exercises the SAFEARRAY calls on arrays of 4-byte floats: creation, bounds, locking, resizing,
 * copying and destruction. Data is reached by an access call that raises the lock count and is
 * given back by an unaccess call that lowers it. Resizing and destroying are refused while the
 * count is above zero, so the tests release each access before either. Bounds are read by
 * dimension number, counted from 1, and an upper bound is the lower bound plus the element count
 * minus 1.
 */
#include <gtest/gtest.h>

#include "win32/safearray.h"

namespace {

TEST(SafeArray, FloatVectorBoundsAndZeroedData)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 4u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_R4);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    // The vector has one dimension, so 2 is past the last and, on the next line, 0 is before the
    // first.
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(a, 0, &lo), DISP_E_BADINDEX);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    auto* f = static_cast<float*>(data);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[i], 0.0f);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    // An empty block is legal: upper bound is lower bound - 1.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_R4, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(SafeArrayGetTotalCount(empty), 0u);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 3), nullptr) << "only plain numbers";
    // Destroying a null array counts as success, so clean-up code needs no check of its own.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, LockCountGuardsDestroyAndRedim)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, 4);
    ASSERT_NE(a, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &first), S_OK);
    ASSERT_EQ(SafeArrayAccessData(a, &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a->cLocks, 2u);

    // The element count comes first and the lower bound second: 8 elements from index 0.
    SAFEARRAYBOUND bigger{8, 0};
    EXPECT_EQ(SafeArrayRedim(a, &bigger), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    // Two accesses need two releases. After the first, the count is 1 and the array still can't be
    // destroyed.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED) << "still locked once";
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED) << "unlock without lock";
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, RedimKeepsLeadingElementsAndZeroesNewOnes)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, 3);
    ASSERT_NE(a, nullptr);
    float* f = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&f)), S_OK);
    f[0] = 1.5f;
    f[1] = -2.0f;
    f[2] = 3.25f;
    // Released before the resize, which would otherwise be refused with DISP_E_ARRAYISLOCKED.
    SafeArrayUnaccessData(a);

    SAFEARRAYBOUND grow{5, 0};
    ASSERT_EQ(SafeArrayRedim(a, &grow), S_OK);
    // The pointer is fetched again because a resize may move the data, which would leave the old
    // one dangling.
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&f)), S_OK);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[2], 3.25f);
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_EQ(f[4], 0.0f);
    SafeArrayUnaccessData(a);

    SAFEARRAYBOUND shrink{2, 0};
    ASSERT_EQ(SafeArrayRedim(a, &shrink), S_OK);
    LONG hi = 0;
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(hi, 1);
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&f)), S_OK);
    EXPECT_EQ(f[1], -2.0f);
    SafeArrayUnaccessData(a);

    // Grown again after a trim: what the trim dropped (3.25) must not come back.
    SAFEARRAYBOUND regrow{4, 0};
    // Growing from 2 to 4 uncovers index 2, which held 3.25 before the trim and must now read as
    // zero.
    ASSERT_EQ(SafeArrayRedim(a, &regrow), S_OK);
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&f)), S_OK);
    EXPECT_EQ(f[1], -2.0f);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 0.0f);
    SafeArrayUnaccessData(a);
    ASSERT_EQ(SafeArrayRedim(a, &shrink), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    EXPECT_EQ(SafeArrayGetTotalCount(copy), 2u);
    // The copy has storage of its own, so the two arrays are destroyed separately.
    EXPECT_NE(copy->pvData, a->pvData);
    EXPECT_EQ(static_cast<float*>(copy->pvData)[0], 1.5f);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(a);
}

TEST(SafeArray, SeveralDimensionsAndOversizedRequests)
{
    // Two elements from 0 and three from 1 make 2 x 3 = 6, and the second dimension runs from 1 to
    // 1 + 3 - 1 = 3.
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
    SAFEARRAY* a = SafeArrayCreate(VT_R4, 2, bounds);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 2u);
    EXPECT_EQ(SafeArrayGetTotalCount(a), 6u);
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(a, 2, &lo);
    SafeArrayGetUBound(a, 2, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    SafeArrayDestroy(a);

    // The product is close to 2 to the power 96, which overflows even a 64-bit count. Creation
    // must notice this and return null, not allocate a wrapped, smaller size.
    const SAFEARRAYBOUND huge[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R4, 3, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R4, 0, huge), nullptr);
}

} // namespace
