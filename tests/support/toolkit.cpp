/*
 * Brings a wxWidgets application up and down around a GoogleTest run without entering its main
 * loop. Events therefore move only when a test pumps them or waits for a condition, both of which
 * need a successful start first. The environment class ties start and stop to the run, with
 * optional steps run while the application exists.
 */
#include "testsupport/toolkit.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/evtloop.h>

#include <chrono>
#include <string>
#include <utility>

#include "framework/toolkit_checks.h"

bool StartTestToolkit(const char* name, const TestToolkitOptions& options)
{
    // The toolkit keeps the arguments for the whole run.
    static std::string program;
    // The second slot stays null, ending the list as C programs expect.
    static char* argv[2] = {};
    program = name;
    argv[0] = program.data();
    int argc = 1;
    if (options.failOnToolkitChecks) {
        InstallToolkitCheckHandler();
        SetToolkitCheckObserver([](const wxString& text) { ADD_FAILURE() << "toolkit check failed: " << text.utf8_string(); });
    }
    // Set before wxEntryStart, which would otherwise create an application object itself;
    // wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    if (options.imageHandlers)
        wxInitAllImageHandlers();
    wxTheApp->CallOnInit();
    return true;
}

void StopTestToolkit()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}

void PumpToolkitEvents()
{
    // Handling one event may queue another, so a single round could leave work behind; three
    // rounds also keep the call bounded.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

bool WaitForCondition(const std::function<bool()>& done, int limitMs)
{
    // Yielding and dispatching need an active loop, and no main loop runs here.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        // Waits for the next event (a timer, a posted call, a reply of the
        // display server) rather than sleeping; the short bound lets a
        // condition that another thread sets be seen without an event.
        loop.DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

ToolkitTestEnvironment::ToolkitTestEnvironment(std::string program, TestToolkitOptions options, ToolkitTestSteps steps)
    : program_(std::move(program)), options_(options), steps_(std::move(steps))
{
}

void ToolkitTestEnvironment::SetUp()
{
    started_ = StartTestToolkit(program_.c_str(), options_);
    ASSERT_TRUE(started_) << "no display";
    if (steps_.afterStart)
        steps_.afterStart();
}

void ToolkitTestEnvironment::TearDown()
{
    // GoogleTest calls TearDown even when SetUp failed.
    if (!started_)
        return;
    if (steps_.beforeStop)
        steps_.beforeStop();
    // Handles what beforeStop posted while its targets can still exist.
    PumpToolkitEvents();
    StopTestToolkit();
}
