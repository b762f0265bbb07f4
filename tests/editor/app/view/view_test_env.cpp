/*
 * Registers a global test environment while statics are initialized, before any test runs, and
 * forwards the event pump and the conditional wait to the shared toolkit helpers.
 */
#include "view_test_env.h"

#include <chrono>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "appshell/EditorParts.h"
#include "appview/WaveViewKeys.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "testsupport/toolkit.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_appview", {.failOnToolkitChecks = true, .imageHandlers = true}, {.afterStart = [] {
        // These run once the toolkit has started and before the first test, because the fixtures
        // create engine objects and controls by their registered classes.
        EngineRegisterClasses();
        EngineDevicesRegisterClasses();
        ControlsRegisterClasses();
        // The main frame's keys are the view's, as in the program.
        RegisterViewKeys(WaveViewAccelerators);
    }}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    return WaitForCondition(cond, timeoutMs);
}
