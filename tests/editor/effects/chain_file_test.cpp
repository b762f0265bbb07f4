// Effect chains and their file: the bytes written, every way a file from
// outside can be wrong, the older formats, and the plug-in tree walks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appservices/product.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "com/server.h"
#include "common/EngineEffects.h"
#include "common/IVSTTransform.h"
#include "common/Registry.h"
#include "dxadapter/DXFilterAdapter.h"
#include "effectschain/EffectClasses.h"
#include "effectschain/PlugInTree.h"
#include "effectschain/TransformChain.h"
#include "graph_test_support.h"
#include "test_effects.h"
#include "testsupport/transform_stub.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr CLSID CLSID_TestGainFilter = MakeGuid("{644EAC9D-5CD3-4233-ACB0-4C5BD037E745}");
// No class factory is registered for this id, so entries that name it cannot be created and have
// to be dropped.
constexpr CLSID kUnregistered = MakeGuid("{DEADBEEF-0000-4000-8000-000000000001}");

// An effect whose state is a byte string set by the test (possibly empty).
class CStateEffect final : public CComObject<CStateEffect, CAudioTransformStub> {
public:
    HRESULT Process(SAFEARRAY*, SAFEARRAY** out) override { *out = nullptr; return S_OK; }
    HRESULT Flush(SAFEARRAY** out) override { *out = nullptr; return S_OK; }
    HRESULT Reset() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    // An empty state writes nothing and still succeeds, which lets a test store an entry whose
    // state length is 0.
    HRESULT Save(IStream* s) override { return state.empty() ? S_OK : s->Write(state.data(), ULONG(state.size()), nullptr); }
    HRESULT Load(IStream* s) override
    {
        // Counted so that the round trip can tell a Load with no data from no Load at all; both
        // leave the state empty.
        ++loads;
        // Loading replaces the old state. The stream is then read in pieces of 64 bytes until a
        // read fails or delivers nothing, so a state may be longer than the buffer.
        state.clear();
        std::uint8_t b[64];
        ULONG got = 0;
        while (SUCCEEDED(s->Read(b, sizeof b, &got)) && got) state.insert(state.end(), b, b + got);
        return S_OK;
    }
    HRESULT GetSizeMax(DWORD* n) override { *n = DWORD(state.size()); return S_OK; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString("State effect"); return S_OK; }
    Bytes state;
    int loads = 0;
};

// QueryInterface gives the caller a reference of its own before the temporary pointer from Create
// drops its one, so the object lives on with the caller alone.
HRESULT CreateStateEffect(IUnknown*, REFIID riid, void** ppv) { return CStateEffect::Create()->QueryInterface(riid, ppv); }
HRESULT CreateGainEffect(IUnknown*, REFIID riid, void** ppv) { return CTestEffect::Create(0.5f)->QueryInterface(riid, ppv); }

void RegisterServer(const char* path)
{
    // RTLD_NODELETE keeps the server's code mapped for the life of the process, since the classes
    // it registers point into it. RTLD_NOW makes an unresolved symbol fail here, where dlerror can
    // still name it, instead of at a later call.
    void* server = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, server) << ::dlerror();
    auto reg = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(server, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
}

// The sub key is joined on without a separator, so it has to bring its own leading backslash, as
// in "\\DirectX". The value's name is what the user sees; its data names the plug-in.
void SetPlugIn(const std::string& sub, const std::string& name, const std::string& data)
{
    CRegistry key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, PlugInsKey() + sub));
    key.WriteString(name, data);
}

// Builds the 33 bytes before the first entry: 27 bytes of text without a terminator, the version
// in four bytes and the count in two, both lowest byte first. Version 0x00010100 becomes 00 01 01
// 00 at offsets 27 to 30.
Bytes Header(std::uint32_t version, std::uint16_t count)
{
    Bytes b(kChainFileHeader, kChainFileHeader + 27);
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(version >> (8 * i)));
    b.push_back(std::uint8_t(count));
    b.push_back(std::uint8_t(count >> 8));
    return b;
}

