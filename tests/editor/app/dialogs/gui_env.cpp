// The toolkit, set up once for the dialog tests of this binary.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "com/com.h"
#include "dialogs_fixture.h"
#include "testsupport/toolkit.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ToolkitTestEnvironment(
    "test_appdialogs", {}, {.afterStart = [] { CoInitialize(); }, .beforeStop = [] {
                                                      PumpEvents();
                                                      CoUninitialize();
                                                  }}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }
