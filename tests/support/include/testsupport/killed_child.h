#pragma once
// A process killed in the middle of its work, for the tests of what such a
// process leaves behind (a temporary file, an image, half-written settings)
// and of how the next one copes with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace svtest {

// Forks a child that runs `work`; `work` calls `ready` where the child is
// to be killed (and then waits with WaitToBeKilled, or goes on working).
// The test's process kills the child with SIGKILL once it was told and
// reaps it. A child whose work returns without calling `ready` ends by
// itself. Answers whether the child got to `ready` and died of the kill.
inline bool KillChildWhenReady(const std::function<void(const std::function<void()>& ready)>& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        work([fd = pipeFds[1]] { (void)!::write(fd, "x", 1); });
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    char c = 0;
    ssize_t got = 0;
    do
        got = ::read(pipeFds[0], &c, 1);
    while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (got == 1)
        ::kill(child, SIGKILL);
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = ::waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
    return got == 1 && reaped == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Where a child's work waits for its kill, holding what it has open.
[[noreturn]] inline void WaitToBeKilled()
{
    for (;;)
        ::pause();
}

} // namespace svtest
