// Entry point of the editor.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "appshell/SonavelleApp.h"
#include "sonavelle/SonavelleParts.h"
#include "dxadapter/DXFilterAdapter.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsdialog/VSTDirectoriesDlg.h"
#include "appshell/EditorParts.h"
#include "effectspane/ChainerBar.h"

namespace {
// The names of the threads still running, for the shutdown check of tests.
std::string ThreadNames()
{
    std::string names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += " [" + name + "]";
    }
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    // The editor draws nothing with OpenGL, but GTK looks for OpenGL visuals
    // when it opens the display, which loads the system's GL driver: with
    // Mesa that maps its shader compiler and swells an empty editor's
    // resident memory from about 64 MiB to 117 MiB. Asked not to, it keeps
    // to the plain visuals. A user's own GDK_GL setting stands.
    setenv("GDK_GL", "disable", 0);
    int result;
    int threadsAtStart;
    RegisterSonavelleParts();
    {
        CSonavelleApp app;
        // The effects side: the engine's filter adapter, the effect chain
        // pane, and the playback device the effect dialogs preview on.
        DXAdapterRegisterClasses();
        RegisterViewPane(EffectChainPane());
        RegisterVstDirectoriesDialog([] {
            CVSTDirectoriesDlg dlg;
            return dlg.DoModal() == IDOK;
        });
        SetEffectPlaybackDeviceProvider([]() -> CComPtr<IAudioOutputDevice> {
            CSonavelleApp* running = GetSonavelleApp();
            return running ? running->m_pPlaybackDevice : CComPtr<IAudioOutputDevice>();
        });
        result = RunFrameworkApp(argc, argv, app);
        threadsAtStart = app.m_nThreadsAtStart;
        if (app.m_bHandedOver)
            result = 0; // the running editor took the start over
    }
    if (const char* report = std::getenv("SONAVELLE_REPORT_THREADS"); report && *report)
        std::fprintf(stderr, "sonavelle threads: start %d end %d:%s\n", threadsAtStart, CountProcessThreads(),
                     ThreadNames().c_str());
    return result;
}