void Append(Bytes& b, const void* p, std::size_t n)
{
    const auto* c = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
// Copies the number as it lies in memory, which gives the file's byte order on a little-endian
// machine.
void AppendU32(Bytes& b, std::uint32_t v) { Append(b, &v, 4); }
void AppendU16(Bytes& b, std::uint16_t v) { Append(b, &v, 2); }
void AppendGuid(Bytes& b, const GUID& g)
{
    const auto x = GuidToBytes(g);
    Append(b, x.data(), 16);
}
// The current entry layout: 16 bytes of class id, one byte for the enabled flag, four for the
// state length, then the state. An entry takes 21 bytes plus its state, so "abc" makes 24.
void AppendEntry(Bytes& b, const GUID& g, std::uint8_t enabled, const Bytes& state)
{
    AppendGuid(b, g);
    b.push_back(enabled);
    AppendU32(b, std::uint32_t(state.size()));
    Append(b, state.data(), state.size());
}

// Echo and Chorus are registered here with the state effect and not with real ones, so a test
// chooses the exact bytes an entry saves and can read back what it loaded.
class ChainFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterGraphTestClasses();
        DXAdapterRegisterClasses();
        CoRegisterClassFactory(CLSID_Echo, CComFunctionClassFactory::Create(&CreateStateEffect).Get());
        CoRegisterClassFactory(CLSID_Chorus, CComFunctionClassFactory::Create(&CreateStateEffect).Get());
        CoRegisterClassFactory(CLSID_AdjustVolume, CComFunctionClassFactory::Create(&CreateGainEffect).Get());
        RegisterServer(SV_GAIN_FILTER_PATH);
#ifdef SV_MORVANE_PATH
        RegisterServer(SV_MORVANE_PATH);
#endif
    }
    // Puts the gain filter on the user's plug-in list before each test. A filter that is not
    // listed is dropped when a chain is loaded, so the tests that load one depend on this.
    void SetUp() override { SetPlugIn("\\DirectX", "Test Gain", GuidToString(CLSID_TestGainFilter)); }

    static std::unique_ptr<CTransformInfo> StateEntry(const CLSID& clsid, const Bytes& state)
    {
        auto e = std::make_unique<CTransformInfo>(clsid);
        // The cast is unchecked and holds only for Echo and Chorus, whose factories make a
        // CStateEffect. StateOf has the same condition, so neither may be used on the adapter or
        // the gain effect.
        static_cast<CStateEffect*>(e->m_pTransform.Get())->state = state;
        return e;
    }
    static Bytes StateOf(const CTransformInfo* e) { return static_cast<CStateEffect*>(e->m_pTransform.Get())->state; }
};

TEST_F(ChainFile, EmptyChainIsHeaderVersionAndZeroCount)
{
    CTransformChain chain;
    const Bytes bytes = chain.Serialize();
    ASSERT_EQ(33u, bytes.size());
    EXPECT_EQ(Header(0x00010100, 0), bytes);
    // Compares with a literal as well, so a mistake shared by Header and the chain cannot hide.
    // After the text come four bytes of version and two of count.
    EXPECT_EQ(0, std::memcmp("Sonavelle Effect Chain File\x00\x01\x01\x00\x00\x00", bytes.data(), 33));
    // The entry is there to be removed: loading an empty chain has to replace what the chain
    // holds, not add to it.
    chain.AddTail(StateEntry(CLSID_Echo, {1}));
    EXPECT_TRUE(chain.LoadFromBytes(bytes));
    EXPECT_TRUE(chain.IsEmpty());
}

