// The plug-in list commands of the application: "Refresh Plug-In List"
// (32949) and "VST Directories..." (32955).
#include <chrono>
#include <memory>

#include <wx/progdlg.h>
#include <wx/utils.h>

#include "appservices/product.h"
#include "appservices/vst_scan.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "appshell/SonavelleApp.h"
#include "com/com.h"
#include "enginedevices/plugin_registry.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

using namespace EditorCmd;

namespace {
constexpr UINT IDS_SCANNING = 48401; // "Looking for VST plug-ins..."
// A scan that ends within this time shows no progress dialog.
constexpr auto kQuietScan = std::chrono::milliseconds(300);
} // namespace

void CSonavelleApp::AddPlugInCommands()
{
    // The id is qualified because the member function of the same name hides it inside this class.
    AddCommand(EditorCmd::RefreshPlugIns, [this] { this->RefreshPlugIns(true); });
    AddUpdateUI(EditorCmd::RefreshPlugIns, [](CCmdUI* ui) { ui->m_bHandled = true; });
    AddCommand(VstDirectories, [this] {
        // The lists are refreshed only when the dialog returns true, and then without the effect
        // filter registry, since only the VST folders are concerned.
        if (const auto& dialog = GetVstDirectoriesDialog(); dialog && dialog())
            this->RefreshPlugIns(false);
    });
    AddUpdateUI(VstDirectories, [](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(bool(GetVstDirectoriesDialog()));
    });
}

void CSonavelleApp::RefreshPlugIns(bool bDirectX)
{
    wxBusyCursor wait;
    if (bDirectX) {
        // The engine's list of effect filters; a missing registry is passed over.
        CComPtr<IPlugInRegistry> registry;
        if (SUCCEEDED(CoCreateInstance(CLSID_PlugInRegistry, registry)) && registry) {
            CComBSTR key(std::string(kProductKey) + "\\Plug Ins");
            registry->Rescan(key, m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr);
        }
    }
    // The VST tree: read on a worker, written only when the scan is complete.
    CVstScan scan;
    scan.Start(ReadVSTFolders());
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<wxProgressDialog> progress;
    // This thread polls the worker about every 10 ms. Once the dialog is up, Pulse also handles
    // its events, which is how a press of Cancel is noticed.
    while (scan.IsRunning()) {
        if (!progress && std::chrono::steady_clock::now() - started > kQuietScan)
            progress = std::make_unique<wxProgressDialog>(
                m_pszAppName, LoadFrameworkString(IDS_SCANNING), 100, m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr,
                wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        // Pulse returns false after Cancel. Abort does not leave the loop; it goes on until the
        // worker reports that it has stopped.
        if (progress && !progress->Pulse(wxString::Format("%s (%llu)", LoadFrameworkString(IDS_SCANNING),
                                                          static_cast<unsigned long long>(scan.GetFilesSeen()))))
            scan.Abort();
        wxMilliSleep(10);
    }
    // When Wait returns false the entries are not taken and the stored tree stays as it was.
    if (scan.Wait())
        WriteVSTTree(scan.TakeEntries());
    // Called whatever the VST scan's outcome, because the registry rescan above may have run even
    // if the scan was aborted.
    if (m_plugInListChanged)
        m_plugInListChanged();
}
