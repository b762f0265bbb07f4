// What the registration helpers write and remove.
#include <gtest/gtest.h>

#include <string>

#include "com/server.h"
#include "test_server_iface.h"
#include "testsupport/registry_dump.h"
#include "win32/registry.h"

namespace {

constexpr CLSID kClass = MakeGuid("{C0DE0001-1111-4222-8333-944455556666}");
constexpr GUID kLib = MakeGuid("{C0DE0002-1111-4222-8333-944455556666}");
constexpr GUID kApp = MakeGuid("{C0DE0003-1111-4222-8333-944455556666}");

// Registering and unregistering both take this description, so removal looks for the same ProgIDs
// and class id that were written.
ComClassInfo Info()
{
    ComClassInfo info;
    info.clsid = kClass;
    info.friendlyName = "CThing Object";
    info.progId = "Thing.Server.5";
    info.versionIndependentProgId = "Thing.Server";
    info.typeLib = kLib;
    info.appId = kApp;
    info.threadingModel = "apartment";
    return info;
}

} // namespace

// Registers an application id, a class and a type library, compares what is in the registry, then
// removes all three and checks that their keys are gone.
TEST(Registration, LocalServerClassWithAppIdAndTypeLib)
{
    const std::string clsid = "CLSID\\" + GuidToString(kClass);
    ASSERT_EQ(ComRegisterAppId(kApp, "Thing", "Thing.EXE"), S_OK);
    // With true as the last argument the path is expected under LocalServer32, wrapped in quotes.
    ASSERT_EQ(ComRegisterClass(Info(), "/opt/sv/bin/thing", true), S_OK);
    ASSERT_EQ(ComRegisterTypeLib(kLib, "1.0", "Thing", "/opt/sv/bin/thing"), S_OK);

    struct Expect {
        const char* path;
        const char* name;
        std::string text;
    };
    // A null name stands for the key's default value. A path that is empty or begins with a
    // backslash is relative to the class's own CLSID key; the others start at HKEY_CLASSES_ROOT.
    const Expect table[] = {
        {"Thing.Server.5", nullptr, "CThing Object"},
        {"Thing.Server.5\\CLSID", nullptr, GuidToString(kClass)},
        {"Thing.Server", nullptr, "CThing Object"},
        {"Thing.Server\\CLSID", nullptr, GuidToString(kClass)},
        {"Thing.Server\\CurVer", nullptr, "Thing.Server.5"},
        {"", nullptr, "CThing Object"},
        {"", "AppID", GuidToString(kApp)},
        {"\\ProgID", nullptr, "Thing.Server.5"},
        {"\\VersionIndependentProgID", nullptr, "Thing.Server"},
        {"\\LocalServer32", nullptr, "\"/opt/sv/bin/thing\""},
        {"\\LocalServer32", "ThreadingModel", "apartment"},
        {"\\TypeLib", nullptr, GuidToString(kLib)},
        {"AppID\\Thing.EXE", "AppID", GuidToString(kApp)},
    };
    for (const Expect& e : table) {
        std::string path = e.path;
        // "\\ProgID" becomes the ProgID key below CLSID\{C0DE0001-...}, while "Thing.Server" is
        // used as it stands. The empty test comes first because path[0] is then not a backslash.
        if (path.empty() || path[0] == '\\')
            path = clsid + path;
        EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, path, e.name), e.text) << path;
    }
    // These two keys are checked for existence alone, not for a value.
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, clsid + "\\Programmable"));
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + GuidToString(kLib) + "\\1.0\\0\\lin64"));

    ASSERT_EQ(ComUnregisterClass(Info()), S_OK);
    ASSERT_EQ(ComUnregisterTypeLib(kLib, "1.0"), S_OK);
    ASSERT_EQ(ComUnregisterAppId(kApp, "Thing.EXE"), S_OK);
    for (std::string gone : {clsid, std::string("Thing.Server.5"), std::string("Thing.Server"),
                             "TypeLib\\" + GuidToString(kLib), "AppID\\" + GuidToString(kApp),
                             std::string("AppID\\Thing.EXE")})
        EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
    // The shared parent key has to outlive the entries removed from it, since other applications
    // keep theirs there.
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID"));
    // Unregistering again is not an error.
    EXPECT_EQ(ComUnregisterClass(Info()), S_OK);
}

// Removing a ProgID takes the class id too and compares it with the one stored. A mismatch still
// returns S_OK but leaves the key, so one class's removal cannot take away a name that now belongs
// to another.
TEST(Registration, ProgIdTakenByAnotherClassIsLeftAlone)
{
    constexpr CLSID other = MakeGuid("{C0DE0009-1111-4222-8333-944455556666}");
    ASSERT_EQ(ComRegisterProgId("Shared.Name", "Other", other), S_OK);
    EXPECT_EQ(ComUnregisterProgId("Shared.Name", kClass), S_OK);
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "Shared.Name\\CLSID"), GuidToString(other));
    EXPECT_EQ(ComUnregisterProgId("Shared.Name", other), S_OK);
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "Shared.Name"));
    // Names that would reach other keys are refused.
    EXPECT_EQ(ComRegisterProgId("..\\CLSID", "x", other), E_INVALIDARG);
    // The library path has to be absolute: a relative one would depend on the current directory of
    // whichever process loads the server.
    EXPECT_EQ(ComRegisterServerClass(other, "x", "relative/lib.so", "Both"), E_INVALIDARG);
}

TEST(Registration, PerUserClassesAreFoundBeforeMachineOnes)
{
    char real[PATH_MAX];
    // Registration wants an absolute path, and the text read back is compared exactly, so the path
    // is resolved first.
    ASSERT_NE(realpath(SV_TEST_SERVER_PATH, real), nullptr);
    ASSERT_EQ(ComRegisterServerClass(CLSID_TestCalc, "per user", real, "Apartment", ComRegScope::User), S_OK);
    EXPECT_EQ(svtest::RegistryText(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\" + GuidToString(CLSID_TestCalc) + "\\InprocServer32"),
              real);
    // A machine registration pointing elsewhere loses against the user's.
    ASSERT_EQ(ComRegisterServerClass(CLSID_TestCalc, "machine", "/nonexistent/lib.so", "Apartment"), S_OK);

    CComPtr<ITestCalc> calc;
    // This can succeed only through the user's entry, as the machine's entry names a file that
    // does not exist.
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, calc), S_OK);
    LONG sum = 0;
    EXPECT_EQ(calc->Add(1, 2, &sum), S_OK);
    EXPECT_EQ(sum, 3);
    // Lets go of the object before its registration is removed and the pointer is used again for
    // the calls that should fail.
    calc = nullptr;

    EXPECT_EQ(ComUnregisterServerClass(CLSID_TestCalc, ComRegScope::User), S_OK);
    // With the user's entry gone the lookup falls through to the machine's, whose library is
    // missing. Once that is removed too, the error changes to an unregistered class, so the two
    // codes tell which step of the lookup failed.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, calc), CO_E_DLLNOTFOUND);
    EXPECT_EQ(ComUnregisterServerClass(CLSID_TestCalc), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, calc), REGDB_E_CLASSNOTREG);
}