TEST_F(ChainFile, ThreeEntriesRoundTripByteForByte)
{
    CTransformChain chain;
    chain.AddTail(StateEntry(CLSID_Echo, {'a', 'b', 'c'}));
    auto silent = StateEntry(CLSID_Chorus, {});
    // Disabled and without a state, so this entry covers the zero flag byte and the zero length in
    // one go.
    silent->m_bEnabled = 0;
    chain.AddTail(std::move(silent));
    chain.AddTail(std::make_unique<CTransformInfo>(CLSID_TestGainFilter)); // wrapped in the adapter
    // An entry created with the filter's own class id turns into an adapter entry. The filter's id
    // becomes the adapter's 16 bytes of state, while the displayed name still comes from the
    // plug-in list.
    ASSERT_EQ(CLSID_DXFilterAdapter, chain.GetAt(2)->m_clsid);
    EXPECT_EQ("Test Gain", chain.GetAt(2)->GetName());

    Bytes expected = Header(0x00010100, 3);
    AppendEntry(expected, CLSID_Echo, 1, {'a', 'b', 'c'});
    AppendEntry(expected, CLSID_Chorus, 0, {});
    const auto filterId = GuidToBytes(CLSID_TestGainFilter);
    AppendEntry(expected, CLSID_DXFilterAdapter, 1, Bytes(filterId.begin(), filterId.end()));
    const Bytes bytes = chain.Serialize();
    ASSERT_EQ(expected, bytes);

    CTransformChain loaded;
    std::vector<std::string> dropped;
    ASSERT_TRUE(loaded.LoadFromBytes(bytes, &dropped));
    EXPECT_TRUE(dropped.empty());
    ASSERT_EQ(3u, loaded.GetCount());
    EXPECT_EQ(Bytes({'a', 'b', 'c'}), StateOf(loaded.GetAt(0)));
    EXPECT_EQ(1, loaded.GetAt(0)->m_bEnabled);
    EXPECT_EQ(0, loaded.GetAt(1)->m_bEnabled);
    // An empty state calls no Load.
    EXPECT_EQ(0, static_cast<CStateEffect*>(loaded.GetAt(1)->m_pTransform.Get())->loads);
    EXPECT_EQ(bytes, loaded.Serialize());

    // Through a file, written atomically.
    const std::string path = std::filesystem::temp_directory_path() / ("chain_rt_" + std::to_string(::getpid()) + ".aec");
    ASSERT_TRUE(chain.SaveToFile(path));
    CTransformChain fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(path));
    EXPECT_EQ(bytes, fromFile.Serialize());
    // A new file gets the permissions the umask gives, not the private ones
    // of the temporary file; a file saved over keeps its own.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The mask was read by setting it and putting it back, as umask has no call that only reads.
    // With a mask of 022 the new file must have mode 0644.
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
    // Mode 0640 differs from the usual 0644 of a new file and from a private 0600, so the check
    // after the second save shows whether the old mode was carried over.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    ASSERT_TRUE(chain.SaveToFile(path));
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
    std::remove(path.c_str());
}

