// The client side of local servers: finding and starting the server
// program, the connection to it, and the proxies of its objects.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/local_server.h"
#include "com/marshal.h"
#include "local_channel.h"
#include "win32/registry.h"

extern char** environ;

namespace {

using namespace sv::com;
using Clock = std::chrono::steady_clock;

std::atomic<DWORD> g_activationMs{30000};
std::atomic<DWORD> g_callMs{30000};

// One client connection; every proxy made through one activation shares it.
// Calls go one at a time.
class Channel {
public:
    Channel(int fd, pid_t serverPid) : fd_(fd), serverPid_(serverPid) {}
    ~Channel() { ::close(fd_); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    pid_t ServerPid() const { return broken_.load() ? 0 : serverPid_; }

    // Sends request and reads its answer into reply: S_OK, RPC_E_TIMEOUT
    // (the server was ended) or RPC_E_DISCONNECTED.
    HRESULT Transact(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply)
    {
        std::lock_guard lock(mutex_);
        if (broken_.load())
            return RPC_E_DISCONNECTED;
        if (!SendMessage(fd_, request)) {
            Break(false);
            return RPC_E_DISCONNECTED;
        }
        switch (ReadMessage(fd_, reply, static_cast<int>(g_callMs.load()))) {
        case ReadResult::Ok: return S_OK;
        case ReadResult::TimedOut: Break(true); return RPC_E_TIMEOUT;
        default: Break(false); return RPC_E_DISCONNECTED;
        }
    }

    void Post(const std::vector<std::uint8_t>& message)
    {
        std::lock_guard lock(mutex_);
        if (!broken_.load() && !SendMessage(fd_, message))
            Break(false);
    }

private:
    // A server that does not answer in time is taken to hang: it is ended,
    // so that the next activation starts a fresh one instead of waiting on
    // it again. The pid came from the connected socket (same user checked).
    void Break(bool endServer)
    {
        broken_.store(true);
        if (endServer && serverPid_ > 0 && serverPid_ != ::getpid())
            ::kill(serverPid_, SIGKILL);
        ::shutdown(fd_, SHUT_RDWR);
    }

    std::mutex mutex_;
    int fd_;
    pid_t serverPid_;
    std::atomic<bool> broken_{false};
};

// The client's identity of one object of the server.
class RemoteObject final : public IUnknown, public ComRemoteObject, public ComWireObjects {
public:
    RemoteObject(std::shared_ptr<Channel> channel, std::uint64_t id) : channel_(std::move(channel)), id_(id) {}
    ~RemoteObject() override = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (void* known = FindProxy(riid)) {
            *ppv = known;
            AddRef();
            return S_OK;
        }
        const ComInterfaceMarshaler* marshaler = ComFindInterfaceMarshaler(riid);
        if (!marshaler)
            return E_NOINTERFACE; // could not be called across anyway
        ComWireWriter request;
        request.U32(static_cast<std::uint32_t>(WireOp::QueryInterface));
        request.U64(id_);
        request.Guid(riid);
        std::vector<std::uint8_t> reply;
        if (HRESULT hr = channel_->Transact(request.Bytes(), reply); FAILED(hr))
            return hr;
        ComWireReader r(reply.data(), reply.size());
        const HRESULT hr = r.Hr();
        if (!r.Ok())
            return RPC_E_INVALID_DATA;
        if (FAILED(hr))
            return hr;
        {
            std::lock_guard lock(mutex_);
            void* itf = nullptr;
            for (auto& [iid, proxy] : proxies_)
                if (iid == riid)
                    itf = proxy->InterfacePointer();
            if (!itf) {
                proxies_.emplace_back(riid, marshaler->makeProxy(this));
                itf = proxies_.back().second->InterfacePointer();
            }
            *ppv = itf;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) {
            ComWireWriter message;
            message.U32(static_cast<std::uint32_t>(WireOp::Release));
            message.U64(id_);
            channel_->Post(message.Bytes());
            delete this;
        }
        return left;
    }

