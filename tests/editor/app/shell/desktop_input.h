#pragma once
// Keys for a program under test, sent through the display server (xdotool)
// as a user's would be. Only for tests on a display of their own (see
// OWN_DISPLAY_FILTER in CMakeLists.txt), where no other test's window can
// take them. Each call waits for what it needs with a generous bound.
#include <string>
#include <vector>

#include <sys/types.h>

// Runs xdotool with args; true when it ended with 0 within the bound. `out`
// receives its error stream.
bool XDo(const std::vector<std::string>& args, std::string* out = nullptr);

// Waits for a visible window of process pid whose name matches `name` and
// gives it the keyboard. A window of another process never matches.
bool FocusWindow(pid_t pid, const std::string& name);

// Types the keys (xdotool's names, "ctrl+s") into the focused window.
bool Keys(const std::vector<std::string>& keys);
