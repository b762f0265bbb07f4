// The VST folder scan: which files count as plug-ins (built shared objects
// with and without the entry points, damaged and foreign files), the tree it
// mirrors, folder links, the machine-wide folders and a cancelled scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "appservices/product.h"
#include "appservices/vst_scan.h"
#include "common/Registry.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = SV_VST_FIXTURES;

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The entry-point fixture with its section headers gone, as a stripped
// release may ship it: the dynamic segment is all there is to go by.
std::vector<char> WithoutSections(std::vector<char> image)
{
    std::fill(image.begin() + 40, image.begin() + 48, 0); // e_shoff
    std::fill(image.begin() + 60, image.begin() + 64, 0); // e_shnum, e_shstrndx
    return image;
}

// The fixture cut one byte short of the end of its loaded part, as an
// interrupted copy leaves it: its symbol tables may still be whole, but the
// loader would refuse it. (Where the linker puts the tables, and how much
// unloaded debug information follows them, differs from linker to linker.)
std::vector<char> CutShort(std::vector<char> image)
{
    std::uint64_t phoff = 0, end = 0;
    std::uint16_t phentsize = 0, phnum = 0;
    std::memcpy(&phoff, image.data() + 32, 8);
    std::memcpy(&phentsize, image.data() + 54, 2);
    std::memcpy(&phnum, image.data() + 56, 2);
    for (std::uint16_t i = 0; i < phnum; ++i) {
        const char* ph = image.data() + phoff + std::uint64_t(i) * phentsize;
        std::uint32_t type = 0;
        std::uint64_t offset = 0, filesz = 0;
        std::memcpy(&type, ph, 4);
        std::memcpy(&offset, ph + 8, 8);
        std::memcpy(&filesz, ph + 32, 8);
        if (type == 1 /* PT_LOAD */)
            end = std::max(end, offset + filesz);
    }
    image.resize(std::size_t(end - 1));
    return image;
}

struct VstScan : ::testing::Test {
    fs::path root;
    void SetUp() override
    {
        root = fs::path(SvTestHome()) / ("vst-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        CRegistry key;
        key.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\VST Directories");
        std::vector<std::string> names, data;
        key.EnumValueNames(names);
        for (const auto& n : names)
            key.DeleteValue(n);
    }
    std::vector<CVstPlugInEntry> Scan(const std::string& folder)
    {
        std::vector<CVstPlugInEntry> found;
        std::atomic<bool> cancel{false};
        std::set<std::pair<dev_t, ino_t>> seen;
        EXPECT_TRUE(ScanVSTFolder(folder, "", found, cancel, seen));
        return found;
    }
};

TEST_F(VstScan, WhichFilesArePlugIns)
{
    const auto entry = ReadAll(kFixtures + "/vst_entry.so");
    const auto mainOnly = ReadAll(kFixtures + "/vst_main.so");
    const auto neither = ReadAll(kFixtures + "/not_vst.so");
    ASSERT_GT(entry.size(), 64u);
    auto thirtyTwo = entry;
    thirtyTwo[4] = 1; // ELFCLASS32
    auto executable = entry;
    executable[16] = 2; // ET_EXEC
    auto otherMachine = entry;
    otherMachine[18] = char(0x28); // EM_ARM
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool plugIn;
    } cases[] = {
        {"Entry.so", entry, true},
        {"Main.so", mainOnly, true},
        {"Neither.so", neither, false},
        {"Stripped.so", WithoutSections(entry), true},
        {"StrippedMain.so", WithoutSections(mainOnly), true},
        {"StrippedNeither.so", WithoutSections(neither), false},
        {"Delay.SO", entry, true},
        {"Entry.so.bak", entry, false},
        {"Entry.dll", entry, false},
        {"Text.so", std::vector<char>{'h', 'e', 'l', 'l', 'o'}, false},
        {"Empty.so", {}, false},
        {"ThirtyTwo.so", thirtyTwo, false},
        {"Program.so", executable, false},
        {"Arm.so", otherMachine, false},
        {"Truncated.so", CutShort(entry), false},
    };
    for (const Case& c : cases) {
        WriteAll(root / c.name, c.bytes);
        EXPECT_EQ(IsVSTPlugIn((root / c.name).string()), c.plugIn) << c.name;
        EXPECT_EQ(ElfHasVstEntry(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.plugIn || std::string(c.name).ends_with(".bak") || std::string(c.name).ends_with(".dll"))
            << c.name;
    }
}

TEST_F(VstScan, TreeMirrorsTheFoldersAndLinksAreFollowedOnce)
{
    const auto entry = ReadAll(kFixtures + "/vst_entry.so");
    WriteAll(root / "Top.so", entry);
    WriteAll(root / "a" / "b" / "Deep.so", entry);
    WriteAll(root / "a" / "Skip.so.bak", entry);
    fs::create_directories(root / "empty");
    // A link back up the tree and a second name for folder a.
    fs::create_directory_symlink(root, root / "a" / "b" / "loop");
    fs::create_directory_symlink(root / "a", root / "again");
    const auto found = Scan(root.string());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key, "\\a\\b");
    EXPECT_EQ(found[0].name, "Deep");
    EXPECT_EQ(found[0].path, (root / "a" / "b" / "Deep.so").string());
    EXPECT_EQ(found[1].key, "");
    EXPECT_EQ(found[1].name, "Top");

