#include "vsthost/MorvaneRegistration.h"

#include "com/server.h"
#include "vsthost/VSTTransform.h"

namespace {

// The AppID script names the module by its project name, whatever the
// library's file is called.
ComServerInfo MorvaneServer()
{
    return {.project = "Morvane", .appIdModuleName = "Morvane.DLL", .appId = kMorvaneAppId, .typeLib = kMorvaneLibId,
            .classes = {{CLSID_VSTTransform, "CVSTTransform"},
                        {CLSID_VSTEditorProp, "CVSTEditorProp"},
                        {CLSID_VSTParamProp, "CVSTParamProp"}},
            .formerFileNamedAppId = true};
}

} // namespace

HRESULT RegisterMorvane(const std::string& modulePath) { return ComRegisterServer(MorvaneServer(), modulePath); }

HRESULT UnregisterMorvane(const std::string& modulePath) { return ComUnregisterServer(MorvaneServer(), modulePath); }
