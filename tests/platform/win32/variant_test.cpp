/*
 * Checks that variants own what they hold: copying adds an object reference or duplicates a
 * string, and clearing or overwriting gives it up. Counted tallies live instances, so a missing
 * release shows as a count above zero.
 */
#include <gtest/gtest.h>

#include "win32/variant.h"

namespace {

struct Counted final : CComObject<Counted, IUnknown> {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

TEST(Variant, CopyAndClearOwnStringsAndObjects)
{
    {
        CComPtr<Counted> object = Counted::Create();
        CComVariant v(static_cast<IUnknown*>(object.Get()));
        CComVariant copy(v);
        EXPECT_EQ(copy.vt, VT_UNKNOWN);
        // Drops the test's own reference, leaving the object to the variants.
        object = nullptr;
        EXPECT_EQ(Counted::alive, 1) << "both variants hold a reference";
        v.Clear();
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);

    CComVariant s("step name");
    CComVariant t;
    ASSERT_EQ(VariantCopy(&t, &s), S_OK);
    // Different pointers mean the string was duplicated, so freeing one leaves the other usable.
    EXPECT_NE(t.bstrVal, s.bstrVal);
    EXPECT_EQ(BstrToUtf8(t.bstrVal), "step name");
    t = CComVariant(LONG(7)); // replaces (and frees) the string
    EXPECT_EQ(t.vt, VT_I4);
    EXPECT_EQ(t.lVal, 7);

    VARIANT bad;
    bad.vt = 999;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&t, &bad), DISP_E_BADVARTYPE);
}

} // namespace