TEST_F(ChainFile, FailedSaveKeepsTheOldFile)
{
    const std::string dir = std::filesystem::temp_directory_path() / ("chain_ro_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/old.aec";
    std::ofstream(path) << "old";
    // Without write permission on the folder no new file can be made in it, yet old.aec itself
    // stays writable. A save that wrote straight into the old file would therefore succeed and be
    // noticed.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CTransformChain chain;
    chain.AddTail(StateEntry(CLSID_Echo, {9}));
    const bool wrote = chain.SaveToFile(path);
    // Write permission comes back before the checks, because remove_all needs it to clear the
    // folder.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    // Permission bits do not stop root, so the outcome of that save says nothing there. The
    // missing folder below fails for root as well.
    if (::geteuid() != 0) {
        EXPECT_FALSE(wrote);
        std::ifstream in(path);
        std::string text;
        in >> text;
        EXPECT_EQ("old", text);
    }
    EXPECT_FALSE(chain.SaveToFile(dir + "/missing/folder/x.aec"));
    std::filesystem::remove_all(dir);
}

TEST_F(ChainFile, OlderVersionsSkipTheNameAndRunFiltersInTheAdapter)
{
    // In version 0x00010000 an entry has a name between its class id and its enabled flag: a
    // two-byte length, then the text.
    Bytes file = Header(0x00010000, 2);
    // A built-in effect with its name field.
    AppendGuid(file, CLSID_Echo);
    const char16_t name[] = u"Echo";
    // The length counts bytes and not characters: four UTF-16 units make 8, and the terminator of
    // the literal is left out.
    AppendU16(file, 8);
    Append(file, name, 8);
    file.push_back(1);
    AppendU32(file, 2);
    file.push_back('x');
    file.push_back('y');
    // A filter stored under its own class, disabled, with a state.
    AppendGuid(file, CLSID_TestGainFilter);
    // A name of length 0 has no bytes after it, so the enabled flag follows at once.
    AppendU16(file, 0);
    file.push_back(0);
    AppendU32(file, 0);

    CTransformChain chain;
    ASSERT_TRUE(chain.LoadFromBytes(file));
    ASSERT_EQ(2u, chain.GetCount());
    EXPECT_EQ(Bytes({'x', 'y'}), StateOf(chain.GetAt(0)));
    EXPECT_EQ(CLSID_DXFilterAdapter, chain.GetAt(1)->m_clsid);
    EXPECT_EQ(0, chain.GetAt(1)->m_bEnabled);
    // The old entry named the filter directly; the loader has to pass that id on to the adapter it
    // puts in its place.
    CLSID filter{};
    chain.GetAt(1)->m_pTransform.As<IDXFilterAdapter>()->GetFilterClass(&filter);
    EXPECT_EQ(CLSID_TestGainFilter, filter);
    // Saved again in the current layout.
    Bytes again = Header(0x00010100, 2);
    // Saving drops the name and writes the filter as an adapter entry with the filter's id as
    // state, so an old file is converted by loading and saving it.
    AppendEntry(again, CLSID_Echo, 1, {'x', 'y'});
    const auto id = GuidToBytes(CLSID_TestGainFilter);
    AppendEntry(again, CLSID_DXFilterAdapter, 0, Bytes(id.begin(), id.end()));
    EXPECT_EQ(again, chain.Serialize());
}

TEST_F(ChainFile, RefusedFilesLeaveTheChainAsItWas)
{
    Bytes good = Header(0x00010100, 2);
    AppendEntry(good, CLSID_Echo, 1, {1, 2, 3, 4, 5});
    AppendEntry(good, CLSID_Chorus, 0, {});

    CTransformChain chain;
    chain.AddTail(StateEntry(CLSID_Echo, {42}));
    // Checks the count and the one state byte, so a refused load that cleared the chain or added
    // to it shows up.
    auto unchanged = [&] { return chain.GetCount() == 1 && StateOf(chain.GetAt(0)) == Bytes{42}; };

    // A newer version.
    Bytes newer = good;
    // The version starts at offset 27. Its lowest byte goes from 0 to 1, one above the current
    // version, while the entries stay valid, so the number alone must cause the refusal.
    newer[27] = 0x01;
    newer[28] = 0x01;
    newer[29] = 0x01; // 0x00010101
    EXPECT_FALSE(chain.LoadFromBytes(newer));
    EXPECT_TRUE(unchanged());

    // Cut at every offset: no prefix is a chain.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(chain.LoadFromBytes(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)))) << n;
        ASSERT_TRUE(unchanged()) << n;
    }
    // A state length past the end.
    Bytes longer = Header(0x00010100, 1);
    AppendGuid(longer, CLSID_Echo);
    longer.push_back(1);
    // Chosen to overflow: the state would start at offset 54, and 54 + 0xFFFFFFF0 wraps to 38 in
    // 32 bits, which looks as if it lay inside this 55-byte file. A check that adds before
    // comparing would let it through.
    AppendU32(longer, 0xFFFFFFF0u);
    longer.push_back(7);
    EXPECT_FALSE(chain.LoadFromBytes(longer));
    EXPECT_TRUE(unchanged());
    // Not a chain at all.
    EXPECT_FALSE(chain.LoadFromBytes(Bytes(100, 'x')));
    EXPECT_TRUE(unchanged());
    EXPECT_FALSE(chain.LoadFromFile("/nonexistent/chain.aec"));
    EXPECT_TRUE(unchanged());

    // Names that are no chain files: a FIFO (an open that waited for a
    // writer would never return), /dev/zero and a sparse 8 GB file (read
    // without end). Each gives one message naming the file and why.
    const std::string dir = std::filesystem::temp_directory_path() / ("chain_hostile_" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left, since mkfifo and the
    // symlink fail on a name that exists.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(0, ::mkfifo((dir + "/fifo.aec").c_str(), 0600));
    // Reached through a link with an ordinary file name, so the check has to look at what the link
    // points to.
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.aec");
    std::ofstream(dir + "/sparse.aec").close();
    // Extending the file this way normally takes up no disk space for the hole. The shift is done
    // in uintmax_t because 8 << 30 does not fit an int.
    std::filesystem::resize_file(dir + "/sparse.aec", std::uintmax_t{8} << 30);
    std::ofstream(dir + "/text.aec") << "no chain";
    const struct {
        const char* name;
        const char* why; // empty: read, but no chain
    } hostile[] = {{"fifo.aec", "not a regular file"},
                   {"zero.aec", "not a regular file"},
                   {"sparse.aec", "the file is too large"},
                   {"text.aec", ""}};
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        // Filled beforehand to show that the text is also reset when the file can be read:
        // text.aec fails only as a chain and must leave it empty.
        std::string unreadable = "stale";
        EXPECT_FALSE(chain.LoadFromFile(dir + "/" + h.name, nullptr, &unreadable));
        EXPECT_TRUE(unchanged());
        if (*h.why)
            EXPECT_EQ("The file could not be read (" + dir + "/" + h.name + "): " + h.why + ".", unreadable);
        else
            EXPECT_EQ("", unreadable);
    }
    std::filesystem::remove_all(dir);

    // The same bytes load when they are complete, so the refusals above came from the cuts and the
    // changed version. The chain also still accepts a load after all those failures.
    EXPECT_TRUE(chain.LoadFromBytes(good));
    EXPECT_EQ(2u, chain.GetCount());
}