    HRESULT Call(REFIID riid, std::uint32_t method, const ComWireWriter& in, std::vector<std::uint8_t>& out) override
    {
        out.clear();
        ComWireWriter request;
        request.U32(static_cast<std::uint32_t>(WireOp::Call));
        request.U64(id_);
        request.Guid(riid);
        request.U32(method);
        request.Bytes().insert(request.Bytes().end(), in.Bytes().begin(), in.Bytes().end());
        std::vector<std::uint8_t> reply;
        if (HRESULT hr = channel_->Transact(request.Bytes(), reply); FAILED(hr))
            return hr;
        if (reply.size() < 4)
            return RPC_E_INVALID_DATA;
        ComWireReader r(reply.data(), 4);
        const HRESULT hr = r.Hr();
        out.assign(reply.begin() + 4, reply.end());
        return hr;
    }
    ComWireObjects* Objects() override { return this; }

    HRESULT Export(IUnknown*, std::uint64_t*) override { return E_NOTIMPL; } // objects do not go to the server
    HRESULT Import(std::uint64_t id, REFIID riid, void** ppv) override
    {
        auto* object = new RemoteObject(channel_, id); // one reference
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return E_NOTIMPL; }

    pid_t ServerPid() const { return channel_->ServerPid(); }

private:
    void* FindProxy(REFIID riid)
    {
        std::lock_guard lock(mutex_);
        for (auto& [iid, proxy] : proxies_)
            if (iid == riid)
                return proxy->InterfacePointer();
        return nullptr;
    }

    std::shared_ptr<Channel> channel_;
    const std::uint64_t id_;
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    std::vector<std::pair<IID, std::unique_ptr<ComInterfaceProxy>>> proxies_;
};

// The program LocalServer32 names: an absolute path, in quotation marks or
// up to the first blank.
HRESULT FindServerProgram(REFCLSID clsid, std::string& program)
{
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\LocalServer32";
    std::string text;
    bool found = false;
    for (auto [root, path] : {std::pair{HKEY_CURRENT_USER, "Software\\Classes\\" + key}, std::pair{HKEY_CLASSES_ROOT, key}}) {
        HKEY h = nullptr;
        if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            continue;
        found = RegGetStringUtf8(h, nullptr, text) == ERROR_SUCCESS;
        RegCloseKey(h);
        if (found)
            break;
    }
    if (!found)
        return REGDB_E_CLASSNOTREG;
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return REGDB_E_CLASSNOTREG;
    if (text[at] == '"') {
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            return REGDB_E_CLASSNOTREG;
        program = text.substr(at + 1, end - at - 1);
    } else {
        program = text.substr(at, text.find_first_of(" \t", at) - at);
    }
    // Only a registered absolute path runs: nothing is searched for.
    if (program.empty() || program.front() != '/')
        return REGDB_E_CLASSNOTREG;
    if (::access(program.c_str(), X_OK) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    return S_OK;
}

std::shared_ptr<Channel> Connect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return nullptr;
    }
    const pid_t server = SameUserPeer(fd);
    if (server < 0) {
        ::close(fd); // not ours: never talk to it
        return nullptr;
    }
    return std::make_shared<Channel>(fd, server);
}

HRESULT RequestClassObject(const std::shared_ptr<Channel>& channel, REFCLSID clsid, REFIID riid, void** ppv)
{
    ComWireWriter request;
    request.U32(static_cast<std::uint32_t>(WireOp::GetClassObject));
    request.Guid(clsid);
    request.Guid(riid);
    std::vector<std::uint8_t> reply;
    if (HRESULT hr = channel->Transact(request.Bytes(), reply); FAILED(hr))
        return hr;
    ComWireReader r(reply.data(), reply.size());
    const HRESULT hr = r.Hr();
    const std::uint64_t id = r.U64();
    if (!r.Ok())
        return RPC_E_INVALID_DATA;
    if (FAILED(hr))
        return hr;
    auto* object = new RemoteObject(channel, id);
    const HRESULT qi = object->QueryInterface(riid, ppv);
    object->Release();
    return qi;
}

