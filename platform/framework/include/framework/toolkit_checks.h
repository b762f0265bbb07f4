#pragma once
// The toolkit's own consistency checks (its assertions) never reach a user as
// a dialog: the handler installed here writes each failed check to the error
// stream, one line starting "toolkit check failed:", and goes on. Tests
// install an observer that turns every failed check into a test failure.
//
// Any thread may fail a check; the observer is called on that thread.
#include <functional>

#include <wx/string.h>

// Installs the handler; RunFrameworkApp does it before the toolkit starts.
// Calling it again changes nothing.
void InstallToolkitCheckHandler();

// Called with the text of each failed check after it has been logged.
// Answers the previous observer; an empty function removes it.
using ToolkitCheckObserver = std::function<void(const wxString& text)>;
ToolkitCheckObserver SetToolkitCheckObserver(ToolkitCheckObserver observer);
