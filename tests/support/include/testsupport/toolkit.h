#pragma once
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
