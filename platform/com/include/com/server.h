#pragma once
// In-process servers: the four entry points a server exports, and the
// registration helpers its DllRegisterServer / DllUnregisterServer use.
//
// Keys are written below HKEY_CLASSES_ROOT (ComRegScope::Machine) or below
// HKEY_CURRENT_USER\Software\Classes (ComRegScope::User, per-user servers);
// creation looks in both, user classes first. Every helper answers S_OK or
// the HRESULT of the first store call that failed; steps done before a
// failure stay done. Unregistering what is not registered is not an error.
#include <optional>
#include <string>
#include <vector>

#include "com/com.h"

#define SV_COM_EXPORT extern "C" __attribute__((visibility("default")))

// The exports of an in-process server (each server defines them).
SV_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
SV_COM_EXPORT HRESULT DllCanUnloadNow();
SV_COM_EXPORT HRESULT DllRegisterServer();
SV_COM_EXPORT HRESULT DllUnregisterServer();

using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

enum class ComRegScope { Machine, User };

// The absolute path of the executable or shared object holding address;
// empty when it cannot be told.
std::string ComModulePath(const void* address);
// The absolute path of the module this code is linked into (a server asks
// this for the path it registers).
std::string ComThisModulePath();

// CLSID\{clsid} with description as default value and the subkey
// InprocServer32 = soPath with the named value ThreadingModel.
HRESULT ComRegisterServerClass(REFCLSID clsid, const std::string& description, const std::string& soPath,
                               const std::string& threadingModel, ComRegScope scope = ComRegScope::Machine);
// Removes CLSID\{clsid} with everything below it.
HRESULT ComUnregisterServerClass(REFCLSID clsid, ComRegScope scope = ComRegScope::Machine);

// A ProgID key: friendly name as default value, subkey CLSID = "{clsid}", and
// CurVer = curVer when given (version-independent ProgIDs).
HRESULT ComRegisterProgId(const std::string& progId, const std::string& friendlyName, REFCLSID clsid,
                          const std::string& curVer = {}, ComRegScope scope = ComRegScope::Machine);
// Removes the ProgID key, but only when it names clsid (another class may
// have taken the ProgID since).
HRESULT ComUnregisterProgId(const std::string& progId, REFCLSID clsid, ComRegScope scope = ComRegScope::Machine);

// A class as a server with a type library and an AppID registers it.
struct ComClassInfo {
    CLSID clsid{};
    std::string friendlyName;
    std::string progId;                   // versioned, "Server.Class.5"
    std::string versionIndependentProgId; // "Server.Class"
    std::optional<GUID> typeLib;
    std::optional<GUID> appId;
    std::string threadingModel = "Apartment";
};

// Both ProgIDs and CLSID\{clsid} (friendly name, ProgID,
// VersionIndependentProgID, Programmable, TypeLib, the named value AppID and
// InprocServer32 = serverPath, or for a program LocalServer32 = "serverPath"
// in quotation marks, each with ThreadingModel).
HRESULT ComRegisterClass(const ComClassInfo& info, const std::string& serverPath, bool localServer = false,
                         ComRegScope scope = ComRegScope::Machine);
HRESULT ComUnregisterClass(const ComClassInfo& info, ComRegScope scope = ComRegScope::Machine);

// AppID\{appId} (default: name) and AppID\<moduleFileName> with the named
// value AppID = "{appId}". The AppID key itself is never removed.
HRESULT ComRegisterAppId(REFGUID appId, const std::string& name, const std::string& moduleFileName,
                         ComRegScope scope = ComRegScope::Machine);
HRESULT ComUnregisterAppId(REFGUID appId, const std::string& moduleFileName, ComRegScope scope = ComRegScope::Machine);

// TypeLib\{libId}\<version> (default: name) with 0\lin64 = path and FLAGS = "0".
HRESULT ComRegisterTypeLib(REFGUID libId, const std::string& version, const std::string& name,
                           const std::string& path, ComRegScope scope = ComRegScope::Machine);
// Removes the version, and TypeLib\{libId} when no other version remains.
HRESULT ComUnregisterTypeLib(REFGUID libId, const std::string& version, ComRegScope scope = ComRegScope::Machine);

// A whole server as its registration writes it: the AppID script, its
// classes and its type library. Every class is named after the project:
// class "CVSTTransform" of project "Morvane" is "CVSTTransform Object" with
// the ProgIDs "Morvane.VSTTransform.5" and "Morvane.VSTTransform".
struct ComServerClass {
    CLSID clsid{};
    std::string name; // the class's name, "CVSTTransform"
};
struct ComServerInfo {
    std::string project;         // AppID and type library name, first part of the ProgIDs
    std::string appIdModuleName; // the AppID script's module entry, "Morvane.DLL"
    GUID appId{};
    GUID typeLib{};
    std::string typeLibVersion = "1.0";
    std::vector<ComServerClass> classes;
    bool localServer = false;             // a program (LocalServer32), not a library
    bool formerFileNamedAppId = false;    // earlier builds named the AppID entry after the server's file
};

// The registration entry of one of the server's classes (apartment threaded).
ComClassInfo ComServerClassInfo(const ComServerInfo& server, const ComServerClass& cls);

// Writes the AppID script, the classes (serverPath registered for each) and
// the type library. E_UNEXPECTED for an empty serverPath. A step that fails
// takes back what was written before it (the AppID key itself stays, as
// always): a half-written registration would name classes that cannot be
// made. Answers that step's HRESULT.
HRESULT ComRegisterServer(const ComServerInfo& server, const std::string& serverPath,
                          ComRegScope scope = ComRegScope::Machine);
// Removes the classes, the type library and the AppID script (and, with
// formerFileNamedAppId, the AppID entry named after serverPath's file).
// Goes on past a failure and answers the first.
HRESULT ComUnregisterServer(const ComServerInfo& server, const std::string& serverPath,
                            ComRegScope scope = ComRegScope::Machine);