TEST_F(ChainFile, EntriesFromOutsideOurListsAreDroppedAndNamed)
{
    // The path takes 27 characters and the zero fill behind it ends the string. That is the text
    // expected back as the name of the dropped entry.
    std::string outside(260, '\0');
    std::memcpy(outside.data(), "/tmp/not-a-listed-plugin.so", 27);
    constexpr CLSID kUnlistedFilter = MakeGuid("{0BADF17E-1111-4222-8333-444455556666}");
    const auto unlisted = GuidToBytes(kUnlistedFilter);

    // Five entries, of which only the last can be kept. An entry that cannot be used does not make
    // the load fail; it is left out and its name reported.
    Bytes file = Header(0x00010100, 5);
    AppendEntry(file, kUnregistered, 1, {1});
    AppendEntry(file, CLSID_VSTTransform, 1, Bytes(outside.begin(), outside.end()));
    AppendEntry(file, CLSID_DXFilterAdapter, 1, Bytes(unlisted.begin(), unlisted.end()));
    AppendEntry(file, CLSID_DXFilterAdapter, 1, {1, 2}); // too short to name a filter
    AppendEntry(file, CLSID_Echo, 1, {'o', 'k'});

    CTransformChain chain;
    std::vector<std::string> dropped;
    ASSERT_TRUE(chain.LoadFromBytes(file, &dropped));
    ASSERT_EQ(1u, chain.GetCount());
    EXPECT_EQ(Bytes({'o', 'k'}), StateOf(chain.GetAt(0)));
    // The names come in file order: the class id for an unregistered class, the path for a VST
    // plug-in, the filter's id and not the adapter's for a filter. For the entry with too short a
    // state only the count is checked.
    ASSERT_EQ(4u, dropped.size());
    EXPECT_EQ(GuidToString(kUnregistered), dropped[0]);
    EXPECT_EQ("/tmp/not-a-listed-plugin.so", dropped[1]);
    EXPECT_EQ(GuidToString(kUnlistedFilter), dropped[2]);
    for (const auto& entry : chain.EnabledEffects()) EXPECT_NE(nullptr, entry.Get());
}

// ---- Generic Data File ---------------------------------------------------------

struct Field {
    std::uint16_t tag;
    Bytes value;
};

