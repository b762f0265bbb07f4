// Settings in and out of a plug-in: the saved state in both forms, program
// and bank files, program names, and which plug-ins a state may load.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/test_home.h"
#include "vst_test_support.h"
#include "win32/stream.h"

namespace {

using namespace vsttest;
namespace fs = std::filesystem;

// Saves a plug-in's settings through CVSTTransform, loads them into another instance and compares
// what the plug-in itself then holds. The settings travel either as a state in a memory stream,
// which names the plug-in to load, or as a program or bank file for a plug-in loaded beforehand.
// Customise gives the source recognisable names and values, and ExpectCustomised looks for them in
// the target. The registry lists of permitted plug-in places are shared by the tests, so SetUp
// fills them and TearDown clears them. Other tests feed in damaged or foreign data and expect a
// refusal.
class VstSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed for Load, which refuses a state whose plug-in lies in no listed place. LoadVST,
        // and so Loaded(), works without it.
        TrustFixtureFolder();
        // Named after the running test, so two tests can use the same file name without touching
        // each other's files.
        folder = fs::path(SvTestHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    void TearDown() override { ForgetTrustedPlaces(); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    // Returns the stream rewound, because Save leaves the position behind the last byte written
    // and Load reads on from the current position. The checks are EXPECT and not ASSERT, since an
    // ASSERT can only be used in a function returning void.
    static CComPtr<IStream> SavedState(CVSTTransform* t)
    {
        CComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
        EXPECT_EQ(t->Save(stream), S_OK);
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        return stream;
    }
    // Sizes the buffer from the stream's own length, then reads from the start. The last Seek puts
    // the position back to 0, so a caller can measure a state and still hand the same stream to
    // Load.
    static std::vector<std::uint8_t> Bytes(IStream* stream)
    {
        // STATFLAG_NONAME leaves the name out, so there is no string to free afterwards.
        STATSTG stat;
        stream->Stat(&stat, STATFLAG_NONAME);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        return bytes;
    }
    // A file that cannot be opened gives an empty vector, which then shows up as a difference in
    // the caller's comparison.
    static std::vector<std::uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces an existing file. The stream closes at the end of the function, so the bytes are
    // written out before a caller loads the path.
    static void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path folder;
};

// Gives every program of a parameter plug-in its own name and values.
void Customise(CVSTTransform* t)
{
    auto* effect = Record(t);
    // The program has to be selected first, because renaming and setParameter act on the current
    // one. With three parameters the factors p * 3 + i + 1 run from 1 to 12, so program 0 gets
    // 0.05, 0.10, 0.15 and program 3 gets 0.50, 0.55, 0.60; no value occurs twice, and a swapped
    // program or parameter is noticed. The plug-in is left on its last program, so tests select
    // the one they want afterwards.
    for (int p = 0; p < fixture::kPrograms; ++p) {
        t->SetProgram(p);
        t->RenameProgram(CComBSTR("Custom " + std::to_string(p)));
        for (int i = 0; i < effect->parameterCount; ++i)
            effect->setParameter(effect, i, 0.05f * static_cast<float>(p * 3 + i + 1));
    }
}

void ExpectCustomised(IVSTTransform* t)
{
    // Reads the plug-in's own program table instead of asking the transform, so a mistake in the
    // host's getters cannot hide one in loading.
    const auto* plugin = Plugin(t);
    for (int p = 0; p < fixture::kPrograms; ++p) {
        EXPECT_STREQ(plugin->programs[p].name, ("Custom " + std::to_string(p)).c_str()) << p;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(plugin->programs[p].values[i], 0.05f * static_cast<float>(p * 3 + i + 1)) << p << "/" << i;
    }
}

TEST_F(VstSettings, ParameterStateRoundTripsAndRestoresTheCurrentProgram)
{
    auto source = Loaded("gain");
    ASSERT_TRUE(source);
    Customise(source);
    // Program 2 is neither where a fresh plug-in starts (0) nor where Customise stops (3), so the
    // target can only end up there through the saved number.
    source->SetProgram(2);
    auto state = SavedState(source);
    EXPECT_EQ(Plugin(source)->current, 2) << "saving leaves the plug-in on its program";
    // 260 path + 3 counts + 4 programs * (25 + 3 * 4).
    EXPECT_EQ(Bytes(state).size(), 260u + 12 + 4 * (25 + 12));

    // The target has no plug-in yet; Load takes the path from the state and loads the library
    // itself.
    auto target = CVSTTransform::Create();
    ASSERT_EQ(target->Load(state), S_OK) << target->GetLastError();
    ExpectCustomised(target);
    EXPECT_EQ(Plugin(target)->current, 2);
}

TEST_F(VstSettings, ChunkStateHandsThePlugInExactlyItsOwnBytes)
{
    auto source = Loaded("chunk");
    ASSERT_TRUE(source);
    Customise(source);
    auto state = SavedState(source);
    // A copy, so it stays comparable whatever the plug-in does with its buffer later.
    const auto given = Plugin(source)->chunkOut;
    // Without this check two empty chunks would compare equal below and prove nothing.
    ASSERT_FALSE(given.empty());

    auto target = CVSTTransform::Create();
    ASSERT_EQ(target->Load(state), S_OK) << target->GetLastError();
    EXPECT_EQ(Plugin(target)->chunkIn, given);
    ExpectCustomised(target);
}

TEST_F(VstSettings, PlugInsDeafUntilOpenedGetEverySettingBeforeTheFirstFormat)
{
    // Such plug-ins ignore every call until they are opened; the host applies
    // settings right after loading, long before the first SetFormat.
    for (const char* variant : {"lazy", "lazychunk"}) {
        SCOPED_TRACE(variant);
        auto source = Loaded(variant);
        ASSERT_TRUE(source);
        Customise(source);
        source->SetProgram(2);
        auto state = SavedState(source);
        ASSERT_EQ(source->SaveBank(CComBSTR(PathOf(std::string(variant) + ".fxb"))), S_OK);
        // A program file holds just the current program, here number 2.
        ASSERT_EQ(source->SaveProgram(CComBSTR(PathOf(std::string(variant) + ".fxp"))), S_OK);

        // A saved state.
        auto target = CVSTTransform::Create();
        ASSERT_EQ(target->Load(state), S_OK) << target->GetLastError();
        ExpectCustomised(target);
        if (std::string(variant) == "lazy") {
            EXPECT_EQ(Plugin(target)->current, 2); // a chunk state applies no program number
        }
        // A single call made before the plug-in was opened would be counted here, even if a later
        // call repaired the setting.
        EXPECT_EQ(Plugin(target)->ignoredBeforeOpen, 0);

        // A bank and a program file.
        auto banked = Loaded(variant);
        ASSERT_TRUE(banked);
        ASSERT_EQ(banked->LoadBank(CComBSTR(PathOf(std::string(variant) + ".fxb"))), S_OK);
        ExpectCustomised(banked);
        auto programmed = Loaded(variant);
        ASSERT_TRUE(programmed);
        ASSERT_EQ(programmed->LoadProgram(CComBSTR(PathOf(std::string(variant) + ".fxp"))), S_OK);
        // The file came from program 2, but a program file goes into the target's current program,
        // which is 0 after a fresh load.
        EXPECT_STREQ(Plugin(programmed)->programs[0].name, "Custom 2");

        // Opened once per load: formats and resets do not open it again.
        ASSERT_EQ(target->SetFormat(48000, 2), S_OK);
        ASSERT_EQ(target->Reset(), S_OK);
        ASSERT_EQ(target->SetFormat(44100, 1), S_OK);
        EXPECT_EQ(Plugin(target)->Count(vst2::op::Open), 1);
        EXPECT_EQ(Plugin(target)->ignoredBeforeOpen, 0);
    }
}

TEST_F(VstSettings, AStateFromAVersionWithMoreParametersStillLinesUp)
{
    // Built by hand: 4 programs of 5 values each, for a plug-in that has 3.
    std::vector<std::uint8_t> state(260, 0);
    const std::string path = Fixture("gain");
    // The path field is a fixed 260 bytes filled with zeros, so the shorter fixture path is
    // followed by a terminating zero.
    std::memcpy(state.data(), path.data(), path.size());
    // Appends raw memory, so a state carries its numbers in the machine's byte order, unlike the
    // big-endian program and bank files.
    auto put = [&state](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        state.insert(state.end(), b, b + n);
    };
    // Four programs, five values in each, current program 3.
    const std::int32_t header[3] = {4, 5, 3};
    put(header, sizeof header);
    for (int p = 0; p < 4; ++p) {
        char name[25] = {};
        std::snprintf(name, sizeof name, "Old %d", p);
        put(name, sizeof name);
        // Each program takes 25 + 5 * 4 = 45 bytes, so program 1 starts at 272 + 45 = 317. A
        // loader that stepped by the plug-in's own three values would look for it at 309 and read
        // the last two floats of program 0 as a name.
        for (int i = 0; i < 5; ++i) {
            const float v = 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i);
            put(&v, 4);
        }
    }
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(state.data(), state.size(), &stream), S_OK);
    auto t = CVSTTransform::Create();
    ASSERT_EQ(t->Load(stream), S_OK) << t->GetLastError();
    for (int p = 0; p < 4; ++p) {
        EXPECT_STREQ(Plugin(t)->programs[p].name, ("Old " + std::to_string(p)).c_str());
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(Plugin(t)->programs[p].values[i], 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i));
    }
    EXPECT_EQ(Plugin(t)->current, 3);
}

