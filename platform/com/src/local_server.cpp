// The server side of local servers: registered class objects listening on
// their sockets, the server-process count, and the message loop that runs
// every client's requests on the server's main thread.
#include "com/local_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "com/marshal.h"
#include "local_channel.h"

namespace {

using namespace sv::com;

// Tells the client that started this program (by activation) that the
// class object is registered: it passed one end of a socket pair.
constexpr const char* kReadyFdVariable = "SV_COM_READY_FD";

struct ClassEntry {
    CLSID clsid{};
    CComPtr<IUnknown> object;
    bool local = false;  // reachable from other processes
    bool inproc = false; // also registered for this process
    int listenFd = -1;
    std::string path;
};

struct Connection;

struct ServerState {
    std::mutex mutex;
    std::map<DWORD, ClassEntry> classes; // by cookie
    DWORD nextCookie = 1;
    std::atomic<long> processCount{0};
    std::atomic<bool> suspended{false}; // the count fell to 0: no more activations
    std::atomic<bool> quit{false};
    int wakeFd = -1;
    std::function<void()> releasedHandler;
    std::uint64_t nextObjectId = 1;
};

ServerState& State()
{
    static ServerState* state = [] {
        auto* s = new ServerState; // lives until exit; the loop may still run at static destruction
        s->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return s;
    }();
    return *state;
}

void Wake()
{
    const std::uint64_t one = 1;
    const ssize_t n = ::write(State().wakeFd, &one, sizeof one);
    (void)n; // a counter already at its limit wakes the loop as well
}

void StopListening(ClassEntry& entry)
{
    if (entry.listenFd < 0)
        return;
    // Unlink while still bound, so that the path never names a socket of a
    // newer server.
    ::unlink(entry.path.c_str());
    ::close(entry.listenFd);
    entry.listenFd = -1;
}

// Tells the client waiting for this program's start that it may connect.
void SignalReady()
{
    const char* text = std::getenv(kReadyFdVariable);
    if (!text)
        return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    ::unsetenv(kReadyFdVariable);
    struct stat st{};
    if (!end || *end != '\0' || fd < 3 || fd > 1 << 20 || ::fstat(static_cast<int>(fd), &st) != 0 ||
        !S_ISSOCK(st.st_mode))
        return; // not what an activating client passes

    const char ready = 1;
    const ssize_t n = ::send(static_cast<int>(fd), &ready, 1, MSG_NOSIGNAL);
    (void)n; // the client gave up waiting; nothing to do
    ::close(static_cast<int>(fd));
}

// Binds the class's socket; a socket file left by a dead server is replaced.
HRESULT Listen(ClassEntry& entry)
{
    entry.path = LocalServerSocketPath(entry.clsid);
    if (entry.path.empty())
        return E_ACCESSDENIED;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, entry.path.c_str(), entry.path.size() + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return E_FAIL;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            if (::chmod(entry.path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
                ::unlink(entry.path.c_str());
                ::close(fd);
                return E_FAIL;
            }
            entry.listenFd = fd;
            return S_OK;
        }
        const int bindErr = errno;
        ::close(fd);
        if (bindErr != EADDRINUSE)
            return E_FAIL;
        // Someone's socket: alive (another server of the class) or left over.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return E_FAIL;
        const bool alive = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ||
                           errno == EAGAIN;
        ::close(probe);
        if (alive)
            return CO_E_OBJISREG;
        ::unlink(entry.path.c_str());
    }
    return CO_E_OBJISREG;
}

using Clock = std::chrono::steady_clock;

// Each client has deadlines of its own, so one that stalls holds up nobody
// else: a request that has begun arrives whole within kRequestMs, and
// answers waiting to be sent move on within kAnswerMs (a client that never
// reads them is let go). A client that sends nothing is never dropped.
constexpr std::chrono::milliseconds kRequestMs{10000};
constexpr std::chrono::milliseconds kAnswerMs{10000};
// How much of a client's bytes is taken in one turn of the loop.
constexpr std::size_t kReceiveChunk = 64 * 1024;

// One client's connection: what it holds of this process, and its bytes in
// flight (the socket does not block: nothing a client does stops the loop).
struct Connection final : ComWireObjects {
    int fd = -1;
    std::map<std::uint64_t, CComPtr<IUnknown>> exported;
    long locks = 0;
    std::vector<std::uint8_t> received; // requests not yet served, the last one maybe partial
    std::vector<std::uint8_t> answers;  // framed answers not yet sent
    std::size_t sent = 0;               // of answers
    std::optional<Clock::time_point> requestDeadline;
    std::optional<Clock::time_point> answerDeadline;

    ~Connection() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    HRESULT Export(IUnknown* object, std::uint64_t* id) override
    {
        ServerState& s = State();
        {
            std::lock_guard lock(s.mutex);
            *id = s.nextObjectId++;
        }
        exported.emplace(*id, CComPtr<IUnknown>(object));
        CoAddRefServerProcess();
        return S_OK;
    }
    HRESULT Import(std::uint64_t, REFIID, void**) override { return E_NOTIMPL; } // clients do not hand us objects
    HRESULT LockServer(BOOL lock) override
    {
        if (lock) {
            ++locks;
            CoAddRefServerProcess();
        } else {
            if (locks == 0)
                return S_OK;
            --locks;
            CoReleaseServerProcess();
        }
        return S_OK;
    }

    void Unexport(std::uint64_t id)
    {
        auto it = exported.find(id);
        if (it == exported.end())
            return;
        {
            CComPtr<IUnknown> gone = std::move(it->second);
            exported.erase(it);
        } // the object is released before the count may fall to 0
        CoReleaseServerProcess();
    }

    // The client went away: everything it held is let go.
    void ReleaseAll()
    {
        while (!exported.empty()) Unexport(exported.begin()->first);
        while (locks > 0) LockServer(FALSE);
    }
};

// The interface pointer of object for iid, when it may cross.
HRESULT InterfaceFor(IUnknown* object, REFIID iid, CComPtr<IUnknown>& out, const ComInterfaceMarshaler** marshaler)
{
    *marshaler = nullptr;
    if (iid != IID_IUnknown) {
        *marshaler = ComFindInterfaceMarshaler(iid);
        if (!*marshaler)
            return E_NOINTERFACE;
    }
    return object->QueryInterface(iid, out.AsVoidOut());
}

// Answers one request; false when the connection is to be dropped.
bool Serve(Connection& c, const std::vector<std::uint8_t>& request)
{
    ComWireReader in(request.data(), request.size(), &c);
    const auto op = static_cast<WireOp>(in.U32());
    ComWireWriter reply(&c);
    std::vector<std::uint8_t> body;
    switch (op) {
    case WireOp::GetClassObject: {
        const CLSID clsid = in.Guid();
        const IID iid = in.Guid();
        if (!in.Ok())
            return false;
        HRESULT hr = CO_E_SERVER_STOPPING;
        CComPtr<IUnknown> object;
        if (!State().suspended.load()) {
            hr = REGDB_E_CLASSNOTREG;
            std::lock_guard lock(State().mutex);
            for (auto& [cookie, entry] : State().classes)
                if (entry.local && entry.clsid == clsid) {
                    object = entry.object;
                    hr = S_OK;
                    break;
                }
        }
        std::uint64_t id = 0;
        if (SUCCEEDED(hr)) {
            CComPtr<IUnknown> itf;
            const ComInterfaceMarshaler* m = nullptr;
            hr = InterfaceFor(object, iid, itf, &m);
            if (SUCCEEDED(hr)) {
                CComPtr<IUnknown> identity;
                hr = object->QueryInterface(IID_IUnknown, identity.AsVoidOut());
                if (SUCCEEDED(hr))
                    hr = c.Export(identity, &id);
            }
        }
        reply.Hr(hr);
        reply.U64(SUCCEEDED(hr) ? id : 0);
        break;
    }
    case WireOp::Call: {
        const std::uint64_t id = in.U64();
        const IID iid = in.Guid();
        const std::uint32_t method = in.U32();
        if (!in.Ok())
            return false;
        ComWireWriter out(&c);
        HRESULT hr = RPC_E_DISCONNECTED;
        if (auto it = c.exported.find(id); it != c.exported.end()) {
            CComPtr<IUnknown> object = it->second; // kept while the call runs
            CComPtr<IUnknown> itf;
            const ComInterfaceMarshaler* m = nullptr;
            hr = InterfaceFor(object, iid, itf, &m);
            if (SUCCEEDED(hr))
                hr = m ? m->stub(itf.Get(), method, in, out) : RPC_E_INVALID_DATA;
        }
        reply.Hr(hr);
        if (SUCCEEDED(hr)) {
            auto& bytes = out.Bytes();
            reply.Bytes().insert(reply.Bytes().end(), bytes.begin(), bytes.end());
        }
        break;
    }
    case WireOp::QueryInterface: {
        const std::uint64_t id = in.U64();
        const IID iid = in.Guid();
        if (!in.Ok())
            return false;
        HRESULT hr = RPC_E_DISCONNECTED;
        if (auto it = c.exported.find(id); it != c.exported.end()) {
            CComPtr<IUnknown> itf;
            const ComInterfaceMarshaler* m = nullptr;
            hr = InterfaceFor(it->second, iid, itf, &m);
        }
        reply.Hr(hr);
        break;
    }
    case WireOp::Release: {
        const std::uint64_t id = in.U64();
        if (!in.Ok())
            return false;
        c.Unexport(id);
        return true; // no answer
    }
    default: return false;
    }
    if (c.answers.empty())
        c.answerDeadline = Clock::now() + kAnswerMs;
    return AppendFrame(c.answers, reply.Bytes());
}

