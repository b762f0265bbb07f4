// The quorrel program's command line and its registration, run as a child
// process on this test's own settings store.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "filtertest/DXFilterTest.h"
#include "filtertest/QuorrelModule.h"
#include "testsupport/registry_dump.h"
#include "testsupport/test_home.h"
#include "win32/registry.h"

// Checks how quorrel reads its command line and what it writes to and removes from the settings
// store. The command-line tests call the parser and the exit-code mapping directly; the
// registration tests mostly spawn the real program, wait for it to end, and then look at the store
// it changed. DumpClasses turns one registration scope into text, so comparing a dump from before
// with one from after shows any key left over or altered. RunQuorrel hands this process's
// environment to the child, which lets both work on the same store.
extern char** environ;

namespace {

TEST(QuorrelCommandLine, SwitchesAfterDashOrSlashInAnyCase)
{
    // A switch must match as a whole name: "-Reg" is too short and "-RegServerX" too long, so both
    // fall back to running the server. A "-" or "/" inside an argument also starts a switch, which
    // is why "-Embedding/RegServer" registers.
    const struct {
        std::vector<const char*> args;
        QuorrelAction expected;
    } cases[] = {
        {{}, QuorrelAction::RunServer},
        {{"-Embedding"}, QuorrelAction::RunServer},
        {{"RegServer"}, QuorrelAction::RunServer}, // no "-" or "/": not a switch
        {{"-RegServer"}, QuorrelAction::RegServer},
        {{"/regserver"}, QuorrelAction::RegServer},
        {{"/unregserver"}, QuorrelAction::UnregServer},
        {{"-UNREGSERVER"}, QuorrelAction::UnregServer},
        {{"-RegServerPerUser"}, QuorrelAction::RegServerPerUser},
        {{"/unregserverperuser"}, QuorrelAction::UnregServerPerUser},
        {{"-RegServerX"}, QuorrelAction::RunServer},
        {{"-Reg"}, QuorrelAction::RunServer},
        {{"-Embedding", "/UnregServer"}, QuorrelAction::UnregServer},
        {{"-Embedding/RegServer"}, QuorrelAction::RegServer},
        {{"/UnregServer", "-RegServer"}, QuorrelAction::UnregServer}, // the first one decides
    };
    for (const auto& c : cases) {
        // The program name takes slot 0 as in a real argv, so the row without arguments is parsed
        // with a count of 1.
        std::vector<const char*> argv{"quorrel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(c.expected, ParseQuorrelCommandLine(static_cast<int>(argv.size()), argv.data())) << shown;
    }
}

TEST(QuorrelCommandLine, ExitCodeNeverReadsAFailureAsSuccess)
{
    // A process exit status keeps just the low 8 bits. E_FAIL (0x80004005) can therefore end as
    // 0x05, but 0x80040100 has a low byte of 0 and would look like success, so it must become 1.
    // S_FALSE keeps its own value 1, not 0.
    EXPECT_EQ(0, QuorrelExitCode(S_OK));
    EXPECT_EQ(1, QuorrelExitCode(S_FALSE));
    EXPECT_EQ(0x05, QuorrelExitCode(E_FAIL));
    EXPECT_EQ(0x01, QuorrelExitCode(MakeHResult(0x80040100u)));
}

// The class registrations of the scope, as text.
std::map<std::string, std::string> DumpClasses(ComRegScope scope)
{
    // The user scope sits below Software\Classes, while the machine scope is the root of
    // HKEY_CLASSES_ROOT; the prefix column in the registration test mirrors this.
    return scope == ComRegScope::User ? svtest::DumpRegistry(HKEY_CURRENT_USER, "Software\\Classes")
                                      : svtest::DumpRegistry(HKEY_CLASSES_ROOT);
}

// Runs quorrel with one argument; its exit status.
int RunQuorrel(const char* arg)
{
    const char* argv[] = {SV_QUORREL_PATH, arg, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, SV_QUORREL_PATH, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status. It gives -1, which cannot be mistaken for a
    // real status of 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(QuorrelRegistration, TheServerProgramLeavesNoStoreJournalBehind)
{
    // A settings folder of its own, used by nobody else, so that the
    // program's connections are the only ones.
    const std::string home = SvTestHome() + "/quorrel-own-store";
    std::filesystem::create_directories(home);
    const std::string env0 = "SONAVELLE_HOME=" + home;
    std::vector<char*> env;
    // The inherited entry (15 characters up to and including "=") is dropped before the new one is
    // added, since with two entries of one name the child might read the old folder.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SONAVELLE_HOME=", 15) != 0)
            env.push_back(*e);
    // The vector holds bare pointers, so env0 must stay alive and unchanged until the last spawn.
    env.push_back(const_cast<char*>(env0.c_str()));
    env.push_back(nullptr);
    // Registering comes first, so the second run opens a store that already exists.
    for (const char* arg : {"-RegServerPerUser", "-UnregServerPerUser"}) {
        const char* argv[] = {SV_QUORREL_PATH, arg, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, SV_QUORREL_PATH, nullptr, nullptr, const_cast<char* const*>(argv), env.data()));
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arg;
        bool stored = false;
        // SQLite keeps -wal and -shm files beside a database in write-ahead mode and removes them
        // when the last connection closes properly. Seeing hkcu.db is required too, because an
        // empty folder would otherwise pass.
        for (const auto& entry : std::filesystem::directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            stored = stored || name == "hkcu.db";
            EXPECT_FALSE(name.ends_with("-wal") || name.ends_with("-shm")) << name << " left after " << arg;
        }
        EXPECT_TRUE(stored) << "the store was written in " << home;
    }
}

TEST(QuorrelRegistration, RegisterThenUnregisterLeavesOnlyTheAppIdRoot)
{
    const struct {
        const char* reg;
        const char* unreg;
        ComRegScope scope;
        HKEY root;
        std::string prefix;
    } cases[] = {
        {"-RegServer", "/unregserver", ComRegScope::Machine, HKEY_CLASSES_ROOT, ""},
        {"/regserverperuser", "-UnregServerPerUser", ComRegScope::User, HKEY_CURRENT_USER, "Software\\Classes\\"},
    };
    const std::string clsid = GuidToString(CLSID_DXFilterTest);
    const std::string lib = GuidToString(LIBID_Quorrel);
    for (const auto& c : cases) {
        // Taken before registering, so whatever the store already held is not counted against
        // quorrel.
        const auto before = DumpClasses(c.scope);
        ASSERT_EQ(0, RunQuorrel(c.reg)) << c.reg;

        const std::string p = c.prefix;
        EXPECT_EQ("Quorrel", svtest::RegistryText(c.root, p + "AppID\\" + lib));
        EXPECT_EQ(lib, svtest::RegistryText(c.root, p + "AppID\\Quorrel.EXE", "AppID"));
        EXPECT_EQ("CDXFilterTest Object", svtest::RegistryText(c.root, p + "Quorrel.DXFilterTest.5"));
        EXPECT_EQ(clsid, svtest::RegistryText(c.root, p + "Quorrel.DXFilterTest.5\\CLSID"));
        EXPECT_EQ("CDXFilterTest Object", svtest::RegistryText(c.root, p + "Quorrel.DXFilterTest"));
        EXPECT_EQ(clsid, svtest::RegistryText(c.root, p + "Quorrel.DXFilterTest\\CLSID"));
        EXPECT_EQ("Quorrel.DXFilterTest.5", svtest::RegistryText(c.root, p + "Quorrel.DXFilterTest\\CurVer"));
        const std::string key = p + "CLSID\\" + clsid;
        EXPECT_EQ("CDXFilterTest Object", svtest::RegistryText(c.root, key));
        EXPECT_EQ(lib, svtest::RegistryText(c.root, key, "AppID"));
        EXPECT_EQ("Quorrel.DXFilterTest.5", svtest::RegistryText(c.root, key + "\\ProgID"));
        EXPECT_EQ("Quorrel.DXFilterTest", svtest::RegistryText(c.root, key + "\\VersionIndependentProgID"));
        EXPECT_TRUE(svtest::RegistryKeyExists(c.root, key + "\\Programmable"));
        // The quotation marks keep a program path with spaces in one piece when the command line
        // is split.
        EXPECT_EQ(std::string("\"") + SV_QUORREL_PATH + "\"", svtest::RegistryText(c.root, key + "\\LocalServer32"));
        EXPECT_EQ("apartment", svtest::RegistryText(c.root, key + "\\LocalServer32", "ThreadingModel"));
        EXPECT_EQ("<missing>", svtest::RegistryText(c.root, key + "\\InprocServer32"));
        EXPECT_EQ(lib, svtest::RegistryText(c.root, key + "\\TypeLib"));
        EXPECT_EQ("Quorrel", svtest::RegistryText(c.root, p + "TypeLib\\" + lib + "\\1.0"));
        CLSID found{};
        // This lookup runs in the test process, so it also shows that the child's registration is
        // visible here, in the user scope as well.
        EXPECT_EQ(S_OK, CLSIDFromProgID("Quorrel.DXFilterTest", &found));
        EXPECT_EQ(CLSID_DXFilterTest, found);

        ASSERT_EQ(0, RunQuorrel(c.unreg)) << c.unreg;
        auto after = DumpClasses(c.scope);
        // The containers every server shares stay, empty or not.
        svtest::ForgetNewContainers(before, after, {p + "AppID", p + "CLSID", p + "TypeLib", "Software\\Classes"});
        EXPECT_EQ(before, after) << c.reg;
    }
}

TEST(QuorrelRegistration, UnregisteringWhatIsNotRegisteredSucceeds)
{
    // Removal must tolerate absent keys, so a repeated or half-finished uninstall still exits with
    // 0.
    EXPECT_EQ(0, RunQuorrel("-UnregServer"));
    EXPECT_EQ(0, RunQuorrel("-UnregServerPerUser"));
}

TEST(QuorrelRegistration, ARelativeServerPathIsRefusedAndWritesNothing)
{
    const auto before = DumpClasses(ComRegScope::Machine);
    // The module is built in this process because the server path is its constructor argument; the
    // equal dumps show that the refusal leaves no partial registration.
    CQuorrelModule module("bin/quorrel");
    EXPECT_TRUE(FAILED(module.RegisterServer(ComRegScope::Machine)));
    EXPECT_EQ(before, DumpClasses(ComRegScope::Machine));
}

} // namespace
