// The whole road of an in-process server: registration by the tool, creation
// by CLSID and ProgID, unload check, unregistration; and the ways a broken
// registration fails.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "com/server.h"
#include "test_server_iface.h"
#include "testsupport/registry_dump.h"
#include "win32/registry.h"

// Runs the registration tool as a child process, then checks from this process what it wrote to
// the registry and whether objects can be created from it. The registry is the state the two
// processes share. The first and last tests both register CLSID_TestCalc and remove it before they
// end, since the first expects the class to be absent when it starts. Between those steps the
// library is loaded, asked whether it can be unloaded, and loaded again.
extern char** environ;

namespace {

// Runs the registration tool with args; its exit code, or -1.
int RunRegSvr(std::vector<std::string> args)
{
    // By convention the first argument is the program's own path. It goes in before the pointers
    // below are taken, because inserting can move the strings.
    args.insert(args.begin(), SV_REGSVR_PATH);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, SV_REGSVR_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A tool killed by a signal has no exit code; it gives -1, which stays apart from the codes 0,
    // 1 and 2 the tests expect.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Registers normally with a placeholder path, then overwrites the default value of InprocServer32
// with the path under test. It returns void because the ASSERT macros leave the function with a
// plain return.
void RegisterInproc(const CLSID& clsid, const std::string& path)
{
    ASSERT_EQ(ComRegisterServerClass(clsid, "broken", "/placeholder", "Both"), S_OK);
    // Write the path directly: the helper refuses relative ones.
    HKEY key = nullptr;
    std::string sub = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, sub.c_str(), &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetStringUtf8(key, nullptr, path), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

TEST(InprocServer, RegisterCreateUnloadAndUnregister)
{
    const std::string clsidKey = "CLSID\\" + GuidToString(CLSID_TestCalc);
    CComPtr<ITestCalc> calc;
    // Shows that the later success comes from the registration and not from an entry that was
    // already there.
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, calc), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(calc);

    ASSERT_EQ(RunRegSvr({SV_TEST_SERVER_PATH}), 0);
    char real[PATH_MAX];
    // The tool stores the resolved path, so the expected text has to be resolved too before the
    // two are compared.
    ASSERT_NE(realpath(SV_TEST_SERVER_PATH, real), nullptr);
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", nullptr), real);
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsidKey, nullptr), "CTestCalc Object");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "AppID\\libsv_test_comserver.so", "AppID"), GuidToString(APPID_TestServer));

    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, calc), S_OK);
    LONG sum = 0;
    ASSERT_EQ(calc->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);

    CLSID byProgId{};
    ASSERT_EQ(CLSIDFromProgID(kTestCalcIndependentProgId, &byProgId), S_OK);
    EXPECT_EQ(byProgId, CLSID_TestCalc);

    // The library answers for itself: busy while an object lives, free after.
    void* self = dlopen(real, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so a non-null result
    // proves that creation loaded it.
    ASSERT_NE(self, nullptr) << "the server should be loaded by creation";
    auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(self, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    calc = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
    // The handle from dlopen holds a reference of its own, which has to go before
    // CoFreeUnusedLibraries can really unload the library. canUnload points into that library and
    // must not be called after this.
    dlclose(self);
    CoFreeUnusedLibraries();

    // A second creation loads it again.
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, calc), S_OK);
    calc = nullptr;

    ASSERT_EQ(RunRegSvr({"-u", SV_TEST_SERVER_PATH}), 0);
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, kTestCalcProgId));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID\\libsv_test_comserver.so"));
    // Unregistering removes the server's own entry but leaves the parent key, which other servers
    // share.
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID"));
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, calc), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(kTestCalcIndependentProgId, &byProgId), CO_E_CLASSSTRING);
}