// What one send or recv on a client's non-blocking socket came to: bytes
// moved, interrupted (try again), nothing to move now, or the client gone
// (an error, or the end of its stream).
enum class SocketStep { kMoved, kRetry, kWouldBlock, kGone };
SocketStep StepOf(ssize_t n)
{
    if (n > 0) return SocketStep::kMoved;
    if (n < 0 && errno == EINTR) return SocketStep::kRetry;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SocketStep::kWouldBlock;
    return SocketStep::kGone;
}

// Sends what the socket takes of the waiting answers; false when the
// client is gone.
bool SendAnswers(Connection& c)
{
    while (c.sent < c.answers.size()) {
        const ssize_t n = ::send(c.fd, c.answers.data() + c.sent, c.answers.size() - c.sent, MSG_NOSIGNAL);
        const SocketStep step = StepOf(n);
        if (step == SocketStep::kRetry)
            continue;
        if (step != SocketStep::kMoved)
            return step == SocketStep::kWouldBlock; // true: the client is still there
        c.sent += static_cast<std::size_t>(n);
        c.answerDeadline = Clock::now() + kAnswerMs;
    }
    c.answers.clear();
    c.sent = 0;
    c.answerDeadline.reset();
    return true;
}

// Takes in what the client has sent; false when it is gone.
bool ReceiveRequests(Connection& c)
{
    std::uint8_t chunk[kReceiveChunk];
    for (;;) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        const SocketStep step = StepOf(n);
        if (step == SocketStep::kRetry)
            continue;
        if (step != SocketStep::kMoved)
            return step == SocketStep::kWouldBlock; // true: the client is still there
        c.received.insert(c.received.end(), chunk, chunk + n);
        return true;
    }
}

// Serves the whole requests received while their answers leave at once;
// waiting answers hold back further requests. False when the connection is
// to be dropped.
bool ServeReceived(Connection& c)
{
    std::size_t taken = 0;
    bool alive = true;
    while (alive) {
        if (!SendAnswers(c)) {
            alive = false;
            break;
        }
        if (!c.answers.empty())
            break;
        std::vector<std::uint8_t> request;
        std::size_t used = 0;
        const FrameState state = TakeFrame(c.received.data() + taken, c.received.size() - taken, request, used);
        if (state == FrameState::Partial)
            break;
        taken += used;
        c.requestDeadline.reset();
        alive = state == FrameState::Complete && Serve(c, request);
    }
    c.received.erase(c.received.begin(), c.received.begin() + static_cast<std::ptrdiff_t>(taken));
    if (c.received.empty())
        c.requestDeadline.reset();
    else if (!c.requestDeadline)
        c.requestDeadline = Clock::now() + kRequestMs;
    return alive;
}

bool Overdue(const Connection& c, Clock::time_point now)
{
    return (c.requestDeadline && now >= *c.requestDeadline) || (c.answerDeadline && now >= *c.answerDeadline);
}

// The poll time-out until the first client deadline; -1 when none.
int UntilFirstDeadline(const std::vector<std::unique_ptr<Connection>>& connections)
{
    std::optional<Clock::time_point> first;
    for (const auto& c : connections)
        for (const auto& d : {c->requestDeadline, c->answerDeadline})
            if (d && (!first || *d < *first))
                first = d;
    if (!first)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*first - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

void Accept(int listenFd, std::vector<std::unique_ptr<Connection>>& connections)
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (SameUserPeer(fd) < 0) {
            ::close(fd); // another user: not served
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        connections.push_back(std::move(c));
    }
}

} // namespace

