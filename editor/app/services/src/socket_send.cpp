/*
 * Pushes a buffer out through repeated send() calls, stepping past whatever the socket accepted
 * each time.
 */
#include "socket_send.h"

#include <cerrno>

#include <sys/socket.h>

bool SendAll(int fd, const void* data, std::size_t len)
{
    auto* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying it could loop forever.
        if (n <= 0)
            return false;
        p += n;
        len -= std::size_t(n);
    }
    return true;
}