TEST(InprocServer, BrokenRegistrationsFailCleanly)
{
    // Every row has its own CLSID, so one broken registration cannot influence the next. The rows
    // fail at successive stages: finding the file, finding its entry point, and finding the class
    // in a working server.
    struct Case {
        const char* what;
        CLSID clsid;
        std::string path;
        HRESULT expected;
    };
    const Case cases[] = {
        {"missing file", MakeGuid("{0B0B0001-0000-0000-0000-000000000001}"), "/nonexistent/libnothing.so",
         CO_E_DLLNOTFOUND},
        {"relative path", MakeGuid("{0B0B0001-0000-0000-0000-000000000002}"), "libsv_test_comserver.so",
         CO_E_DLLNOTFOUND},
        {"not a server", MakeGuid("{0B0B0001-0000-0000-0000-000000000003}"), SV_TEST_NOENTRY_PATH, CO_E_ERRORINDLL},
        {"server without the class", MakeGuid("{0B0B0001-0000-0000-0000-000000000004}"), SV_TEST_SERVER_PATH,
         CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures, including those raised inside RegisterInproc.
        SCOPED_TRACE(c.what);
        RegisterInproc(c.clsid, c.path);
        CComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(c.clsid, object), c.expected);
        EXPECT_FALSE(object);
    }
}

TEST(InprocServer, RegistrationToolReportsFailures)
{
    EXPECT_EQ(RunRegSvr({"/nonexistent/libnothing.so"}), 1);
    EXPECT_EQ(RunRegSvr({SV_TEST_NOENTRY_PATH}), 1);
    // Called without arguments the tool exits with 2, apart from the 1 it gives for a library it
    // cannot register.
    EXPECT_EQ(RunRegSvr({}), 2);
}

namespace {

// Shares its interface with the server's class but multiplies, so the result tells which class was
// created: 6 and 7 give 42 here, where a sum would give 13.
class CHostThing final : public CComObject<CHostThing, ITestCalc> {
public:
    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        *sum = a * b; // tells the program's class from the server's
        return S_OK;
    }
    HRESULT CreateByClsid(REFCLSID, IUnknown**) override { return E_NOTIMPL; }
};

constexpr CLSID CLSID_HostThing = MakeGuid("{5D3C1A49-8E2B-4C7F-9A61-2B7E4F0C9D11}");

} // namespace

TEST(InprocServer, ServerSeesClassesOfTheProgramAndItsLibraries)
{
    char real[PATH_MAX];
    ASSERT_NE(realpath(SV_TEST_SERVER_PATH, real), nullptr);
    ASSERT_EQ(ComRegisterServerClass(CLSID_TestCalc, "calc", real, "Apartment"), S_OK);
    CComPtr<IClassFactory> factory = CComClassFactory<CHostThing>::Create();
    // This CLSID is registered with the running process and not written to the registry, so the
    // server can create it only by reaching the same runtime state as the program.
    ASSERT_EQ(CoRegisterClassFactory(CLSID_HostThing, factory), S_OK);

    CComPtr<ITestCalc> calc;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, calc), S_OK);
    // A class registered in-process by the program, created from the server.
    CComPtr<IUnknown> object;
    ASSERT_EQ(calc->CreateByClsid(CLSID_HostThing, &object), S_OK);
    CComPtr<ITestCalc> host = object.As<ITestCalc>();
    ASSERT_TRUE(host);
    LONG product = 0;
    EXPECT_EQ(host->Add(6, 7, &product), S_OK);
    EXPECT_EQ(product, 42);
    // A class from the store, created from the server, and an unknown one.
    object = nullptr;
    EXPECT_EQ(calc->CreateByClsid(CLSID_TestCalc, &object), S_OK);
    EXPECT_TRUE(object);
    object = nullptr;
    // The GUID differs from CLSID_HostThing in one digit and is registered nowhere, so the server
    // has to pass the runtime's error back unchanged.
    EXPECT_EQ(calc->CreateByClsid(MakeGuid("{5D3C1A4F-8E2B-4C7F-9A61-2B7E4F0C9D11}"), &object), REGDB_E_CLASSNOTREG);

    // The objects are released before their classes are revoked and unregistered, so nothing
    // created here outlives its registration.
    object = nullptr;
    host = nullptr;
    calc = nullptr;
    EXPECT_EQ(CoRevokeClassFactory(CLSID_HostThing), S_OK);
    EXPECT_EQ(ComUnregisterServerClass(CLSID_TestCalc), S_OK);
}