TEST_F(VstSettings, DamagedStatesAreRefused)
{
    auto source = Loaded("gain");
    ASSERT_TRUE(source);
    const auto bytes = Bytes(SavedState(source));
    // The cuts give an empty stream, one ending inside the path, one a byte short of the whole
    // path, one a byte short of the first count (260 + 4), and one whose last float lacks a byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{259}, std::size_t{263}, bytes.size() - 1}) {
        CComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(bytes.data(), cut, &stream), S_OK);
        auto t = CVSTTransform::Create();
        EXPECT_EQ(t->Load(stream), E_FAIL) << "cut at " << cut;
    }
    // Counts that promise more than the stream holds.
    auto huge = bytes;
    // The largest signed 32-bit number, written over the program count at offset 260. At 37 bytes
    // a program it does not fit in 32 bits, so the size comparison has to be made in a wider type
    // or without multiplying.
    const std::int32_t programs = 0x7FFFFFFF;
    std::memcpy(huge.data() + 260, &programs, 4);
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(huge.data(), huge.size(), &stream), S_OK);
    auto t = CVSTTransform::Create();
    EXPECT_EQ(t->Load(stream), E_FAIL);
}

TEST_F(VstSettings, AStateLoadsOnlyPlugInsTheUserListed)
{
    auto source = Loaded("gain");
    ASSERT_TRUE(source);
    const auto bytes = Bytes(SavedState(source));
    // Each call wraps the bytes in a new stream, so every attempt starts at position 0.
    auto load = [&bytes](CVSTTransform* t) {
        CComPtr<IStream> stream;
        CreateMemoryStream(bytes.data(), bytes.size(), &stream);
        return t->Load(stream);
    };

    // Takes back the folder that SetUp listed, so the first attempt finds no permitted place at
    // all.
    ForgetTrustedPlaces();
    // A different build from the one in the state: its single input shows below whether the
    // refused load replaced it.
    auto t = Loaded("mono");
    ASSERT_TRUE(t);
    EXPECT_EQ(load(t), E_FAIL);
    EXPECT_NE(t->GetLastError().find("not loaded"), std::string::npos) << t->GetLastError();
    EXPECT_EQ(Record(t)->inputCount, 1) << "the plug-in loaded before stays";

    // Listed as a plug-in (nested as the folder scan writes it).
    HKEY key = nullptr;
    // The entry sits several keys deep, so the lookup has to descend into the subkeys and cannot
    // stop at the top one.
    const std::string listKey = std::string(kProductKey) + "\\Plug Ins\\VST\\Effects\\Gain";
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, listKey.c_str(), &key), ERROR_SUCCESS);
    RegSetStringUtf8(key, "vstfx_gain", Fixture("gain"));
    RegCloseKey(key);
    EXPECT_EQ(load(t), S_OK) << t->GetLastError();
    // Each permission is removed before the next is tried, so that a success can only come from
    // the one just set.
    ForgetTrustedPlaces();

    // Inside a VST folder, also when reached through "..".
    TrustFixtureFolder();
    EXPECT_EQ(load(t), S_OK) << t->GetLastError();
    ForgetTrustedPlaces();
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kProductKey) + "\\VST Directories").c_str(), &key),
              ERROR_SUCCESS);
    // The path leaves the fixture folder and enters it again, and ends in a slash. Comparing the
    // plain text would not match, so both sides have to be normalised first.
    RegSetStringUtf8(key, "Folder1", std::string(SV_VST_FIXTURE_DIR) + "/../vst_fixtures/");
    RegCloseKey(key);
    EXPECT_EQ(load(t), S_OK) << t->GetLastError();

    // A folder that only shares the beginning of the name does not count.
    ForgetTrustedPlaces();
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kProductKey) + "\\VST Directories").c_str(), &key),
              ERROR_SUCCESS);
    // Three characters are cut off, so the folder ends in "vst_fixtu" where the real one ends in
    // "vst_fixtures". A bare prefix test would accept it; the match has to end at a folder
    // boundary.
    RegSetStringUtf8(key, "Folder1", std::string(SV_VST_FIXTURE_DIR).substr(0, std::strlen(SV_VST_FIXTURE_DIR) - 3));
    RegCloseKey(key);
    EXPECT_EQ(load(t), E_FAIL);
}

