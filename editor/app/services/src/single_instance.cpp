/*
 * Lets one editor run per user and settings store, and lets later starts pass their request to it.
 * The start that takes the file lock in Acquire may Listen on a Unix socket beside the lock; the
 * others use Send and read a short answer. Serve polls the socket on its own thread, and each
 * audio hand-over gets a further thread. The audio receiver must be set before Listen, because
 * these threads read the members without a lock. One pipe wakes them all when StopListening ends
 * the service.
 */
#include "appservices/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "win32/paths.h"

#include "socket_send.h"

namespace {

// Guards the function held by Reader(), which the serving thread calls while SetPeerUidReader may
// be replacing it.
std::mutex g_readerLock;

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends.
bool ReadPeerUid(int fd, uid_t* uid)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    *uid = cred.uid;
    return true;
}

CSingleInstance::PeerUidReader& Reader()
{
    static CSingleInstance::PeerUidReader reader = ReadPeerUid;
    return reader;
}

// Uses lstat so that a symbolic link is refused even if it leads to a good folder. The mask 077
// rejects any right for group or others: 0700 passes, while 0750 leaves 050 and fails.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st{};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// A short stable name for the settings store, so two stores get two editors.
std::string StoreTag()
{
    std::string folder = GetSettingsFolder();
    unsigned long long h = 1469598103934665603ull; // FNV-1a
    // Bytes are taken as unsigned so that those above 127 are not sign-extended into the hash. The
    // tag has to come out the same in every process, or two starts on one store would not meet.
    for (unsigned char c : folder) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%016llx", h);
    return buf;
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, so one exactly as long as sun_path is
    // refused instead of being cut to a different name.
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One line of at most 64 bytes, within the socket's receive time-out.
std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (line.size() < 64) {
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A close, an error or a time-out also ends the line, and what came so far is returned;
        // the caller has to compare the whole text.
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    return line;
}

void SetTimeouts(int fd, int seconds = 5)
{
    timeval tv{};
    tv.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

} // namespace

std::string CSingleInstance::DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && IsPrivateFolder(runtime))
        return runtime;
    return GetTempFolder();
}

CSingleInstance::CSingleInstance(std::string folder, std::string name)
{
    if (folder.empty())
        folder = DefaultFolder();
    if (folder.empty()) {
        // No private folder for the lock: every start runs on its own.
        m_bAlone = true;
        return;
    }
    if (name.empty())
        name = std::string("sonavelle-").append(StoreTag());
    m_socketPath = folder + "/" + name + ".sock";
    m_lockPath = folder + "/" + name + ".lock";
}

CSingleInstance::~CSingleInstance()
{
    // Listening ends before the lock is released: the socket file is removed while we still hold
    // the lock, so it cannot be one that the next editor has just made.
    StopListening();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

// Returns the previous reader so that the caller can put it back; an empty one restores the kernel
// query.
CSingleInstance::PeerUidReader CSingleInstance::SetPeerUidReader(PeerUidReader reader)
{
    std::lock_guard<std::mutex> guard(g_readerLock);
    PeerUidReader old = Reader();
    Reader() = reader ? std::move(reader) : PeerUidReader(ReadPeerUid);
    return old;
}

// A false result with an empty m_strLockError means another process holds the lock; any other
// failure leaves a text there. The lock lasts as long as the descriptor stays open, and the file
// itself is left in place afterwards.
bool CSingleInstance::Acquire()
{
    if (m_lockFd >= 0 || m_bAlone)
        return true;
    m_strLockError.clear();
    // O_NOFOLLOW refuses a symbolic link as the lock file. O_CLOEXEC keeps a started program from
    // inheriting the descriptor, which would hold the lock after this editor has ended.
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_strLockError = "The lock file " + m_lockPath + " could not be created: " + std::strerror(errno) + ".";
        return false;
    }
    struct stat st{};
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // is locked next.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        m_strLockError = "The lock file " + m_lockPath + " is not a file of this user.";
        ::close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by another editor: that is no error, the start is handed over.
        if (errno != EWOULDBLOCK)
            m_strLockError = "The lock file " + m_lockPath + " could not be locked: " + std::strerror(errno) + ".";
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool CSingleInstance::Listen(std::function<bool(const std::string&)> onRequest)
{
    if (m_lockFd < 0 || m_listenFd >= 0)
        return false;
    sockaddr_un addr;
    if (!FillAddress(m_socketPath, addr))
        return false;
    // We hold the lock, so a socket left there belongs to an editor that ended.
    ::unlink(m_socketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The socket file gets its rights at bind, so the mask has to be narrow at that moment. It
    // applies to the whole process and is therefore put back at once.
    mode_t old = umask(077);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    umask(old);
    if (!bound || ::listen(fd, 8) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(fd);
        if (bound)
            ::unlink(m_socketPath.c_str());
        return false;
    }
    m_listenFd = fd;
    m_onRequest = std::move(onRequest);
    // The thread starts last because Serve reads m_listenFd, m_wake and m_onRequest without a
    // lock.
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSingleInstance::SetAudioReceiver(std::function<void(ReceivedAudioHandover)> onAudio, std::string folder,
                                       AudioHandoverLimits limits)
{
    // Ignored once the serving thread runs, since hand-over threads read these three members
    // unguarded.
    if (m_thread.joinable())
        return;
    m_onAudio = std::move(onAudio);
    m_strAudioFolder = std::move(folder);
    m_audioLimits = limits;
}

// Takes over fd and closes it on every path. The prefix holds the bytes of the block that arrived
// together with the request line.
void CSingleInstance::StartHandover(int fd, std::string prefix)
{
    JoinFinishedHandovers(false);
    if (!m_onAudio || m_handovers.size() >= kMaxHandovers) {
        [[maybe_unused]] ssize_t w = ::send(fd, "2\n", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    // The thread keeps a pointer to this element's done flag, so m_handovers must be a container
    // whose elements stay where they are when others are added or erased.
    Handover& h = m_handovers.emplace_back();
    // The wake pipe is never drained: once a stop is asked it stays readable
    // and ends every wait of a hand-over in progress.
    const int stopFd = m_wake[0];
    h.thread = std::thread([this, fd, prefix = std::move(prefix), stopFd, done = &h.done] {
        ReceivedAudioHandover received;
        std::string error;
        const bool ok = ReceiveAudioHandover(fd, prefix, m_strAudioFolder, m_audioLimits, stopFd, &received, &error);
        // The answer is "2" whatever came of it.
        timeval tv{};
        tv.tv_sec = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // The descriptor was accepted as non-blocking; the flag is cleared so that the send can
        // wait up to the one second set above.
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        [[maybe_unused]] ssize_t w = ::send(fd, "2\n", 2, MSG_NOSIGNAL);
        ::close(fd);
        // The receiver is called on this hand-over thread, after the client has had its answer and
        // the connection is closed.
        if (ok)
            m_onAudio(std::move(received));
        // Set as the very last step, so that joining a thread marked as done hardly waits.
        done->store(true);
    });
}

void CSingleInstance::JoinFinishedHandovers(bool all)
{
    for (auto it = m_handovers.begin(); it != m_handovers.end();) {
        if (all || it->done.load()) {
            it->thread.join();
            it = m_handovers.erase(it);
        } else {
            ++it;
        }
    }
}

// The order matters: the serving thread is joined first because it alone adds hand-overs, then
// those are joined, and only then is the pipe they wait on closed. A second call finds nothing
// left to do. It must not be called from the request or audio callback, as that thread would then
// join itself.
void CSingleInstance::StopListening()
{
    if (m_thread.joinable()) {
        char c = 'q';
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    JoinFinishedHandovers(true);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(m_socketPath.c_str());
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Gives back a word only if it is exactly one of the four known requests. A missing newline, an
// overlong line or any other word yields an empty string, which Serve answers with "NO".
std::string CSingleInstance::RequestOf(std::string_view received)
{
    const std::size_t end = received.find('\n');
    if (end == std::string_view::npos || end > kMaxRequestBytes)
        return {};
    const std::string_view word = received.substr(0, end);
    for (const char* known : {kShow, kOpen, kQuit, kHandover})
        if (word == known)
            return std::string(word);
    return {};
}

void CSingleInstance::Serve()
{
    // Every client has one short deadline for its whole request and is
    // served beside the others: a client that sends nothing, or one byte at
    // a time, holds up nobody and is dropped when its time is up.
    struct Client {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        std::string received;
    };
    std::vector<Client> clients;
    auto drop = [&](std::size_t i) {
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        std::vector<pollfd> fds = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        int timeoutMs = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Client& c : clients) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
            const int ms = static_cast<int>(std::clamp<long long>(left, 0, 60000));
            // The nearest deadline sets the wait: clients with 1200 and 300 ms left give 300, and
            // an overdue one gives 0. Without clients it stays -1 and poll waits until something
            // happens.
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        // Clients first (their slots in fds follow the two fixed ones), from
        // the last so that dropping one keeps the others' indices.
        for (std::size_t i = clients.size(); i-- > 0;) {
            const short ready = fds[2 + i].revents;
            Client& c = clients[i];
            if (ready) {
                // Room for the longest allowed request together with its newline.
                char buf[kMaxRequestBytes + 1];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (n > 0)
                    c.received.append(buf, static_cast<std::size_t>(n));
                else if (c.received.find('\n') == std::string::npos)
                    c.received += '\n'; // the client ended its request by closing
                const bool complete = c.received.find('\n') != std::string::npos;
                if (complete || n <= 0 || c.received.size() > kMaxRequestBytes) {
                    const std::string request = RequestOf(c.received);
                    if (request == kHandover) {
                        // The block follows the line; a thread of its own reads it.
                        const int fd = c.fd;
                        std::string prefix = c.received.substr(c.received.find('\n') + 1);
                        // Erased without drop, because the descriptor must stay open for the
                        // hand-over. The reference c is invalid from here on, which is why fd and
                        // prefix were copied out first.
                        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
                        StartHandover(fd, std::move(prefix));
                        continue;
                    }
                    // The callback runs on this serving thread, so other clients wait until it
                    // returns.
                    const bool accepted = !request.empty() && m_onRequest && m_onRequest(request);
                    // Three bytes into an empty socket buffer: never blocks.
                    [[maybe_unused]] ssize_t w = ::send(c.fd, accepted ? "OK\n" : "NO\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
                    drop(i);
                }
            } else if (std::chrono::steady_clock::now() >= c.deadline) {
                drop(i);
            }
        }
        // New clients are added only after the loop above, which relies on clients[i] matching
        // fds[2 + i].
        if (fds[0].revents & POLLIN) {
            int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                uid_t peer = uid_t(-1);
                bool known;
                {
                    std::lock_guard<std::mutex> guard(g_readerLock);
                    known = Reader()(client, &peer);
                }
                if (!known || peer != getuid() || clients.size() >= kMaxPendingClients) {
                    ::close(client); // another user, or too many at once: nothing read
                } else {
                    clients.push_back({client, std::chrono::steady_clock::now() + kRequestDeadline, {}});
                }
            }
        }
    }
    // Clients still waiting at the stop are closed without an answer.
    for (const Client& c : clients)
        ::close(c.fd);
}

// Only with Connected does the caller get a descriptor, which it must then close; in every other
// case *fd stays -1.
OwnListener ConnectToOwnListener(const std::string& path, int timeoutSeconds, int* fd)
{
    *fd = -1;
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return OwnListener::PathTooLong;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return OwnListener::NoSocket;
    SetTimeouts(s, timeoutSeconds);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(s);
        return OwnListener::NobodyListens;
    }
    // A socket someone else put there gets nothing of ours.
    uid_t peer = uid_t(-1);
    // Calls ReadPeerUid directly, so a reader set through SetPeerUidReader affects only the
    // accepting side.
    if (!ReadPeerUid(s, &peer) || peer != getuid()) {
        ::close(s);
        return OwnListener::Foreign;
    }
    *fd = s;
    return OwnListener::Connected;
}

// True only if the listener answered "OK"; a refusal, a time-out and a missing listener all give
// false.
bool CSingleInstance::Send(const std::string& request) const
{
    int fd = -1;
    if (ConnectToOwnListener(m_socketPath, 5, &fd) != OwnListener::Connected)
        return false;
    const std::string line = request + "\n";
    const bool ok = SendAll(fd, line.data(), line.size()) && ReadLine(fd) == "OK";
    ::close(fd);
    return ok;
}

// Quotes every argument, so that SplitCommandLine restores the same list: the arguments a b and
// c"d become "a b" "c\"d", and an empty one survives as "".
std::string JoinCommandLine(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args) {
        if (!out.empty())
            out += ' ';
        out += '"';
        for (char c : a) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        std::string arg;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            // A backslash escapes only a quote or another backslash; before anything else it is an
            // ordinary character, so C:\dir is kept as written.
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                arg += text[++i];
            } else if (c == '"') {
                // Quotes switch the mode without ending the argument: a" "b is the single argument
                // a b. An unclosed quote runs to the end of the text.
                quoted = !quoted;
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                arg += c;
            }
        }
        out.push_back(arg);
    }
    return out;
}
