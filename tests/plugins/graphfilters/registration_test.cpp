// The servers' registration: the filter server's classes and filter entries,
// and an effect filter server that the plug-in registry then lists.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "com/com.h"
#include "com/server.h"
#include "directshow/dshow_types.h"
#include "directshow/filter_graph.h"
#include "enginedevices/engine_devices.h"
#include "graph_test_support.h"
#include "common/BrannocInterfaces.h"
#include "testsupport/registry_dump.h"
#include "win32/registry.h"

namespace {

// Has to equal the GUID in GainFilter.cpp; the server is loaded at run time, so no link step would
// notice a difference.
constexpr CLSID CLSID_TestGainFilter = MakeGuid("{644EAC9D-5CD3-4233-ACB0-4C5BD037E745}");

// Holds a server open for a test. RTLD_LOCAL keeps the equally named Dll entry points of different
// servers apart. RTLD_NODELETE leaves the code mapped after dlclose, so function pointers and
// objects from the library don't dangle. A failed load leaves handle null, which the tests check
// before using Get.
struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    ~Library() { if (handle) dlclose(handle); }
    template <class F>
    F Get(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    void* handle;
};

// A missing key or value reads as 0, so this suits only values expected to be non-zero.
DWORD ReadDword(const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

// The two marker strings let a failed comparison show whether the key or just the value was
// absent. A null name reads the key's default value.
std::string Text(const std::string& path, const char* name)
{
    HKEY key = nullptr;
    std::string value = "<no key>";
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    if (RegGetStringUtf8(key, name, value) != ERROR_SUCCESS) value = "<no value>";
    RegCloseKey(key);
    return value;
}

TEST(Registration, FilterServerWritesClassesAndFilterEntries)
{
    Library brannoc(SV_BRANNOC_PATH);
    ASSERT_NE(nullptr, brannoc.handle) << dlerror();
    auto reg = brannoc.Get<PFN_DllRegisterServer>("DllRegisterServer");
    auto unreg = brannoc.Get<PFN_DllUnregisterServer>("DllUnregisterServer");
    ASSERT_NE(nullptr, reg);
    // Taken before registering, so that the end of the test can show that unregistering puts the
    // registry back.
    const auto before = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    ASSERT_EQ(S_OK, reg());
    // Each filter has two names, one on its class key and one on its category entry. They differ
    // for the queued pair: "Kestrune Queued Source Filter" against "Kestrune Queued Source".
    const struct {
        CLSID clsid;
        const char* factoryName;
        const char* filterName;
    } filters[] = {
        {CLSID_KestruneSourceFilter, "Kestrune Source Filter", "Kestrune Source Filter"},
        {CLSID_KestruneRenderFilter, "Kestrune Render Filter", "Kestrune Render Filter"},
        {CLSID_FileRenderFilter, "File Render Filter", "File Render Filter"},
        {CLSID_TransformWrapper, "AudioTransform Wrapper Filter", "AudioTransform Wrapper Filter"},
        {CLSID_QueuedSourceFilter, "Kestrune Queued Source Filter", "Kestrune Queued Source"},
        {CLSID_QueuedRenderFilter, "Kestrune Queued Render Filter", "Kestrune Queued Renderer"},
    };
    for (const auto& f : filters) {
        const std::string key = "CLSID\\" + GuidToString(f.clsid);
        EXPECT_EQ(f.factoryName, Text(key, nullptr));
        EXPECT_EQ(SV_BRANNOC_PATH, Text(key + "\\InprocServer32", nullptr));
        EXPECT_EQ("Both", Text(key + "\\InprocServer32", "ThreadingModel"));
        const std::string entry =
            "Filter Categories\\" + GuidToString(CLSID_GraphFilterCategory) + "\\Instance\\" + GuidToString(f.clsid);
        EXPECT_EQ(0x200000u, ReadDword(entry, "Merit")) << GuidToString(f.clsid);
        EXPECT_EQ(f.filterName, Text(entry, "FriendlyName"));
    }
    // Created through the registry, the filter comes from the server.
    FilterGraphRegisterClasses();
    CComPtr<IKestruneSource> source;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KestruneSourceFilter, source));
    // The object must be released before unused libraries are freed, or its server would still
    // count as in use.
    source = nullptr;
    CoFreeUnusedLibraries();

