// Starting helper programs without a shell.
#include "win32/run_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

// POSIX leaves this declaration to the program; through it children get this process's
// environment.
extern char** environ;

namespace {

// The child's id, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, bool searchPath)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Both calls return an error number instead of setting errno, so any nonzero rc means no
    // child.
    const int rc = searchPath ? ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)
                              : ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    return rc == 0 ? pid : -1;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv)
{
    const pid_t pid = StartProgram(argv, true);
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal also answers -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartProgramDetached(const std::vector<std::string>& argv, bool searchPath)
{
    const pid_t pid = StartProgram(argv, searchPath);
    if (pid < 0)
        return false;
    // The child's status must be collected or it stays a zombie; the thread waits with its own
    // copy of pid.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}
