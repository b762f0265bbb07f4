#pragma once
// Keys typed through the display server (xdotool) into one program's
// windows, for the tests that drive a whole program as a user would. The
// window searches match the given process's windows only, so a window of
// another program on the same display never takes the keys. Each step waits
// for what it needs, bounded by kDisplayStepMs.
#include <string>
#include <vector>

#include <sys/types.h>

inline constexpr int kDisplayStepMs = 60000;

// Runs xdotool with args; true when it ended with 0 within the bound. out,
// when given, gets what it wrote to its error stream.
bool XDo(const std::vector<std::string>& args, std::string* out = nullptr);
// True when xdotool can reach the display.
bool DisplayReachable();
// Waits for a visible window of process pid whose title contains name and
// gives it the keyboard.
bool FocusWindowOf(pid_t pid, const std::string& name);
// Types keys (xdotool key names such as "alt+f", "Escape") into the window
// that has the keyboard.
bool TypeKeys(const std::vector<std::string>& keys);
