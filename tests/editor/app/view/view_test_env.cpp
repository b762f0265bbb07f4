#include "view_test_env.h"

#include <chrono>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "appshell/EditorParts.h"
#include "appview/WaveViewKeys.h"
#include "framework/toolkit_checks.h"

#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "test_appview";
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
        EngineDevicesRegisterClasses();
        ControlsRegisterClasses();
        // The main frame's keys are the view's, as in the program.
        RegisterViewKeys(WaveViewAccelerators);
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

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waits for the next event (a timer, a posted call) rather than sleeping.
        loop.DispatchTimeout(20);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}