TEST_F(VstSettings, FilesCarryThePlugInsOwnFieldsBigEndian)
{
    // Program 0 of the test plug-in: "Program 1", values 0.5, 0.3 and 0.6.
    auto gain = Loaded("gain");
    ASSERT_TRUE(gain);
    ASSERT_EQ(gain->SaveProgram(CComBSTR(PathOf("first.fxp"))), S_OK);
    std::vector<std::uint8_t> expected = {
        0x43, 0x63, 0x6E, 0x4B, 0x00, 0x00, 0x00, 0x3C, // "CcnK", 68 - 8
        0x46, 0x78, 0x43, 0x6B, 0x00, 0x00, 0x00, 0x01, // "FxCk", version 1
        0x53, 0x76, 0x47, 0x61, 0x00, 0x00, 0x04, 0xB3, // unique ID, plug-in version 1203
        0x00, 0x00, 0x00, 0x03,                         // 3 parameters
        'P', 'r', 'o', 'g', 'r', 'a', 'm', ' ', '1'};
    // The name field runs from byte 28 to 56 and is padded with zeros. The three floats then bring
    // the file to 68 bytes, and the size field leaves out the first 8, hence 60 or 0x3C.
    expected.resize(56, 0);
    // 0x3F000000 is 0.5, 0x3E99999A is 0.3 and 0x3F19999A is 0.6 as 32-bit floats, high byte
    // first.
    for (std::uint8_t b : {0x3F, 0x00, 0x00, 0x00, 0x3E, 0x99, 0x99, 0x9A, 0x3F, 0x19, 0x99, 0x9A}) expected.push_back(b);
    EXPECT_EQ(FileBytes(PathOf("first.fxp")), expected);

    // A chunk bank: the header, then the plug-in's bytes as it gave them.
    auto chunk = Loaded("chunk");
    ASSERT_TRUE(chunk);
    // A program other than 0, so the current program field cannot pass by being merely zeroed.
    chunk->SetProgram(2);
    ASSERT_EQ(chunk->SaveBank(CComBSTR(PathOf("all.fxb"))), S_OK);
    const auto given = Plugin(chunk)->chunkOut;
    const auto bytes = FileBytes(PathOf("all.fxb"));
    ASSERT_EQ(bytes.size(), 160 + given.size());
    // The bytes are widened to unsigned before shifting, since a byte promoted to int and shifted
    // by 24 could reach the sign bit.
    auto be32 = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(be32(0), 0x43636E4Bu);
    // The size again leaves out the first two fields: 160 + n - 8 = n + 152.
    EXPECT_EQ(be32(4), given.size() + 152);
    EXPECT_EQ(be32(8), 0x46424368u); // "FBCh"
    EXPECT_EQ(be32(24), 4u);         // programs
    EXPECT_EQ(be32(28), 2u);         // current program
    for (std::size_t at = 32; at < 156; ++at) ASSERT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(be32(156), given.size());
    EXPECT_TRUE(std::equal(given.begin(), given.end(), bytes.begin() + 160));
}

