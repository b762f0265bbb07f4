// A local server program that reports its class object as registered but
// listens nowhere a client looks, as one that settled on another meeting
// place would: no activation can ever reach it. It runs until the fd named
// by SV_TEST_LIFELINE_FD (the write end of the test's pipe) reports that the
// test has let go, so that only the activation can have ended it earlier.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int main()
{
    const char* ready = std::getenv("SV_COM_READY_FD");
    const char* lifeline = std::getenv("SV_TEST_LIFELINE_FD");
    if (!ready || !lifeline)
        return 2;
    if (::write(std::atoi(ready), "r", 1) != 1)
        return 3;
    // A pipe's write end reports an error once its read end is closed.
    pollfd p{std::atoi(lifeline), 0, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    return 0;
}
