#include "testsupport/display_keys.h"

#include "testsupport/child_process.h"

#include <chrono>

bool XDo(const std::vector<std::string>& args, std::string* out, int limitMs)
{
    ChildProcess tool;
    if (!tool.StartProgram("xdotool", args, {}))
        return false;
    int code = -1;
    const bool ended = tool.Wait(limitMs, &code);
    if (out)
        *out = tool.ErrorText();
    return ended && code == 0;
}

bool DisplayReachable()
{
    return XDo({"getmouselocation"});
}

// xdotool's focus step fails rather than waits when the window cannot take
// the keyboard yet (a window a loaded display server has not made viewable,
// or a focus that has not arrived): the step is tried again until limitMs
// have passed.
bool FocusWindowOf(pid_t pid, const std::string& name, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        if (XDo({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", name,
                 "windowfocus", "--sync"},
                nullptr, int(left)))
            return true;
    }
}

bool TypeKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args{"key", "--delay", "50"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XDo(args);
}
