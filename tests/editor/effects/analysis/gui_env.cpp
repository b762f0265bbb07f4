// The toolkit and the control classes, set up once for the window and
// dialog tests of this binary (the headless tests do not need them).
#include <gtest/gtest.h>

#include <wx/app.h>

#include "controls/controls.h"
#include "gui_env.h"
#include "testsupport/toolkit.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_effects_analysis", {}, {.afterStart = [] { ControlsRegisterClasses(); }}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }
