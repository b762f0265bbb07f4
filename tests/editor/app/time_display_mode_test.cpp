/*
 * Stores each display mode from 0 to 5 through the profile and reads it back, then checks that
 * other numbers are refused when set and read as 0 when already stored.
 */
#include <gtest/gtest.h>

#include "appcore/TimeDisplayMode.h"
#include "win32/profile.h"

TEST(TimeDisplayMode, StoredInProfileWithSafeDefault)
{
    // Holds only while the profile has no mode, so it comes before the first write.
    EXPECT_EQ(GetTimeDisplayMode(), 0) << "nothing stored yet";
    for (int mode = 0; mode <= 5; ++mode) {
        ASSERT_TRUE(SetTimeDisplayMode(mode));
        EXPECT_EQ(GetProfileInt("TimeString", "Mode", -1), static_cast<UINT>(mode));
        EXPECT_EQ(GetTimeDisplayMode(), mode);
    }
    EXPECT_FALSE(SetTimeDisplayMode(6));
    EXPECT_FALSE(SetTimeDisplayMode(-1));
    EXPECT_EQ(GetTimeDisplayMode(), 5) << "a refused mode is not stored";

    // A damaged value written by something else reads as the default.
    for (int bad : {6, -1, 1000}) {
        ASSERT_TRUE(WriteProfileInt("TimeString", "Mode", bad));
        EXPECT_EQ(GetTimeDisplayMode(), 0) << bad;
    }
}