HRESULT sv::com::ThisProcessLocalClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    CComPtr<IUnknown> object;
    {
        ServerState& s = State();
        std::lock_guard lock(s.mutex);
        for (auto& [cookie, entry] : s.classes)
            if (entry.local && entry.clsid == clsid)
                object = entry.object;
    }
    if (!object)
        return REGDB_E_CLASSNOTREG;
    return object->QueryInterface(riid, ppv);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags, DWORD* cookie)
{
    if (!cookie)
        return E_INVALIDARG;
    *cookie = 0;
    if (!classObject)
        return E_INVALIDARG;
    if (flags != REGCLS_MULTIPLEUSE || (clsctx & (CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER)) == 0)
        return E_INVALIDARG;
    ClassEntry entry;
    entry.clsid = clsid;
    entry.object = classObject;
    entry.local = (clsctx & CLSCTX_LOCAL_SERVER) != 0;
    if (clsctx & CLSCTX_INPROC_SERVER) {
        CComPtr<IClassFactory> factory;
        if (HRESULT hr = classObject->QueryInterface(IID_IClassFactory, factory.AsVoidOut()); FAILED(hr))
            return hr;
        if (HRESULT hr = CoRegisterClassFactory(clsid, factory); FAILED(hr))
            return hr;
        entry.inproc = true;
    }
    if (entry.local) {
        if (HRESULT hr = Listen(entry); FAILED(hr)) {
            if (entry.inproc)
                CoRevokeClassFactory(clsid);
            return hr;
        }
    }
    ServerState& s = State();
    {
        std::lock_guard lock(s.mutex);
        *cookie = s.nextCookie++;
        s.classes.emplace(*cookie, std::move(entry));
    }
    Wake();
    if (clsctx & CLSCTX_LOCAL_SERVER)
        SignalReady();
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    ServerState& s = State();
    ClassEntry entry;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.classes.find(cookie);
        if (it == s.classes.end())
            return CO_E_OBJNOTREG;
        entry = std::move(it->second);
        s.classes.erase(it);
    }
    StopListening(entry);
    if (entry.inproc)
        CoRevokeClassFactory(entry.clsid);
    Wake();
    return S_OK;
}

ULONG CoAddRefServerProcess()
{
    return static_cast<ULONG>(State().processCount.fetch_add(1) + 1);
}

ULONG CoReleaseServerProcess()
{
    ServerState& s = State();
    const long now = s.processCount.fetch_sub(1) - 1;
    if (now > 0)
        return static_cast<ULONG>(now);
    if (now < 0) {
        s.processCount.fetch_add(1); // more releases than references: ignored
        return 0;
    }
    s.suspended.store(true);
    Wake(); // the loop closes the sockets: the next client starts a fresh server
    std::function<void()> handler;
    {
        std::lock_guard lock(s.mutex);
        handler = s.releasedHandler;
    }
    if (handler)
        handler();
    return 0;
}

void CoSetServerProcessReleasedHandler(std::function<void()> handler)
{
    ServerState& s = State();
    std::lock_guard lock(s.mutex);
    s.releasedHandler = std::move(handler);
}

void CoPostServerQuit()
{
    State().quit.store(true);
    Wake();
}

HRESULT CoRunServerMessageLoop()
{
    ServerState& s = State();
    if (s.wakeFd < 0)
        return E_FAIL;
    std::vector<std::unique_ptr<Connection>> connections;
    HRESULT result = S_OK;
    while (!s.quit.load()) {
        std::vector<pollfd> fds;
        fds.push_back({s.wakeFd, POLLIN, 0});
        const std::size_t firstListener = fds.size();
        {
            std::lock_guard lock(s.mutex);
            for (auto& [cookie, entry] : s.classes) {
                if (s.suspended.load())
                    StopListening(entry);
                if (entry.listenFd >= 0)
                    fds.push_back({entry.listenFd, POLLIN, 0});
            }
        }
        const std::size_t firstConnection = fds.size();
        // A client's requests are read only while none of its answers wait.
        for (auto& c : connections) fds.push_back({c->fd, static_cast<short>(c->answers.empty() ? POLLIN : POLLOUT), 0});
        if (::poll(fds.data(), fds.size(), UntilFirstDeadline(connections)) < 0) {
            if (errno == EINTR)
                continue;
            result = E_FAIL;
            break;
        }
        if (fds[0].revents) {
            std::uint64_t count = 0;
            const ssize_t n = ::read(s.wakeFd, &count, sizeof count);
            (void)n;
        }
        for (std::size_t i = firstListener; i < firstConnection; ++i)
            if (fds[i].revents & POLLIN)
                Accept(fds[i].fd, connections);
        // Requests, one at a time, in the order the connections came.
        std::vector<Connection*> gone;
        for (std::size_t i = firstConnection; i < fds.size() && !s.quit.load(); ++i) {
            Connection& c = *connections[i - firstConnection];
            bool alive = true;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                alive = c.answers.empty() ? ReceiveRequests(c) : SendAnswers(c);
            else if (fds[i].revents & POLLOUT)
                alive = SendAnswers(c);
            if (alive && fds[i].revents)
                alive = ServeReceived(c);
            if (!alive || Overdue(c, Clock::now()))
                gone.push_back(&c);
        }
        for (Connection* c : gone) {
            c->ReleaseAll();
            std::erase_if(connections, [c](const auto& p) { return p.get() == c; });
        }
    }
    // Answers already made leave if the socket takes them; whatever clients
    // still hold is let go here, on this thread.
    for (auto& c : connections) {
        SendAnswers(*c);
        c->ReleaseAll();
    }
    connections.clear();
    return result;
}
