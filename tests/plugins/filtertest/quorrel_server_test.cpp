// The quorrel program serving CDXFilterTest to this process: created by
// ProgID through the local-server path, its answers through the proxy, a
// filter that kills or hangs quorrel, and quorrel's lifetime.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "com/local_server.h"
#include "com/server.h"
#include "common/BrannocInterfaces.h"
#include "filtertest/DXFilterTest.h"
#include "filtertest/QuorrelModule.h"
#include "win32/registry.h"
#include "probe_filter.h"

// Uses quorrel as a local COM server in a process of its own and checks its answers, identity and
// lifetime from the client's side. The fixture puts the filter libraries and quorrel in the store
// once for the suite; tests then create objects by ProgID, call them through the proxy with Check,
// and follow the server by its process id with WaitForExit. The store and the call timeouts are
// shared by the tests, so one that changes them must put them back before the next.
extern char** environ;

namespace {

// Runs a program to its end; its exit status, -1 when it could not run.
int RunProgram(std::vector<const char*> argv)
{
    // posix_spawn needs a null-terminated list, and it takes argv[0] as a path without searching
    // PATH.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Waits for a process (not necessarily our child) to end; true when it did
// within limitMs.
bool WaitForExit(pid_t pid, int limitMs)
{
    // waitpid works just for our own children, so a pidfd is used instead: it becomes readable
    // when its process ends, whoever started it.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH; // gone already
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, limitMs);
    ::close(fd);
    // poll returns 0 when the time runs out, which gives false; a limit of 0 makes this an
    // immediate check.
    return ready == 1;
}

bool IsRunning(pid_t pid)
{
    return pid > 0 && !WaitForExit(pid, 0);
}

constexpr DWORD kActivationMs = 30000;
constexpr DWORD kCallMs = 30000;
// The hanging call uses up this whole wait, so it is far shorter than kCallMs.
constexpr DWORD kHangCallMs = 1500; // the hang test's wait; the filter never returns
// Must stay above CQuorrelModule::kLingerMs, since a released server lives on for that long before
// it ends.
constexpr int kExitLimitMs = 15000;

class QuorrelServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Quorrel loads the graph server's filters from the store.
        for (const CLSID& c : kBrannoc)
            ASSERT_EQ(S_OK, ComRegisterServerClass(c, "graph filter", SV_BRANNOC_PATH, "Both"));
        for (const CLSID& c : kProbes)
            ASSERT_EQ(S_OK, ComRegisterServerClass(c, "probe filter", SV_PROBE_SERVER_PATH, "Both"));
        // Quorrel registers itself by running to its end here; later creations find it through the
        // store and start it anew.
        ASSERT_EQ(0, RunProgram({SV_QUORREL_PATH, "-RegServer"}));
        ASSERT_TRUE(SUCCEEDED(DXFilterTestRegisterMarshaler()));
        CoSetLocalServerTimeouts(kActivationMs, kCallMs);
    }
    static void TearDownTestSuite()
    {
        // Results are ignored so that the remaining entries are still removed when an earlier step
        // fails or the setup stopped halfway.
        RunProgram({SV_QUORREL_PATH, "-UnregServer"});
        for (const CLSID& c : kProbes) ComUnregisterServerClass(c);
        for (const CLSID& c : kBrannoc) ComUnregisterServerClass(c);
    }

    // A new CDXFilterTest in a quorrel process, by version-independent ProgID.
    static CComPtr<IDXFilterTest> Create()
    {
        CLSID clsid{};
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and callers must test the pointer for null.
        EXPECT_EQ(S_OK, CLSIDFromProgID("Quorrel.DXFilterTest", &clsid));
        CComPtr<IDXFilterTest> test;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDXFilterTest, test.AsVoidOut()));
        return test;
    }

    static HRESULT Check(IDXFilterTest* test, const std::string& text)
    {
        // The string stays the caller's during the call and is freed here whatever the result.
        BSTR b = SysAllocString(text);
        const HRESULT hr = test->CheckFilter(b);
        SysFreeString(b);
        return hr;
    }

    static constexpr CLSID kBrannoc[] = {CLSID_FilterTestSource, CLSID_FilterTestRender, CLSID_TransformWrapper};
    static constexpr CLSID kProbes[] = {CLSID_ProbePcm16,     CLSID_ProbeFloat,    CLSID_ProbeNothing,
                                        CLSID_ProbeRefusing,  CLSID_ProbeInputOnly, CLSID_ProbeCrashing,
                                        CLSID_ProbeHanging};
};

