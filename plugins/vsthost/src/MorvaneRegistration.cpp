#include "vsthost/MorvaneRegistration.h"

#include <vector>

#include "com/server.h"
#include "vsthost/VSTTransform.h"

namespace {

ComClassInfo ClassInfo(REFCLSID clsid, const char* name)
{
    ComClassInfo info;
    info.clsid = clsid;
    info.friendlyName = std::string(name) + " Object";
    info.progId = std::string("Morvane.") + (name + 1) + ".5";
    info.versionIndependentProgId = std::string("Morvane.") + (name + 1);
    info.typeLib = kMorvaneLibId;
    info.appId = kMorvaneAppId;
    info.threadingModel = "apartment";
    return info;
}

std::vector<ComClassInfo> Classes()
{
    return {ClassInfo(CLSID_VSTTransform, "CVSTTransform"), ClassInfo(CLSID_VSTEditorProp, "CVSTEditorProp"),
            ClassInfo(CLSID_VSTParamProp, "CVSTParamProp")};
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The AppID script names the module by its project name, whatever the
// library's file is called.
constexpr const char* kAppIdModuleName = "Morvane.DLL";

HRESULT Register(const std::string& modulePath)
{
    if (HRESULT hr = ComRegisterAppId(kMorvaneAppId, "Morvane", kAppIdModuleName); FAILED(hr)) return hr;
    for (const auto& info : Classes())
        if (HRESULT hr = ComRegisterClass(info, modulePath); FAILED(hr)) return hr;
    return ComRegisterTypeLib(kMorvaneLibId, "1.0", "Morvane", modulePath);
}

} // namespace

HRESULT RegisterMorvane(const std::string& modulePath)
{
    if (modulePath.empty()) return E_UNEXPECTED;
    const HRESULT hr = Register(modulePath);
    // A half-written registration would name classes that cannot be made:
    // what was written is taken back (the AppID root stays, as always).
    if (FAILED(hr)) UnregisterMorvane(modulePath);
    return hr;
}

HRESULT UnregisterMorvane(const std::string& modulePath)
{
    HRESULT result = S_OK;
    auto keep = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    for (const auto& info : Classes()) keep(ComUnregisterClass(info));
    keep(ComUnregisterTypeLib(kMorvaneLibId, "1.0"));
    keep(ComUnregisterAppId(kMorvaneAppId, kAppIdModuleName));
    // Earlier builds named the AppID entry after the library's file.
    keep(ComUnregisterAppId(kMorvaneAppId, FileNameOf(modulePath)));
    return result;
}
