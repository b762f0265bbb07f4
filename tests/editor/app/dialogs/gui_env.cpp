// The toolkit, set up once for the dialog tests of this binary.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "com/com.h"
#include "dialogs_fixture.h"
#include "testsupport/toolkit.h"

namespace {
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_appdialogs")) << "no display";
        CoInitialize();
    }
    void TearDown() override
    {
        PumpEvents();
        CoUninitialize();
        StopTestToolkit();
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);
} // namespace

void PumpEvents() { PumpToolkitEvents(); }