    ASSERT_EQ(S_OK, unreg());
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(CLSID_TransformWrapper)));
    EXPECT_FALSE(svtest::RegistryKeyExists(HKEY_CLASSES_ROOT, "Filter Categories\\" + GuidToString(CLSID_GraphFilterCategory) +
                                                                  "\\Instance\\" + GuidToString(CLSID_QueuedRenderFilter)));
    auto after = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    // Registration may create these parent keys, and they can outlast the entries below them.
    // Naming them here keeps them out of the comparison, so any other leftover still fails it.
    svtest::ForgetNewContainers(before, after,
                                {"CLSID", "Filter Categories",
                                 "Filter Categories\\" + std::string(GuidToString(CLSID_GraphFilterCategory)),
                                 "Filter Categories\\" + std::string(GuidToString(CLSID_GraphFilterCategory)) +
                                     "\\Instance"});
    EXPECT_EQ(before, after);
}

TEST(Registration, AnEffectFilterServerAppearsAmongThePlugIns)
{
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    Library gain(SV_GAIN_FILTER_PATH);
    ASSERT_NE(nullptr, gain.handle) << dlerror();
    // This places the filter in the effect category, so it has to come before the rescan that
    // looks for it.
    ASSERT_EQ(S_OK, gain.Get<PFN_DllRegisterServer>("DllRegisterServer")());

    CComPtr<IPlugInRegistry> registry;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PlugInRegistry, registry));
    BSTR key = SysAllocString("Software\\Test\\Plug Ins");
    ASSERT_EQ(S_OK, registry->Rescan(key, nullptr));
    SysFreeString(key);
    HKEY list = nullptr;
    // The rescan fills a DirectX subkey under the key it was given, with the filter's name as
    // value name and its CLSID as text.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test\\Plug Ins\\DirectX", 0, KEY_READ, &list));
    std::string clsid;
    EXPECT_EQ(ERROR_SUCCESS, RegGetStringUtf8(list, "Test Gain", clsid));
    RegCloseKey(list);
    EXPECT_EQ(GuidToString(CLSID_TestGainFilter), clsid);

    // The filter runs in a graph between the engine filters.
    RegisterGraphTestClasses();
    // Creating it by CLSID goes through the registration made above and the server's own class
    // factory, not through a direct call into the library.
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestGainFilter, filter));
    CComPtr<IAudioSource> doc = MakeTestDocument(800, 2);
    CComPtr<IBaseFilter> source, render;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KestruneSourceFilter, source));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KestruneRenderFilter, render));
    source.As<IKestruneSource>()->SetSource(doc);
    // The range spans the whole document: 800 stereo frames, hence the 1600 floats expected back.
    source.As<IKestruneSource>()->SetRange(0, 800);
    CComPtr<IAudioSink> storage = MakeResultStorage();
    render.As<IKestruneRenderer>()->SetSink(storage);
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CreateFilterGraph(&graph));
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, filter, render}));
    ASSERT_EQ(EC_COMPLETE, RunToCompletion(graph));
    const std::vector<float> got = ReadStorage(storage);
    ASSERT_EQ(1600u, got.size());
    // Frame 321, channel 1 sits at index 643. Its value -122/1024 is halved to -61/1024, which a
    // float holds exactly, so no tolerance is needed.
    EXPECT_EQ(TestSampleValue(321, 1) * 0.5f, got[2 * 321 + 1]);
    // The graph and the test's own pointer let go of the filter before its server is unregistered.
    graph = nullptr;
    filter = nullptr;

    EXPECT_EQ(S_OK, gain.Get<PFN_DllUnregisterServer>("DllUnregisterServer")());
}

} // namespace
