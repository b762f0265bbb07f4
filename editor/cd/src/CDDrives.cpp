/*
 * Creates the CD engine from the user's profile settings and supplies the dialogs with the drive
 * list and the error texts they show.
 */
#include "cdproject/CDDrives.h"

#include <wx/string.h>

#include "win32/profile.h"
#include "framework/msgbox.h"

namespace {
constexpr UINT IDS_CANNOT_OPEN = 427; // "The CD recording device could not be opened."
} // namespace

std::unique_ptr<sv::cd::IEngine> CreateCDEngine()
{
    sv::cd::EngineOptions options;
    options.imageFolder = GetProfileString("CD Images", "Folder", "");
    options.scanHardware = GetProfileInt("CD Images", "ScanDrives", 1) != 0;
    auto engine = sv::cd::CreateEngine(options);
    // Callers get an engine from either attempt and must cope with a device count of zero and a
    // null from OpenDevice.
    if (!engine->Initialize(false))
        engine->Initialize(true);
    return engine;
}

std::vector<CDDriveItem> ListCDDrives(sv::cd::IEngine& engine, bool bWritersOnly)
{
    std::vector<CDDriveItem> out;
    for (int i = 0; i < engine.GetDeviceCount(); ++i) {
        auto device = engine.OpenDevice(i);
        // The stored index is the engine's, not the list position: with writers at devices 0 and
        // 2, the second item holds 2.
        if (device && (!bWritersOnly || device->IsWriter()))
            out.push_back({device->GetName(), i});
    }
    return out;
}

wxString NoCDWriterText()
{
    constexpr UINT IDS_NO_WRITER = 48752;
    return LoadFrameworkString(IDS_CANNOT_OPEN) + "\n" + LoadFrameworkString(IDS_NO_WRITER);
}

wxString CannotOpenDriveText(const sv::cd::IEngine& engine)
{
    return LoadFrameworkString(IDS_CANNOT_OPEN) + "\n" + wxString::FromUTF8(engine.GetLastOpenError());
}

wxString FormatCDString(UINT nID, int value) { return wxString::Format(LoadFrameworkString(nID), value); }

wxString FormatCDString(UINT nID, const wxString& value)
{
    return wxString::Format(LoadFrameworkString(nID), value);
}
