#include "testsupport/toolkit.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <string>

#include "framework/toolkit_checks.h"

bool StartTestToolkit(const char* name, const TestToolkitOptions& options)
{
    // The toolkit keeps the arguments for the whole run.
    static std::string program;
    static char* argv[2] = {};
    program = name;
    argv[0] = program.data();
    int argc = 1;
    if (options.failOnToolkitChecks) {
        InstallToolkitCheckHandler();
        SetToolkitCheckObserver([](const wxString& text) { ADD_FAILURE() << "toolkit check failed: " << text.utf8_string(); });
    }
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