TEST_F(QuorrelServer, AnswersThroughTheProxyAsInProcessAndEndsASecondAfterTheLastRelease)
{
    CComPtr<IDXFilterTest> test = Create();
    ASSERT_TRUE(test);
    // Asked while the proxy is connected; the number is kept because the process is watched after
    // the proxy is gone.
    const pid_t server = ComProxyServerProcessId(test);
    ASSERT_GT(server, 0);
    EXPECT_NE(::getpid(), server);

    const struct {
        const char* name;
        std::string clsid;
        HRESULT expected;
    } cases[] = {
        {"text without braces", "E48584B0-01E2-47DB-AACE-881F7F5A3DED", CO_E_CLASSSTRING},
        {"wrapper filter", GuidToString(CLSID_TransformWrapper), S_OK},
        {"render filter: no output pin", GuidToString(CLSID_KestruneRenderFilter), E_FAIL},
        {"refuses though its pins would connect", GuidToString(CLSID_ProbeRefusing), S_FALSE},
        {"float only, subtype checked", GuidToString(CLSID_ProbeFloat), S_OK},
        {"accepts nothing", GuidToString(CLSID_ProbeNothing), E_FAIL},
        {"not registered", "{00000000-1111-2222-3333-444444444444}", REGDB_E_CLASSNOTREG},
        // Quorrel's own class is served from its own table, without a call to itself.
        {"not a filter", GuidToString(CLSID_DXFilterTest), E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Check(test, c.clsid)) << c.name;
        // Repeating the call shows that a check, failed or not, leaves nothing in the server that
        // changes the next answer.
        EXPECT_EQ(c.expected, Check(test, c.clsid)) << c.name << ", second call";
    }

    // A second object comes from the same server; the server stays while
    // either is held.
    CComPtr<IDXFilterTest> second = Create();
    ASSERT_TRUE(second);
    EXPECT_EQ(server, ComProxyServerProcessId(second));
    // Dropping the first object must not end the server, as the call on the second one proves.
    test = nullptr;
    EXPECT_EQ(S_OK, Check(second, GuidToString(CLSID_ProbePcm16)));

    // The clock is read before the release. The linger time starts later than this, so the
    // measured span cannot come out shorter than the real one.
    const auto released = std::chrono::steady_clock::now();
    second = nullptr;
    ASSERT_TRUE(WaitForExit(server, kExitLimitMs));
    const auto lived = std::chrono::steady_clock::now() - released;
    EXPECT_GE(lived, std::chrono::milliseconds(CQuorrelModule::kLingerMs));
}

