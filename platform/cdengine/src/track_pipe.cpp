/*
 * Makes a pipe whose write end alone is non-blocking, then feeds a buffer into it, turning a full
 * pipe into timed waits between which a stopped reader can be noticed.
 */
#include "track_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sv::cd {

bool OpenTrackPipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Set here, not through pipe2, whose flags would make the read end non-blocking too.
    if (::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK) != 0) {
        // close() may overwrite errno, which the caller reads.
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = error;
        return false;
    }
    return true;
}

TrackPipeWrite WriteTrackPipe(int fd, const std::uint8_t* data, std::size_t bytes, int stepMs,
                              const std::function<bool()>& readerStopped)
{
    while (bytes > 0) {
        const ssize_t done = ::write(fd, data, bytes);
        if (done > 0) {
            // A write may be partial: 10000 bytes with 4096 taken leaves 5904 for the next round.
            data += done;
            bytes -= std::size_t(done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            const int ready = ::poll(&room, 1, stepMs);
            if (ready < 0 && errno != EINTR)
                return TrackPipeWrite::Failed;
            // An interrupted poll gives -1, so it retries without asking.
            if (ready == 0 && readerStopped())
                return TrackPipeWrite::ReaderStopped;
            continue;
        }
        // A zero return sets no errno, so one is supplied.
        if (done == 0)
            errno = EIO;
        return TrackPipeWrite::Failed;
    }
    return TrackPipeWrite::Done;
}

} // namespace sv::cd
