#pragma once
// What the bench programs share to time their work and the reference
// programs beside it: wall-clock seconds, and running a program of the
// machine (sox and the tools that render the material). No shell takes
// part: args[0] is found on the PATH and the rest are its arguments; its
// output goes where the bench's goes, or is thrown away.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using BenchClock = std::chrono::steady_clock;

// Seconds since `since` on the steady clock.
inline double SecondsSince(BenchClock::time_point since)
{
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

// A new folder of this user's own for a bench run's files, named `name`
// and a unique ending, in the temporary folder; empty when it could not be
// made. The bench removes it when it is done.
inline std::string NewBenchFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The figure in kiB of a line of this process's /proc/self/status, named
// with its colon ("VmRSS:" resident now, "VmHWM:" the peak so far); -1
// when there is none.
inline long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

enum class ProgramOutput {
    Shown,     // the program's output goes where the bench's goes
    Discarded, // its input, output and errors are /dev/null
};

// One run of a program: whether it started and exited with 0, the seconds
// of the clock it took, and the processor seconds (user and system) it used.
struct ProgramRun {
    bool ok = false;
    double wallSeconds = -1.0;
    double cpuSeconds = -1.0;
};

// Runs the program and waits for it.
inline ProgramRun RunProgramTimed(const std::vector<std::string>& args, ProgramOutput output = ProgramOutput::Shown)
{
    if (args.empty()) return {};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ProgramOutput::Discarded) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const auto start = BenchClock::now();
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    ProgramRun run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.wallSeconds = SecondsSince(start);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// Runs the program and waits for it: true when it started and exited with 0.
inline bool RunProgram(const std::vector<std::string>& args, ProgramOutput output = ProgramOutput::Shown)
{
    return RunProgramTimed(args, output).ok;
}

// The same with the program's input and output on /dev/null.
inline bool RunQuietly(const std::vector<std::string>& args)
{
    return RunProgram(args, ProgramOutput::Discarded);
}

// The wall time of sox run with `args`, or -1 when it failed.
inline double RunSox(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"sox"};
    all.insert(all.end(), args.begin(), args.end());
    const ProgramRun run = RunProgramTimed(all);
    return run.ok ? run.wallSeconds : -1.0;
}
