/*
 * Turns each display action into one xdotool run in a child process and judges it by that
 * process's exit code.
 */
#include "display_keys.h"

#include "child_process.h"

bool XDo(const std::vector<std::string>& args, std::string* out)
{
    ChildProcess tool;
    if (!tool.StartProgram("xdotool", args, {}))
        return false;
    int code = -1;
    const bool ended = tool.Wait(kDisplayStepMs, &code);
    if (out)
        *out = tool.ErrorText();
    return ended && code == 0;
}

bool DisplayReachable()
{
    return XDo({"getmouselocation"});
}

bool FocusWindowOf(pid_t pid, const std::string& name)
{
    // windowfocus acts on what search found in the same run; --all demands that process and name
    // both match, not either one.
    return XDo({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", name,
                "windowfocus", "--sync"});
}

bool TypeKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args{"key", "--delay", "50"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XDo(args);
}
