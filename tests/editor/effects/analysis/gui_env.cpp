// The toolkit and the control classes, set up once for the window and
// dialog tests of this binary (the headless tests do not need them).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "controls/controls.h"
#include "gui_env.h"

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "test_effects_analysis";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        wxTheApp->CallOnInit();
        ControlsRegisterClasses();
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