// Widens each character by a zero byte, which is right for ASCII only, and adds a terminating zero
// unit: "Echo" gives 10 bytes.
Bytes Utf16(const std::string& s)
{
    Bytes b;
    for (char c : s) {
        b.push_back(std::uint8_t(c));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Builds the other file layout: the title, a format number, the document type and an entry count,
// 42 bytes in all. Each entry is a field count followed by fields of tag, length and value. The
// defaults are the values the loader accepts, so a case changes one of them to be refused.
Bytes Generic(const std::vector<std::vector<Field>>& entries, std::int32_t format = 1000,
              const GUID& type = kGenericChainDocType)
{
    Bytes b;
    // The 18 bytes are the 17 characters of the title and its terminating zero.
    Append(b, "Generic Data File", 18);
    Append(b, &format, 4);
    AppendGuid(b, type);
    const std::int32_t count = std::int32_t(entries.size());
    Append(b, &count, 4);
    for (const auto& fields : entries) {
        AppendU16(b, std::uint16_t(fields.size()));
        for (const auto& f : fields) {
            AppendU16(b, f.tag);
            AppendU32(b, std::uint32_t(f.value.size()));
            Append(b, f.value.data(), f.value.size());
        }
    }
    return b;
}

TEST_F(ChainFile, GenericDataFiles)
{
    const Bytes echo = Utf16(GuidToString(CLSID_Echo));
    // In these cases tag 1 gives the kind of entry, 3 for an effect class and 2 for a filter, tag
    // 4 the class id as text and tag 6 the state. An unknown kind is passed over without being
    // reported, while a class that cannot be used counts as dropped.
    const struct {
        const char* what;
        Bytes file;
        bool ok;
        std::vector<Bytes> states; // of the entries kept, all Echo
        std::size_t dropped;
    } cases[] = {
        {"effect class with state", Generic({{{1, {3}}, {4, echo}, {6, {5, 6}}}}), true, {{5, 6}}, 0},
        {"name and unknown tags skipped", Generic({{{2, Utf16("Echo")}, {99, {1, 2, 3}}, {1, {3}}, {4, echo}, {6, {7}}}}),
         true, {{7}}, 0},
        {"tag 6 twice: the last counts", Generic({{{1, {3}}, {4, echo}, {6, {1}}, {6, {2, 2}}}}), true, {{2, 2}}, 0},
        {"tag 1 longer than a byte", Generic({{{1, {3, 9, 9, 9}}, {5, {1, 1}}, {4, echo}}}), true, {{}}, 0},
        {"unknown kind passed over", Generic({{{1, {7}}, {4, echo}}, {{1, {3}}, {4, echo}, {6, {4}}}}), true, {{4}}, 0},
        {"unregistered class dropped", Generic({{{1, {3}}, {4, Utf16(GuidToString(kUnregistered))}}}), true, {}, 1},
        {"unlisted filter dropped", Generic({{{1, {2}}, {4, Utf16(GuidToString(kUnregistered))}}}), true, {}, 1},
        {"no entries", Generic({}), true, {}, 0},
        {"wrong format number", Generic({{{1, {3}}, {4, echo}}}, 999), false, {}, 0},
        {"wrong document type", Generic({{{1, {3}}, {4, echo}}}, 1000, CLSID_Echo), false, {}, 0},
    };
    for (const auto& c : cases) {
        CTransformChain chain;
        std::vector<std::string> dropped;
        ASSERT_EQ(c.ok, chain.LoadFromBytes(c.file, &dropped)) << c.what;
        // A refused file has no entries to compare, and cutting it shorter would prove nothing
        // more.
        if (!c.ok) continue;
        ASSERT_EQ(c.states.size(), chain.GetCount()) << c.what;
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_EQ(c.states[i], StateOf(chain.GetAt(i))) << c.what;
            // The fields built here carry no enabled flag, so every entry kept from such a file
            // must come in ticked.
            EXPECT_EQ(1, chain.GetAt(i)->m_bEnabled) << c.what;
        }
        EXPECT_EQ(c.dropped, dropped.size()) << c.what;
        // Truncated anywhere, the same file is refused.
        for (std::size_t n = 18; n < c.file.size(); n += 3)
            EXPECT_FALSE(chain.LoadFromBytes(Bytes(c.file.begin(), c.file.begin() + std::ptrdiff_t(n)))) << c.what << n;
    }
}

// ---- list edits ----------------------------------------------------------------

TEST_F(ChainFile, MovingAnEntryPutsItBeforeTheOneDroppedOn)
{
    // The entry lands before the one that stood at the target: {0, 2} takes A out and puts it
    // before C, giving BACD, and {3, 1} puts D before B. Dropping an entry on itself changes
    // nothing, and a target past the end puts it at the head, so {1, 9} gives BACD.
    const struct {
        unsigned from, to;
        const char* order;
    } cases[] = {
        {0, 2, "BACD"}, {3, 1, "ADBC"}, {1, 1, "ABCD"}, {2, 0, "CABD"}, {1, 9, "BACD"}, {0, 3, "BCAD"},
    };
    for (const auto& c : cases) {
        CTransformChain chain;
        // Each entry's state is its letter, so the order can be read back from the states after
        // the move.
        for (char n : std::string("ABCD")) chain.AddTail(StateEntry(CLSID_Echo, {std::uint8_t(n)}));
        // Both positions travel packed in one long; the two checks make sure that neither disturbs
        // the other.
        const long param = MakeItemMovedParam(c.from, c.to);
        EXPECT_EQ(c.from, ItemMovedFrom(param));
        EXPECT_EQ(c.to, ItemMovedTo(param));
        ASSERT_TRUE(chain.MoveEntry(ItemMovedFrom(param), ItemMovedTo(param)));
        std::string order;
        for (std::size_t i = 0; i < chain.GetCount(); ++i) order += char(StateOf(chain.GetAt(i))[0]);
        EXPECT_EQ(c.order, order) << c.from << "->" << c.to;
    }
    // An empty chain has no entry to move and must say so instead of touching the list.
    CTransformChain chain;
    EXPECT_FALSE(chain.MoveEntry(0, 0));
}

// ---- the plug-in tree --------------------------------------------------------------

TEST_F(ChainFile, PlugInMenusNumberFoldersBeforeValues)
{
    // Fresh tree under a key of its own.
    const std::string root = std::string(kProductKey) + "\\MenuFixture";
    const CLSID echo = MakeGuid("{11111111-2222-4333-8444-555555555555}");
    {
        CRegistry k;
        k.Open(HKEY_CURRENT_USER, root + "\\DirectX");
        k.WriteString("Echo", GuidToString(echo));
        k.WriteString("Chorus", GuidToString(CLSID_Chorus));
        CRegistry v;
        v.Open(HKEY_CURRENT_USER, root + "\\VST");
        v.WriteString("Delay", "/usr/lib/vst/Delay.so");
        CRegistry top;
        top.Open(HKEY_CURRENT_USER, root);
        // The same id is listed twice, here and as "Echo" in the DirectX folder, so the lookup
        // further down shows which of the two is found first.
        top.WriteString("Same Echo", GuidToString(echo));
    }
    CPlugInMenuNode menu;
    std::vector<std::string> commands;
    BuildPlugInMenu(root, menu, commands);
    ASSERT_EQ(2u, menu.folders.size());
    // The commands run through all levels of the tree in one list: two from DirectX, one from VST
    // and one from the key itself.
    ASSERT_EQ(4u, commands.size());
    // Every item's command names its own data, in command order.
    std::size_t seen = 0;
    for (const auto& folder : menu.folders)
        for (std::size_t i = 0; i < folder.items.size(); ++i) {
            // A command number is 5000 plus the position in the list, so the number alone is
            // enough to find the data of a chosen item.
            EXPECT_EQ(kFirstPlugInCommand + seen, folder.commands[i]);
            ++seen;
        }
    EXPECT_EQ(3u, seen); // the folders' items come first
    ASSERT_EQ(1u, menu.items.size());
    // The key's own value is numbered after the three items in the folders, 5000 to 5002.
    EXPECT_EQ(5003u, menu.commands[0]);
    EXPECT_EQ(GuidToString(echo), commands[3]);

    // The key's own values are searched before its folders.
    EXPECT_EQ("Same Echo", FindPlugInName(root, echo));
    // Not among the key's own values, so the search has to go down into the DirectX folder. An id
    // found nowhere gives an empty name.
    EXPECT_EQ("Chorus", FindPlugInName(root, CLSID_Chorus));
    EXPECT_EQ("", FindPlugInName(root, kUnregistered));

    EXPECT_EQ(0, PlugInCommandIndex(5000, commands.size()));
    EXPECT_EQ(3, PlugInCommandIndex(5003, commands.size()));
    EXPECT_EQ(-1, PlugInCommandIndex(5004, commands.size()));
    EXPECT_EQ(-1, PlugInCommandIndex(4999, commands.size()));
    // The numbers end at 5999: 6000 is refused even though a list of 5000 entries would have a
    // position 1000.
    EXPECT_EQ(-1, PlugInCommandIndex(6000, 5000));
}

TEST_F(ChainFile, PlugInMenusStopAtAThousandEntries)
{
    const std::string root = std::string(kProductKey) + "\\ManyPlugIns";
    CRegistry k;
    k.Open(HKEY_CURRENT_USER, root);
    // Five more than the limit. The data is a path to nothing, so the menu has to be built from
    // the list without opening any plug-in.
    for (int i = 0; i < 1005; ++i) k.WriteString("p" + std::to_string(i), "/x");
    CPlugInMenuNode menu;
    std::vector<std::string> commands;
    BuildPlugInMenu(root, menu, commands);
    EXPECT_EQ(1000u, commands.size());
    // The last of the thousand gets 5000 + 999, the highest number PlugInCommandIndex may still
    // accept.
    EXPECT_EQ(5999u, menu.commands.back());
}

} // namespace

