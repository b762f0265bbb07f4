#pragma once
// Helpers of the host's tests: the test plug-in builds, sample blocks, and
// the settings that let saved states name the test plug-ins.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "fixture_plugin.h"
#include "vsthost/PlugInPaths.h"
#include "vsthost/VSTTransform.h"
#include "win32/registry.h"

namespace vsttest {

// The path of a test plug-in build ("gain", "chunk", "mono", ...).
inline std::string Fixture(const std::string& variant)
{
    return std::string(SV_VST_FIXTURE_DIR) + "/vstfx_" + variant + ".so";
}

inline bool IsLibraryLoaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

inline CComPtr<CVSTTransform> Loaded(const std::string& variant)
{
    auto transform = CVSTTransform::Create();
    CComBSTR path(Fixture(variant));
    if (transform->LoadVST(path) != S_OK) return nullptr;
    return transform;
}

inline vst2::EffectRecord* Record(IVSTTransform* transform)
{
    IUnknown* effect = nullptr;
    transform->GetVSTEffect(&effect);
    return reinterpret_cast<vst2::EffectRecord*>(effect);
}

inline fixture::Instance* Plugin(IVSTTransform* transform)
{
    return fixture::InstanceOf(Record(transform));
}

// A block of floats (lower bound 0) owned by the caller.
inline SAFEARRAY* Block(const std::vector<float>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    if (array && !values.empty()) {
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        std::copy(values.begin(), values.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(array);
    }
    return array;
}

// The floats of a block; destroys it.
inline std::vector<float> Take(SAFEARRAY* array)
{
    std::vector<float> values;
    if (!array) return values;
    values.resize(static_cast<std::size_t>(SafeArrayGetTotalCount(array)));
    void* data = nullptr;
    if (!values.empty() && SafeArrayAccessData(array, &data) == S_OK) {
        std::copy_n(static_cast<const float*>(data), values.size(), values.begin());
        SafeArrayUnaccessData(array);
    }
    SafeArrayDestroy(array);
    return values;
}

// Makes the test plug-ins' folder one of the user's VST folders.
inline void TrustFixtureFolder()
{
    HKEY key = nullptr;
    const std::string dirs = std::string(kProductKey) + "\\VST Directories";
    if (RegCreateKeyEx(HKEY_CURRENT_USER, dirs.c_str(), &key) == ERROR_SUCCESS) {
        RegSetStringUtf8(key, "Folder1", SV_VST_FIXTURE_DIR);
        RegCloseKey(key);
    }
}

inline void ForgetTrustedPlaces()
{
    RegDeleteTree(HKEY_CURRENT_USER, (std::string(kProductKey) + "\\VST Directories").c_str());
    RegDeleteTree(HKEY_CURRENT_USER, (std::string(kProductKey) + "\\Plug Ins").c_str());
}

} // namespace vsttest
