#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>
// The window toolkit of a GUI test binary: started once for the whole run
// from the binary's test environment, with a plain application object, and
// ended there.

struct TestToolkitOptions {
    // A failed toolkit check is logged (never shown as a dialog) and fails
    // the test that caused it.
    bool failOnToolkitChecks = false;
    // The toolkit can load pictures (PNG, JPEG, BMP, ...).
    bool imageHandlers = false;
};

// Starts the toolkit as the program `name`; answers false when there is no
// display.
bool StartTestToolkit(const char* name, const TestToolkitOptions& options = {});

// Ends what StartTestToolkit started.
void StopTestToolkit();

// Runs the toolkit's pending events, display-server replies and idle handlers
// (three rounds, so that what one round posts is handled by the next).
void PumpToolkitEvents();

// How long a GUI test waits at most for something the display server or a
// worker thread finishes in its own time. Generous, because a loaded machine
// is slow; a test never waits longer than its condition needs.
constexpr int kGenerousWaitMs = 60000;

// Dispatches the toolkit's events (waiting for the next one rather than
// sleeping) until `done` answers true or `limitMs` of wall time have passed;
// answers done(). Every test environment's wait goes through this one.
bool WaitForCondition(const std::function<bool()>& done, int limitMs = kGenerousWaitMs);

// What a GUI test binary adds around the toolkit's start and end: the
// classes and parts its tests use, registered after the start, and what
// they hold released before the end.
struct ToolkitTestSteps {
    std::function<void()> afterStart = nullptr;
    std::function<void()> beforeStop = nullptr;
};

// The test environment of a GUI test binary (one per binary, added with
// ::testing::AddGlobalTestEnvironment). SetUp starts the toolkit as
// `program` (a fatal failure, "no display", when it cannot) and then runs
// steps.afterStart, whose fatal failures fail the set-up too; TearDown runs
// steps.beforeStop, handles the last pending events and ends the toolkit
// (nothing when it did not start).
class ToolkitTestEnvironment : public ::testing::Environment {
public:
    ToolkitTestEnvironment(std::string program, TestToolkitOptions options, ToolkitTestSteps steps = {});
    void SetUp() override;
    void TearDown() override;

private:
    std::string program_;
    TestToolkitOptions options_;
    ToolkitTestSteps steps_;
    bool started_ = false;
};