TEST_F(VstSettings, ProgramFilesRoundTripAndKeepOrAddTheirExtension)
{
    auto source = Loaded("gain");
    ASSERT_TRUE(source);
    Customise(source);
    source->SetProgram(1);
    ASSERT_EQ(source->SaveProgram(CComBSTR(PathOf("kept.FXP"))), S_OK);
    // A foreign extension is kept and ".fxp" added behind it, so saving a program cannot overwrite
    // a bank of that name. An own extension counts in upper case too.
    ASSERT_EQ(source->SaveProgram(CComBSTR(PathOf("other.fxb"))), S_OK);
    EXPECT_TRUE(fs::exists(PathOf("kept.FXP")));
    EXPECT_TRUE(fs::exists(PathOf("other.fxb.fxp")));
    EXPECT_FALSE(fs::exists(PathOf("other.fxb")));
    EXPECT_EQ(FileBytes(PathOf("kept.FXP")).size(), 56u + 4 * 3);

    auto target = Loaded("gain");
    ASSERT_TRUE(target);
    // The file holds the source's program 1 but has to land in the target's current program, 3.
    target->SetProgram(3);
    ASSERT_EQ(target->LoadProgram(CComBSTR(PathOf("kept.FXP"))), S_OK);
    EXPECT_STREQ(Plugin(target)->programs[3].name, "Custom 1");
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(Plugin(target)->programs[3].values[i], Plugin(source)->programs[1].values[i]);

    // Chunk form.
    auto chunkSource = Loaded("chunk");
    ASSERT_TRUE(chunkSource);
    Customise(chunkSource);
    chunkSource->SetProgram(2);
    ASSERT_EQ(chunkSource->SaveProgram(CComBSTR(PathOf("chunk.fxp"))), S_OK);
    const auto given = Plugin(chunkSource)->chunkOut;
    // The chunk form has the same 56 bytes in front, then a four-byte length, then the chunk.
    EXPECT_EQ(FileBytes(PathOf("chunk.fxp")).size(), 60u + given.size());
    auto chunkTarget = Loaded("chunk");
    ASSERT_TRUE(chunkTarget);
    ASSERT_EQ(chunkTarget->LoadProgram(CComBSTR(PathOf("chunk.fxp"))), S_OK);
    EXPECT_EQ(Plugin(chunkTarget)->chunkIn, given);
    EXPECT_STREQ(Plugin(chunkTarget)->programs[0].name, "Custom 2");
}

