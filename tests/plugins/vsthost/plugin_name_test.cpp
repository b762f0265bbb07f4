// The display name of a plug-in file, shared with the VST folder scan.
#include <gtest/gtest.h>

#include "common/PlugInName.h"

TEST(PlugInDisplayName, DropsFoldersOfBothKindsAndOnlyTheLastExtension)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Effects\\Echo.dll", "Echo"},
        {"/usr/lib/vst/Echo.so", "Echo"},       // not "Ech": the extension may be of any length
        {"/usr/lib/vst/Delay.DLL", "Delay"},
        {"mixed\\dirs/Multi.band.so", "Multi.band"},
        {"/opt/my.folder/NoExtension", "NoExtension"},
        {"/opt/vst/.hidden", ".hidden"},
        {"Plain", "Plain"},
        {"/trailing/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlugInDisplayName(c.path), c.name) << c.path;
}
