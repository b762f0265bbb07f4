// The toolkit set up once for the in-process window tests.
#include "shell_test_env.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include "controls/controls.h"
#include "engine/engine.h"
#include "sonavelle/SonavelleParts.h"
#include "testsupport/toolkit.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_appshell", {.failOnToolkitChecks = true, .imageHandlers = true}, {.afterStart = [] {
        EngineRegisterClasses();
        ControlsRegisterClasses();
        // The windows in these tests are the program's: its parts joined.
        RegisterSonavelleParts();
    }}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }
