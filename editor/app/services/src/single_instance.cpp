#include "appservices/single_instance.h"

#include <cerrno>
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

namespace {

std::mutex g_readerLock;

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
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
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
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    return line;
}

void SetTimeouts(int fd)
{
    timeval tv{};
    tv.tv_sec = 5;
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
    StopListening();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

CSingleInstance::PeerUidReader CSingleInstance::SetPeerUidReader(PeerUidReader reader)
{
    std::lock_guard<std::mutex> guard(g_readerLock);
    PeerUidReader old = Reader();
    Reader() = reader ? std::move(reader) : PeerUidReader(ReadPeerUid);
    return old;
}

bool CSingleInstance::Acquire()
{
    if (m_lockFd >= 0 || m_bAlone)
        return true;
    m_strLockError.clear();
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_strLockError = "The lock file " + m_lockPath + " could not be created: " + std::strerror(errno) + ".";
        return false;
    }
    struct stat st{};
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
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSingleInstance::StopListening()
{
    if (m_thread.joinable()) {
        char c = 'q';
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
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

void CSingleInstance::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Answer(client);
                ::close(client);
            }
        }
    }
}

void CSingleInstance::Answer(int client)
{
    SetTimeouts(client);
    uid_t peer = uid_t(-1);
    bool known;
    {
        std::lock_guard<std::mutex> guard(g_readerLock);
        known = Reader()(client, &peer);
    }
    if (!known || peer != getuid())
        return; // another user: close without reading a byte
    std::string request = ReadLine(client);
    bool accepted = (request == kShow || request == kOpen || request == kQuit) && m_onRequest && m_onRequest(request);
    WriteAll(client, accepted ? "OK\n" : "NO\n");
}

bool CSingleInstance::Send(const std::string& request) const
{
    sockaddr_un addr;
    if (!FillAddress(m_socketPath, addr))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    SetTimeouts(fd);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    // The listener must be our own user too: a socket someone else put there
    // gets nothing of ours.
    uid_t peer = uid_t(-1);
    ok = ok && ReadPeerUid(fd, &peer) && peer == getuid();
    ok = ok && WriteAll(fd, request + "\n") && ReadLine(fd) == "OK";
    ::close(fd);
    return ok;
}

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
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                arg += text[++i];
            } else if (c == '"') {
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