TEST_F(QuorrelServer, LateBoundCallersNeedOnlyIDispatch)
{
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID("Quorrel.DXFilterTest.5", &clsid));
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, dispatch.AsVoidOut()));
    // The odd capitals check that names are looked up without regard to case.
    const WCHAR* names[] = {u"checkFILTER"};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
    EXPECT_EQ(DISPID_CheckFilter, id);
    const WCHAR* unknown[] = {u"Nothing"};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id));

    CComVariant arg(GuidToString(CLSID_TransformWrapper));
    DISPPARAMS params;
    params.rgvarg = &arg;
    params.cArgs = 1;
    CComVariant result;
    EXPECT_EQ(S_OK, dispatch->Invoke(DISPID_CheckFilter, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                     nullptr));
    // A number must be refused, not turned into the string "5" and checked as a class id.
    CComVariant wrongType(LONG{5});
    params.rgvarg = &wrongType;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, dispatch->Invoke(DISPID_CheckFilter, GUID_NULL, 0, DISPATCH_METHOD, &params,
                                                    nullptr, nullptr, nullptr));
    // The same object answers the dual interface as well.
    CComPtr<IDXFilterTest> dual;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IDXFilterTest, dual.AsVoidOut()));
    EXPECT_EQ(E_FAIL, Check(dual, GuidToString(CLSID_ProbeNothing)));
    // COM identity: asking any interface of one object for IUnknown must give the same pointer,
    // and this has to hold for proxies too.
    CComPtr<IUnknown> a, b;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IUnknown, a.AsVoidOut()));
    ASSERT_EQ(S_OK, dual->QueryInterface(IID_IUnknown, b.AsVoidOut()));
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(QuorrelServer, AFilterThatKillsOrHangsQuorrelCostsTheCallerOnlyAnError)
{
    // The two losses are told apart: a server that dies breaks the connection, while one that
    // hangs is noticed when callMs has passed.
    const struct {
        const char* name;
        CLSID filter;
        DWORD callMs;
        HRESULT expected;
    } cases[] = {
        {"dies in its constructor", CLSID_ProbeCrashing, kCallMs, RPC_E_DISCONNECTED},
        {"hangs in Connect", CLSID_ProbeHanging, kHangCallMs, RPC_E_TIMEOUT},
    };
    for (const auto& c : cases) {
        CComPtr<IDXFilterTest> test = Create();
        ASSERT_TRUE(test) << c.name;
        const pid_t server = ComProxyServerProcessId(test);
        // Shortened after Create and restored right after the call, so that starting a server and
        // the later checks keep their full time.
        CoSetLocalServerTimeouts(kActivationMs, c.callMs);
        EXPECT_EQ(c.expected, Check(test, GuidToString(c.filter))) << c.name;
        CoSetLocalServerTimeouts(kActivationMs, kCallMs);
        // For the hanging filter this means that the stuck quorrel must go away too, although its
        // call never returns.
        EXPECT_TRUE(WaitForExit(server, kExitLimitMs)) << c.name;
        // The proxy of the lost server answers at once, and letting it go is safe.
        EXPECT_EQ(RPC_E_DISCONNECTED, Check(test, GuidToString(CLSID_TransformWrapper))) << c.name;
        test = nullptr;

        // The next creation starts a fresh quorrel.
        CComPtr<IDXFilterTest> fresh = Create();
        ASSERT_TRUE(fresh) << c.name;
        const pid_t next = ComProxyServerProcessId(fresh);
        EXPECT_NE(server, next) << c.name;
        EXPECT_TRUE(IsRunning(next)) << c.name;
        EXPECT_EQ(S_OK, Check(fresh, GuidToString(CLSID_TransformWrapper))) << c.name;
        fresh = nullptr;
        // Waiting for the end keeps the next row from being served by this lingering process.
        EXPECT_TRUE(WaitForExit(next, kExitLimitMs)) << c.name;
    }
}

TEST_F(QuorrelServer, OnlyARegisteredAbsoluteProgramIsStarted)
{
    const CLSID clsid = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4EF0}");
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\LocalServer32";
    // A command line that is relative, bare or badly quoted counts as no registration. An absolute
    // one that is well formed is tried, and fails with CO_E_SERVER_EXEC_FAILURE when the program
    // is absent or, like /bin/true, ends without offering the class.
    const struct {
        const char* name;
        std::string value; // null: no key
        HRESULT expected;
    } cases[] = {
        {"relative path", "\"quorrel\" -x", REGDB_E_CLASSNOTREG},
        {"bare name", "quorrel", REGDB_E_CLASSNOTREG},
        {"unclosed quotation", "\"/bin/true", REGDB_E_CLASSNOTREG},
        {"missing program", "\"/nonexistent/quorrel\"", CO_E_SERVER_EXEC_FAILURE},
        {"a program that never registers", "\"/bin/true\"", CO_E_SERVER_EXEC_FAILURE},
    };
    for (const auto& c : cases) {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), &h));
        // A null value name means the key's default value, which each row overwrites in the same
        // key.
        ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(h, nullptr, c.value));
        RegCloseKey(h);
        CComPtr<IUnknown> object;
        EXPECT_EQ(c.expected, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.AsVoidOut()))
            << c.name;
        EXPECT_FALSE(object) << c.name;
    }
    // Removing the key both cleans the store and sets up the last check, that the class is unknown
    // again.
    ComUnregisterServerClass(clsid);
    CComPtr<IUnknown> object;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                                    object.AsVoidOut()));
}

} // namespace
