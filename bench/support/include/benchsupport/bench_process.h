#pragma once
// What the bench programs share to time their work and the reference
// programs beside it: wall-clock seconds, and running a program of the
// machine (sox and the tools that render the material). No shell takes
// part: args[0] is found on the PATH and the rest are its arguments; its
// output goes where the bench's goes.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

using BenchClock = std::chrono::steady_clock;

// Seconds since `since` on the steady clock.
inline double SecondsSince(BenchClock::time_point since)
{
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

// Runs the program and waits for it: true when it started and exited with 0.
inline bool RunProgram(const std::vector<std::string>& args)
{
    if (args.empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The wall time of sox run with `args`, or -1 when it failed.
inline double RunSox(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"sox"};
    all.insert(all.end(), args.begin(), args.end());
    const auto t0 = BenchClock::now();
    return RunProgram(all) ? SecondsSince(t0) : -1.0;
}
