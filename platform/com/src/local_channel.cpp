/*
 * Gives both ends of a local server the same socket path, checks who is at the other end and moves
 * length-prefixed messages over the stream. Client and server each work out the path from the
 * class, the settings folder and the environment, so a change to that calculation must reach both.
 * AppendFrame and TakeFrame work on buffers in memory, while SendMessage and ReadMessage work on a
 * socket and wait as needed. Both pairs share the 4-byte length and the same size limit.
 */
#include "local_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/paths.h"

namespace sv::com {
namespace {

bool IsPrivateFolder(const char* path)
{
    struct stat st{};
    // lstat does not follow a final symbolic link, so a link to a folder is refused. The mask
    // rejects any right for group or others: 0700 passes, 0755 leaves 055 and fails.
    return path && *path == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Unsigned overflow wraps, which the hash relies on. Its value names the socket, so both ends must
// use identical constants and steps.
std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string LocalServerSocketPath(REFCLSID clsid)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = IsPrivateFolder(runtime) ? std::string(runtime) : GetTempFolder();
    if (folder.empty())
        return {};
    // One server per class, user and settings store (each test has its own
    // store, and so its own servers).
    char name[48];
    // The name takes 7 + 16 + 5 = 28 characters plus the terminator, which fits the buffer.
    std::snprintf(name, sizeof name, "/svcom-%016llx.sock",
                  static_cast<unsigned long long>(Fnv1a(GetSettingsFolder() + "|" + GuidToString(clsid))));
    std::string path = folder + name;
    // Using >= keeps room for the terminating zero, which Connect copies into sun_path along with
    // the path.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return {};
    return path;
}

pid_t SameUserPeer(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel fills in these credentials, so the peer cannot choose what they say.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    if (cred.uid != ::geteuid())
        return -1;
    return cred.pid;
}

namespace {

std::uint32_t FrameLength(const std::uint8_t* head)
{
    // Bytes 2C 01 00 00 give 44 + 256 = 300. The top byte is widened to unsigned first, because
    // shifting it as an int could run into the sign bit.
    return head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
}

} // namespace

bool AppendFrame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body)
{
    if (body.size() > kMaxMessageBytes)
        return false;
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

FrameState TakeFrame(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& body, std::size_t& used)
{
    used = 0;
    if (size < 4)
        return FrameState::Partial;
    const std::uint32_t n = FrameLength(data);
    if (n > kMaxMessageBytes)
        return FrameState::Damaged;
    // size is at least 4 here, so the subtraction cannot wrap. With n = 8, 10 received bytes are
    // Partial and 12 are Complete with used = 12; bytes past used belong to the next message.
    if (size - 4 < n)
        return FrameState::Partial;
    body.assign(data + 4, data + 4 + n);
    used = 4 + std::size_t(n);
    return FrameState::Complete;
}

bool SendMessage(int fd, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> frame;
    if (!AppendFrame(frame, body))
        return false;
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could
        // end the process. A send may take only part of the frame, so done marks where the next
        // one starts.
        const ssize_t sent = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // On a non-blocking socket a full buffer is waited out here, without a time limit.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

namespace {

// Reads exactly n bytes before the deadline.
ReadResult ReadExact(int fd, std::uint8_t* out, std::size_t n, std::chrono::steady_clock::time_point deadline,
                     bool limited)
{
    std::size_t done = 0;
    while (done < n) {
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            // The cast drops fractions, so less than a millisecond left already counts as timed
            // out; a negative wait would make poll block forever.
            if (left.count() <= 0)
                return ReadResult::TimedOut;
            waitMs = static_cast<int>(left.count());
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Closed;
        }
        if (ready == 0)
            return ReadResult::TimedOut;
        const ssize_t got = ::recv(fd, out + done, n - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Zero bytes means the peer closed its end, even if part of the message had arrived.
        if (got <= 0)
            return ReadResult::Closed;
        done += static_cast<std::size_t>(got);
    }
    return ReadResult::Ok;
}

} // namespace

ReadResult ReadMessage(int fd, std::vector<std::uint8_t>& body, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    // One deadline covers length and body together, so a peer sending slowly cannot stretch the
    // wait. After any result but Ok the stream may stand in the middle of a message, which is why
    // Channel gives up the connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::uint8_t head[4];
    if (ReadResult r = ReadExact(fd, head, 4, deadline, limited); r != ReadResult::Ok)
        return r;
    const std::uint32_t n = FrameLength(head);
    // Checked before the resize, so a damaged length cannot demand up to 4 GiB of memory.
    if (n > kMaxMessageBytes)
        return ReadResult::Damaged;
    body.resize(n);
    if (n == 0)
        return ReadResult::Ok;
    return ReadExact(fd, body.data(), n, deadline, limited);
}

} // namespace sv::com