// ---- applying a chain --------------------------------------------------------------

#include "effectsgraph/DXFilterTask.h"

namespace {

TEST_F(ChainFile, ApplyingRunsExactlyTheCheckedEffectsInOrder)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 2);
    const CSection section(100, 2600);
    // Runs one task over the section into a new storage and returns the samples, so the runs share
    // nothing but the document and the effect objects.
    auto run = [&](const std::vector<CComPtr<IAudioTransform>>& effects) {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task("Effect Chain", doc, storage, 0xFFFF, section);
        for (const auto& e : effects) task.AddTransform(e);
        EXPECT_TRUE(task.Start());
        // Waits at most 30 seconds; the check after it fails if the task is still busy by then.
        task.Graph().WaitForCompletion(30000);
        EXPECT_FALSE(task.IsRunning());
        CSection result;
        EXPECT_TRUE(task.GetResultRange(result));
        return ReadStorage(storage);
    };
    // A gain effect (x 0.5) and the filter adapter running the gain filter (x 0.5).
    CTransformChain chain;
    chain.AddTail(std::make_unique<CTransformInfo>(CLSID_AdjustVolume));
    chain.AddTail(std::make_unique<CTransformInfo>(CLSID_TestGainFilter));
    ASSERT_TRUE(chain.GetAt(0)->HasEffect());
    ASSERT_TRUE(chain.GetAt(1)->HasEffect());

    const std::vector<float> both = run(chain.EnabledEffects());
    // EnabledEffects is asked again after the flag changes, so the second run gets a list without
    // the first entry.
    chain.GetAt(0)->m_bEnabled = 0;
    const std::vector<float> checked = run(chain.EnabledEffects());
    // The filter run by hand is the yardstick: leaving an effect unticked must give the same
    // samples as never having had it in the chain.
    const std::vector<float> alone = run({CComPtr<IAudioTransform>(chain.GetAt(1)->m_pTransform)});
    // The section from 100 to 2600 holds 2500 frames of two channels, so 5000 samples.
    ASSERT_EQ(2u * 2500, checked.size());
    EXPECT_EQ(alone, checked);
    for (long long f = 0; f < 2500; ++f)
        for (int ch = 0; ch < 2; ++ch) {
            // Frame f of the result comes from frame 100 + f of the document. Exact comparison
            // works because 0.5 and 0.25 are powers of two, so scaling ordinary float values by
            // them loses nothing.
            ASSERT_EQ(TestSampleValue(100 + f, ch) * 0.5f, checked[2 * f + ch]) << f;
            ASSERT_EQ(TestSampleValue(100 + f, ch) * 0.25f, both[2 * f + ch]) << f;
        }
}

} // namespace