TEST_F(VstSettings, BanksRoundTripEveryProgramAndTheCurrentOne)
{
    for (const char* variant : {"gain", "chunk"}) {
        SCOPED_TRACE(variant);
        auto source = Loaded(variant);
        ASSERT_TRUE(source);
        Customise(source);
        source->SetProgram(1);
        const std::string path = PathOf(std::string(variant) + ".fxb");
        ASSERT_EQ(source->SaveBank(CComBSTR(path)), S_OK);
        EXPECT_EQ(Plugin(source)->current, 1) << "saving leaves the plug-in on its program";

        auto target = Loaded(variant);
        ASSERT_TRUE(target);
        ASSERT_EQ(target->LoadBank(CComBSTR(path)), S_OK);
        ExpectCustomised(target);
        // Checked for the parameter form only. The chunk bank has the current program in its
        // header, but this test asks nothing about it on loading.
        if (std::string(variant) == "gain") {
            EXPECT_EQ(Plugin(target)->current, 1);
        }
    }
}

TEST_F(VstSettings, FilesOfAnotherPlugInKindOrFormAreRefusedAndChangeNothing)
{
    auto gain = Loaded("gain");
    auto chunk = Loaded("chunk");
    ASSERT_TRUE(gain && chunk);
    ASSERT_EQ(gain->SaveProgram(CComBSTR(PathOf("p.fxp"))), S_OK);
    ASSERT_EQ(gain->SaveBank(CComBSTR(PathOf("b.fxb"))), S_OK);
    ASSERT_EQ(chunk->SaveProgram(CComBSTR(PathOf("c.fxp"))), S_OK);
    ASSERT_EQ(chunk->SaveBank(CComBSTR(PathOf("c.fxb"))), S_OK);
    auto otherId = FileBytes(PathOf("p.fxp"));
    // Byte 19 is the last one of the unique ID, so 0x61 becomes 0x60 and everything else in the
    // file stays valid.
    otherId[19] ^= 1;
    WriteFile(PathOf("other.fxp"), otherId);
    auto truncated = FileBytes(PathOf("b.fxb"));
    // One byte less than the 156 that come before a bank's contents.
    truncated.resize(155);
    WriteFile(PathOf("short.fxb"), truncated);

    auto target = Loaded("gain");
    ASSERT_TRUE(target);
    target->RenameProgram(CComBSTR("Untouched"));
    // A copy taken before the refused loads, so the comparison at the end is not of the record
    // with itself.
    const auto before = Plugin(target)->programs[0];
    EXPECT_EQ(target->LoadProgram(CComBSTR(PathOf("other.fxp"))), E_FAIL) << "another unique ID";
    EXPECT_EQ(target->LoadProgram(CComBSTR(PathOf("b.fxb"))), E_FAIL) << "a bank as a program";
    EXPECT_EQ(target->LoadBank(CComBSTR(PathOf("p.fxp"))), E_FAIL) << "a program as a bank";
    EXPECT_EQ(target->LoadProgram(CComBSTR(PathOf("c.fxp"))), E_FAIL) << "a chunk file for parameters";
    EXPECT_EQ(target->LoadBank(CComBSTR(PathOf("c.fxb"))), E_FAIL);
    EXPECT_EQ(target->LoadBank(CComBSTR(PathOf("short.fxb"))), E_FAIL) << "shorter than a bank header";
    EXPECT_EQ(target->LoadProgram(CComBSTR(PathOf("missing.fxp"))), E_FAIL);
    EXPECT_STREQ(Plugin(target)->programs[0].name, before.name);
    EXPECT_EQ(std::memcmp(Plugin(target)->programs[0].values, before.values, sizeof before.values), 0);
    EXPECT_EQ(chunk->LoadProgram(CComBSTR(PathOf("p.fxp"))), E_FAIL) << "a parameter file for a chunk plug-in";
}