// Starts the server program and waits until it has registered its class
// object (it writes a byte to the socket it got as fd 3) or has ended.
HRESULT StartServer(const std::string& program, Clock::time_point deadline, pid_t* started)
{
    *started = 0;
    constexpr int kReadyFd = 3;
    // A socket pair rather than a pipe: the server's write cannot raise
    // SIGPIPE in it when we have given up waiting.
    int pipeFds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return E_FAIL;
    int readFd = pipeFds[0];
    int writeFd = pipeFds[1];
    if (writeFd == kReadyFd) { // dup2 onto itself would keep close-on-exec
        writeFd = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
        ::close(pipeFds[1]);
        if (writeFd < 0) {
            ::close(readFd);
            return E_FAIL;
        }
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "SV_COM_READY_FD=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("SV_COM_READY_FD=" + std::to_string(kReadyFd));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    std::string arg1 = kComEmbeddingSwitch;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeFd, kReadyFd);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeFd);
    if (rc != 0) {
        ::close(readFd);
        return CO_E_SERVER_EXEC_FAILURE;
    }
    *started = pid;
    // The server outlives this activation; its exit status is collected
    // so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();

    HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL); // never came up: it is not left running
            break;
        }
        pollfd p{readFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // time is checked above
        char byte = 0;
        const ssize_t n = ::read(readFd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 1)
            hr = S_OK; // registered
        break;         // else it ended without registering
    }
    ::close(readFd);
    return hr;
}

} // namespace

void CoSetLocalServerTimeouts(DWORD activationMs, DWORD callMs)
{
    g_activationMs.store(activationMs ? activationMs : 1);
    g_callMs.store(callMs ? callMs : 1);
}

HRESULT ComLocalServerGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (SUCCEEDED(ThisProcessLocalClassObject(clsid, riid, ppv)))
        return S_OK;
    std::string program;
    if (HRESULT hr = FindServerProgram(clsid, program); FAILED(hr))
        return hr;
    const std::string socketPath = LocalServerSocketPath(clsid);
    if (socketPath.empty())
        return CO_E_SERVER_EXEC_FAILURE;

    // One activation at a time in this process, so that two threads do not
    // start two servers.
    static std::mutex activation;
    std::lock_guard lock(activation);
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_activationMs.load());
    HRESULT startHr = S_OK;
    // Servers this activation started and then could not reach are not
    // left running (nobody could ever reach them).
    std::vector<pid_t> started;
    auto endStarted = [&](HRESULT hr) {
        for (pid_t pid : started)
            ::kill(pid, SIGTERM);
        return hr;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (auto channel = Connect(socketPath)) {
            HRESULT hr = RequestClassObject(channel, clsid, riid, ppv);
            // A server on its way out (or one that hung and was ended)
            // sends us to a fresh one.
            if (hr != CO_E_SERVER_STOPPING && hr != RPC_E_DISCONNECTED && hr != RPC_E_TIMEOUT)
                return hr;
        } else if (FAILED(startHr)) {
            return endStarted(startHr);
        }
        if (attempt == 2)
            break;
        pid_t pid = 0;
        startHr = StartServer(program, deadline, &pid);
        if (pid > 0)
            started.push_back(pid);
    }
    return endStarted(CO_E_SERVER_EXEC_FAILURE);
}

pid_t ComProxyServerProcessId(IUnknown* object)
{
    if (!object)
        return 0;
    CComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(IID_IUnknown, identity.AsVoidOut())) || !identity)
        return 0;
    auto* remote = dynamic_cast<RemoteObject*>(identity.Get());
    return remote ? remote->ServerPid() : 0;
}
