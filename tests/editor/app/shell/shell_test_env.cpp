// The toolkit set up once for the in-process window tests.
#include "shell_test_env.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "framework/toolkit_checks.h"

#include "controls/controls.h"
#include "engine/engine.h"
#include "sonavelle/SonavelleParts.h"

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "test_appshell";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // A failed toolkit check fails the test that caused it.
        InstallToolkitCheckHandler();
        SetToolkitCheckObserver([](const wxString& text) { ADD_FAILURE() << "toolkit check failed: " << text.utf8_string(); });
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        wxInitAllImageHandlers();
        wxTheApp->CallOnInit();
        EngineRegisterClasses();
        ControlsRegisterClasses();
        // The windows in these tests are the program's: its parts joined.
        RegisterSonavelleParts();
    }
    void TearDown() override
    {
        PumpEvents();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);
} // namespace

void PumpEvents()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}
