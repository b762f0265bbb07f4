// The toolkit, set up once for the dialog tests of this binary.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "com/com.h"
#include "dialogs_fixture.h"

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "test_appdialogs";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        wxTheApp->CallOnInit();
        CoInitialize();
    }
    void TearDown() override
    {
        PumpEvents();
        CoUninitialize();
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
