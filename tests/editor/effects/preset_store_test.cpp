// Effect presets in the settings store and in files of the suite's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/EngineEffects.h"
#include "common/Registry.h"
#include "effectschain/TransformPreset.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Saves, reads, lists and removes effect presets through the real settings store and checks where
// the bytes end up. Up to 256 bytes stay in the store as a binary value; from 257 on the value is
// a string naming a file. The two helpers look at the raw value behind a preset, so the tests see
// this choice apart from what ReadPreset returns. The cases share one effect key, so they use
// value names of their own.
const CLSID kEffect = CLSID_Reverb;

// REG_BINARY means the store holds the preset's bytes, REG_SZ that it holds a file path.
DWORD TypeOf(const std::string& name)
{
    CRegistry key;
    key.Open(HKEY_CURRENT_USER, kPresetKeyBase + GuidToString(kEffect));
    return key.GetValueType(name);
}

// Gives the path only while the preset is file-backed, so a test that needs the path later must
// take it before it shrinks or removes the preset.
std::string PathOf(const std::string& name)
{
    CRegistry key;
    key.Open(HKEY_CURRENT_USER, kPresetKeyBase + GuidToString(kEffect));
    return key.ReadString(name, "");
}

TEST(PresetStore, SmallPresetsStayInTheStoreLargeOnesGoToOwnFiles)
{
    // 256 and 257 bytes sit on either side of the limit. The different fill values show stale
    // contents as well as wrong lengths.
    const Bytes at256(256, 7), at257(257, 8), at300(300, 9);
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "small", at256));
    EXPECT_EQ(REG_BINARY, TypeOf("small"));
    EXPECT_EQ(at256, ReadPreset(kPresetKeyBase, kEffect, "small"));

    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "large", at257));
    ASSERT_EQ(REG_SZ, TypeOf("large"));
    const std::string file = PathOf("large");
    EXPECT_TRUE(IsOwnPresetFile(file));
    EXPECT_EQ(".pre", std::filesystem::path(file).extension());
    EXPECT_EQ(at257, ReadPreset(kPresetKeyBase, kEffect, "large"));

    // Stored again above the limit: the same file.
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "large", at300));
    // The path in the value is reused, so growing from 257 to 300 bytes leaves no second file
    // behind.
    EXPECT_EQ(file, PathOf("large"));
    EXPECT_EQ(at300, ReadPreset(kPresetKeyBase, kEffect, "large"));
    // Stored again within the limit: back in the store, the file gone.
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "large", at256));
    EXPECT_EQ(REG_BINARY, TypeOf("large"));
    EXPECT_FALSE(std::filesystem::exists(file));

    // Removing a file-backed preset removes its file.
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "gone", at300));
    // Taken before RemovePreset, because the value holding the path goes with the preset.
    const std::string goneFile = PathOf("gone");
    ASSERT_TRUE(std::filesystem::exists(goneFile));
    RemovePreset(kPresetKeyBase, kEffect, "gone");
    EXPECT_FALSE(std::filesystem::exists(goneFile));
    EXPECT_FALSE(PresetExists(kPresetKeyBase, kEffect, "gone"));
}

TEST(PresetStore, FilesOutsideTheSuitesFolderAreNeverTouched)
{
    // Another program's preset value points at a file of its own.
    const std::string foreign = std::filesystem::temp_directory_path() / ("foreign_" + std::to_string(::getpid()) + ".pre");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store points at it.
    std::ofstream(foreign) << "theirs";
    {
        CRegistry key;
        key.Open(HKEY_CURRENT_USER, kPresetKeyBase + GuidToString(kEffect));
        key.WriteString("foreign", foreign);
        // Starts with the folder's own path but climbs out through "..", so comparing prefixes
        // alone would accept it.
        key.WriteString("escape", PresetFolder() + "/../escape.pre");
    }
    EXPECT_FALSE(IsOwnPresetFile(foreign));
    EXPECT_FALSE(IsOwnPresetFile(PresetFolder() + "/../escape.pre"));
    // Being in the folder is not enough: the extension has to be .pre too.
    EXPECT_FALSE(IsOwnPresetFile(PresetFolder() + "/x.txt"));
    // Saving over it writes a file of our own instead.
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "foreign", Bytes(400, 1)));
    // 400 bytes need a file, and the path already in the value must not be reused as it was for
    // "large" above.
    EXPECT_NE(foreign, PathOf("foreign"));
    EXPECT_TRUE(IsOwnPresetFile(PathOf("foreign")));
    // The value goes even though its path is not one of the suite's files.
    RemovePreset(kPresetKeyBase, kEffect, "escape");
    EXPECT_FALSE(PresetExists(kPresetKeyBase, kEffect, "escape"));
    // Saving small, then removing, leave the foreign file alone.
    {
        CRegistry key;
        key.Open(HKEY_CURRENT_USER, kPresetKeyBase + GuidToString(kEffect));
        // Puts the foreign path back, since the save above replaced it with one of the suite's
        // own.
        key.WriteString("foreign", foreign);
    }
    // 10 bytes fit in the store. This is the change that deletes the old file of an own preset,
    // and here it must not.
    ASSERT_TRUE(WritePreset(kPresetKeyBase, kEffect, "foreign", Bytes(10, 1)));
    RemovePreset(kPresetKeyBase, kEffect, "foreign");
    std::ifstream in(foreign);
    std::string text;
    in >> text;
    // Checks existence and contents at once: had the file been deleted, the stream would fail to
    // open and text would stay empty.
    EXPECT_EQ("theirs", text);
    std::filesystem::remove(foreign);
}

TEST(PresetStore, ComboPositionsPutBuiltInPresetsFirst)
{
    // Positions below rom are built-in presets, the rest user presets counted from zero: position
    // 5 with 3 built-in ones is user preset 5 - 3 = 2. With none built in, position 0 is already
    // user preset 0, and -1 gives None.
    const struct {
        int position, rom;
        CPresetChoice::Kind kind;
        int index;
    } cases[] = {
        {-1, 3, CPresetChoice::None, -1}, {0, 3, CPresetChoice::Rom, 0}, {2, 3, CPresetChoice::Rom, 2},
        {3, 3, CPresetChoice::User, 0},   {5, 3, CPresetChoice::User, 2}, {0, 0, CPresetChoice::User, 0},
    };
    for (const auto& c : cases) {
        const CPresetChoice got = PresetAtComboIndex(c.position, c.rom);
        EXPECT_EQ(c.kind, got.kind) << c.position;
        EXPECT_EQ(c.index, got.index) << c.position;
    }
}

TEST(PresetStore, LastSettingsLiveUnderTheirOwnKey)
{
    ASSERT_TRUE(WritePreset(LastSettingsKeyBase(), kEffect, kLastSettingsValue, Bytes{1, 2}));
    // Same effect, other key base: the saved last settings must not turn up among the names a user
    // can pick.
    for (const auto& name : ListPresetNames(kPresetKeyBase, kEffect)) EXPECT_NE(kLastSettingsValue, name);
    EXPECT_EQ(Bytes({1, 2}), ReadPreset(LastSettingsKeyBase(), kEffect, kLastSettingsValue));
}

} // namespace