namespace {

TEST(VstDirectories, UserFoldersReplaceTheInstalledOnesNumberedByPosition)
{
    const std::string key = std::string(kProductKey) + "\\VST Directories";
    {
        // The user's folders an earlier run stored go.
        CRegistry product;
        if (product.Open(HKEY_CURRENT_USER, kProductKey) == ERROR_SUCCESS)
            product.DeleteKey("VST Directories");
        CRegistry machine;
        // The installed folders are under the machine key and the user's own under the current
        // user, with the same key path and the value names Folder1, Folder2 and so on.
        machine.Open(HKEY_LOCAL_MACHINE, key);
        machine.WriteString("Folder1", "/opt/vst");
        machine.WriteString("Folder2", "/usr/lib/vst");
    }
    // Without folders of the user's own, the installed ones are shown.
    EXPECT_EQ(std::vector<std::string>({"/opt/vst", "/usr/lib/vst"}), ReadVstDirectories());
    // The user's list replaces the installed one as a whole: neither /opt/vst nor /usr/lib/vst may
    // show up in the result.
    WriteVstDirectories({"/a", "/b", "/c"});
    EXPECT_EQ(std::vector<std::string>({"/a", "/b", "/c"}), ReadVstDirectories());
    // The second removed: exactly Folder1 and Folder2 remain.
    WriteVstDirectories({"/a", "/c"});
    CRegistry user;
    user.Open(HKEY_CURRENT_USER, key);
    std::vector<std::string> names, data;
    user.EnumValues(names, data);
    // Removing /b moves /c from Folder3 to Folder2. A Folder3 left behind would make /c appear
    // twice the next time the folders are read, so writing a shorter list must also delete the
    // surplus values.
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("/a", user.ReadString("Folder1", ""));
    EXPECT_EQ("/c", user.ReadString("Folder2", ""));
    EXPECT_FALSE(user.ValueExists("Folder3"));
}

} // namespace