    // Stored: nested keys, and the old tree is gone.
    CRegistry stale;
    stale.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST\\old");
    stale.WriteString("Gone", "/nowhere/Gone.so");
    ASSERT_TRUE(WriteVSTTree(found));
    CRegistry deep;
    ASSERT_EQ(deep.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST\\a\\b", TRUE), ERROR_SUCCESS);
    EXPECT_EQ(deep.ReadString("Deep", ""), found[0].path);
    CRegistry vst;
    vst.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST", TRUE);
    std::vector<std::string> keys;
    vst.EnumKeys(keys);
    EXPECT_EQ(keys, std::vector<std::string>{"a"}); // "empty" and "old" make no key
    EXPECT_EQ(vst.ReadString("Top", ""), (root / "Top.so").string());
}

TEST_F(VstScan, MachineFoldersWhenTheUserHasNoneAndTheLaterFolderWins)
{
    const auto entry = ReadAll(kFixtures + "/vst_entry.so");
    WriteAll(root / "one" / "Delay.so", entry);
    WriteAll(root / "two" / "Delay.so", entry);
    {
        CRegistry machine;
        machine.Open(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\VST Directories");
        machine.WriteString("Folder1", (root / "one").string());
        CRegistry user;
        user.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\VST Directories");
        user.WriteDWORD("NotAFolder", 7); // values of other types count as none
    }
    EXPECT_EQ(ReadVSTFolders(), std::vector<std::string>{(root / "one").string()});
    {
        CRegistry user;
        user.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\VST Directories");
        user.WriteString("Folder1", (root / "one").string());
        user.WriteString("Folder2", (root / "two").string());
    }
    CVstScan scan;
    scan.Start(ReadVSTFolders());
    ASSERT_TRUE(scan.Wait());
    auto found = scan.TakeEntries();
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(WriteVSTTree(found));
    CRegistry vst;
    vst.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST", TRUE);
    EXPECT_EQ(vst.ReadString("Delay", ""), (root / "two" / "Delay.so").string());
}

TEST_F(VstScan, FolderInsideAnotherListedFolderIsListedUnderEachRoot)
{
    const auto entry = ReadAll(kFixtures + "/vst_entry.so");
    WriteAll(root / "outer" / "inner" / "Echo.so", entry);
    const std::string outer = (root / "outer").string(), inner = (root / "outer" / "inner").string();
    // Whichever order they are listed in, each root lists what its own scan
    // finds: under "\inner" from the outer folder, at the top from the inner.
    for (const auto& folders : {std::vector<std::string>{outer, inner}, std::vector<std::string>{inner, outer}}) {
        CVstScan scan;
        scan.Start(folders);
        ASSERT_TRUE(scan.Wait());
        auto found = scan.TakeEntries();
        std::set<std::pair<std::string, std::string>> keys;
        for (const auto& e : found) {
            EXPECT_EQ(e.path, (root / "outer" / "inner" / "Echo.so").string());
            keys.insert({e.key, e.name});
        }
        EXPECT_EQ(found.size(), 2u);
        EXPECT_EQ(keys, (std::set<std::pair<std::string, std::string>>{{"", "Echo"}, {"\\inner", "Echo"}}));
    }
}

TEST_F(VstScan, CancelledScanIsNotComplete)
{
    const auto entry = ReadAll(kFixtures + "/vst_entry.so");
    for (int i = 0; i < 50; ++i)
        WriteAll(root / ("d" + std::to_string(i)) / "P.so", entry);
    std::vector<CVstPlugInEntry> found;
    std::atomic<bool> cancel{true};
    std::set<std::pair<dev_t, ino_t>> seen;
    EXPECT_FALSE(ScanVSTFolder(root.string(), "", found, cancel, seen));
    EXPECT_TRUE(found.empty());
    CVstScan scan;
    scan.Start({root.string()});
    scan.Abort();
    scan.Wait(); // complete or not, it has stopped and can be asked
    EXPECT_FALSE(scan.IsRunning());
}

} // namespace