TEST_F(VstSettings, AFailedWriteFailsTheSaveAndKeepsTheOldFile)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    // Saving does not create folders that are missing.
    EXPECT_EQ(t->SaveProgram(CComBSTR(PathOf("no/such/folder/x.fxp"))), E_FAIL);
    EXPECT_EQ(t->SaveBank(CComBSTR(PathOf("no/such/folder/x.fxb"))), E_FAIL);

    // A file where the target's folder should be.
    WriteFile(PathOf("plain"), {1, 2, 3});
    EXPECT_EQ(t->SaveBank(CComBSTR(PathOf("plain/x.fxb"))), E_FAIL);

    // Root may write whatever the permission bits say, so the locked folder would not stop it.
    if (::geteuid() != 0) {
        fs::create_directories(PathOf("locked"));
        WriteFile(PathOf("locked/old.fxp"), {7, 7, 7});
        ::chmod(PathOf("locked").c_str(), 0500);
        // The old file itself could still be opened for writing; it is the folder that takes no
        // new entry. That the save fails shows it writes a new file beside the target instead of
        // overwriting in place.
        EXPECT_EQ(t->SaveProgram(CComBSTR(PathOf("locked/old.fxp"))), E_FAIL);
        ::chmod(PathOf("locked").c_str(), 0700);
        EXPECT_EQ(FileBytes(PathOf("locked/old.fxp")), (std::vector<std::uint8_t>{7, 7, 7}));
    }
    // Nothing half-written is left beside the targets.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".sv-preset-"), std::string::npos) << entry.path();
}

TEST_F(VstSettings, ProgramNamesWithAndWithoutNamesByNumber)
{
    for (const char* variant : {"gain", "mono"}) {
        SCOPED_TRACE(variant);
        auto t = Loaded(variant);
        ASSERT_TRUE(t);
        t->SetProgram(1);
        LONG count = 0;
        ASSERT_EQ(t->GetProgramCount(&count), S_OK);
        EXPECT_EQ(count, fixture::kPrograms);
        CComBSTR name;
        // Program numbers start at 0, so number 3 is "Program 4". A host that has to select a
        // program to learn its name must go back to program 1 afterwards.
        ASSERT_EQ(t->GetProgramName(3, &name), S_OK);
        EXPECT_EQ(name.ToUtf8(), "Program 4");
        EXPECT_EQ(Plugin(t)->current, 1) << "asking a name leaves the current program";

        // A long name: the plug-in keeps what it can (24 characters here).
        ASSERT_EQ(t->RenameProgram(CComBSTR(std::string(300, 'x'))), S_OK);
        ASSERT_EQ(t->GetProgramName(1, &name), S_OK);
        // 24 characters and the terminating zero fill the 25-byte name field that the saved state
        // uses as well.
        EXPECT_EQ(name.ToUtf8(), std::string(24, 'x'));
    }
}

} // namespace
