// The server module as the editor meets it: registered into the test's own
// settings store through its export, then created by CLSID and ProgID and
// run as an effect.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "com/com.h"
#include "com/server.h"
#include "testsupport/registry_dump.h"
#include "testsupport/test_home.h"
#include "vst_test_support.h"
#include "vsthost/MorvaneRegistration.h"
#include "win32/registry.h"

namespace {

using namespace vsttest;

// Gives each test the module handle and its two registration exports. They are looked up with
// dlsym because RTLD_LOCAL keeps the module's symbols out of the program's own symbol search, and
// because a host reaches them the same way.
class MorvaneServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded once and kept, as the class loader keeps servers.
        static void* const loaded = ::dlopen(SV_MORVANE_PATH, RTLD_NOW | RTLD_LOCAL);
        // The static is initialised by the first test alone; later tests get the same handle. It
        // is never closed, so code and static data of the module persist from one test to the
        // next.
        module = loaded;
        ASSERT_NE(module, nullptr) << ::dlerror();
        registerServer = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(module, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<PFN_DllUnregisterServer>(::dlsym(module, "DllUnregisterServer"));
        ASSERT_TRUE(registerServer && unregisterServer);
    }
    void* module = nullptr;
    PFN_DllRegisterServer registerServer = nullptr;
    PFN_DllUnregisterServer unregisterServer = nullptr;
};

TEST_F(MorvaneServer, RegistersItsClassesProgIdsAndAppIdAndTakesThemOutAgain)
{
    // Taken before anything is registered, as the yardstick for the comparison at the end.
    const auto before = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    ASSERT_EQ(registerServer(), S_OK);
    const std::string clsid = "CLSID\\" + GuidToString(CLSID_VSTTransform);
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsid), "CVSTTransform Object");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32"), std::string(SV_MORVANE_PATH));
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsid + "\\ProgID"), "Morvane.VSTTransform.5");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsid + "\\VersionIndependentProgID"), "Morvane.VSTTransform");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, clsid, "AppID"), GuidToString(kMorvaneAppId));
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "Morvane.VSTTransform\\CurVer"), "Morvane.VSTTransform.5");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "Morvane.VSTParamProp.5\\CLSID"), GuidToString(CLSID_VSTParamProp));
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "Morvane.VSTEditorProp\\CLSID"), GuidToString(CLSID_VSTEditorProp));
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "AppID\\" + GuidToString(kMorvaneAppId)), "Morvane");
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "AppID\\Morvane.DLL", "AppID"), GuidToString(kMorvaneAppId));
    // The AppID entry goes by the fixed name Morvane.DLL, so no second one may appear under the
    // library's real file name.
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID\\libmorvane.so"));
    // The three classes are registered to one pattern, so the loop checks the entries they have in
    // common; only the class id and the name differ.
    for (const auto& [c, name] : {std::pair{CLSID_VSTTransform, "CVSTTransform"},
                                  std::pair{CLSID_VSTEditorProp, "CVSTEditorProp"},
                                  std::pair{CLSID_VSTParamProp, "CVSTParamProp"}}) {
        const std::string key = "CLSID\\" + GuidToString(c);
        EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, key), std::string(name) + " Object");
        EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "apartment");
        EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, key + "\\TypeLib"), GuidToString(kMorvaneLibId));
        EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, key + "\\Programmable"));
    }
    EXPECT_EQ(svtest::RegistryText(HKEY_CLASSES_ROOT, "TypeLib\\" + GuidToString(kMorvaneLibId) + "\\1.0"), "Morvane");
    CLSID byProgId{};
    EXPECT_EQ(CLSIDFromProgID("Morvane.VSTTransform", &byProgId), S_OK);
    EXPECT_EQ(byProgId, CLSID_VSTTransform);

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, clsid));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "Morvane.VSTTransform"));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "Morvane.VSTParamProp.5"));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID\\" + GuidToString(kMorvaneAppId)));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID\\Morvane.DLL"));
    // Unregistering removes the server's own entries below AppID but not the key itself, which
    // other servers share.
    EXPECT_TRUE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "AppID"));
    // Everything else is as it was.
    auto after = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    // If registering had to create the shared top keys, they remain afterwards. They are taken out
    // of the comparison so that only entries left behind by this server count as a difference.
    svtest::ForgetNewContainers(before, after, {"AppID", "CLSID", "TypeLib"});
    EXPECT_EQ(before, after);
}

TEST_F(MorvaneServer, APlugInRunsAsAnEffectCreatedByClsid)
{
    // The test registers the server itself and so does not depend on which tests ran before it.
    ASSERT_EQ(registerServer(), S_OK);
    CComPtr<IVSTTransform> vst;
    ASSERT_EQ(CoCreateInstance(CLSID_VSTTransform, vst), S_OK);
    ASSERT_EQ(vst->LoadVST(CComBSTR(Fixture("gain"))), S_OK);
    auto effect = vst.As<IAudioTransform>();
    ASSERT_TRUE(effect);
    ASSERT_TRUE(vst.As<ITransformGUIConnect>());
    ASSERT_EQ(effect->SetFormat(44100, 2), S_OK);
    ASSERT_EQ(effect->Reset(), S_OK);
    ASSERT_EQ(vst->SetProgram(3), S_OK); // gain 1.6

    // 3000 frames in stereo, interleaved, make 6000 samples.
    std::vector<float> input(2 * 3000);
    // A ramp from -0.5 to 0.49 that repeats every 100 samples. Neighbouring samples differ, so a
    // shift by one shows at once, and with the gain of 1.6 the peak is 0.8, still within full
    // scale.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 100) / 100.0f - 0.5f;
    SAFEARRAY* in = Block(input);
    SAFEARRAY* out = nullptr;
    ASSERT_EQ(effect->Process(in, &out), S_OK);
    // The input is gone before the output is read, so the result must not refer to the input's
    // memory.
    SafeArrayDestroy(in);
    auto output = Take(out);
    // Process may hold samples back until it has enough of them; Flush delivers the rest. Only
    // both parts together have to match the input's length, and the order of appending matters for
    // the comparison below.
    ASSERT_EQ(effect->Flush(&out), S_OK);
    const auto tail = Take(out);
    output.insert(output.end(), tail.begin(), tail.end());
    ASSERT_EQ(output.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_FLOAT_EQ(output[i], input[i] * 1.6f) << i;

    // Its programs and banks go through files.
    const std::string bank = SvTestHome() + "/server.fxb";
    EXPECT_EQ(vst->SaveBank(CComBSTR(bank)), S_OK);
    EXPECT_EQ(vst->LoadBank(CComBSTR(bank)), S_OK);
    LONG id = 0;
    EXPECT_EQ(vst->GetPlugID(&id), S_OK);
    EXPECT_EQ(id, fixture::kUniqueId);

    // The pages are classes of the server too.
    CAUUID pages;
    ASSERT_EQ(effect->GetPages(&pages), S_OK);
    for (ULONG i = 0; i < pages.cElems; ++i) {
        CComPtr<IUnknown> page;
        // Creating the page is all that is tested here. The pointer releases it at the end of each
        // round, so no page is left to keep the module busy below.
        EXPECT_EQ(CoCreateInstance(pages.pElems[i], page), S_OK);
    }
    CoTaskMemFree(pages.pElems);

    // The module may go only when none of its objects is left.
    auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(canUnload(), S_FALSE);
    // Both pointers refer to the same object, each with its own reference, so the answer changes
    // only after the second release. The module is merely asked; it stays loaded.
    effect.Release();
    vst.Release();
    EXPECT_EQ(canUnload(), S_OK);
}

} // namespace
