// The local server's loop with clients that misbehave: one stops in the
// middle of a request, one sends requests and never reads the answers. A
// third client is served all the same, and the two are let go in the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "com/local_server.h"
#include "com/marshal.h"
#include "local_channel.h"

namespace {

using namespace sv::com;

constexpr int kGenerousMs = 60000;

// The class object served: nothing is asked of it.
class CNothing final : public CComObject<CNothing, IUnknown> {};

const CLSID kServedClass = MakeGuid("{6A0E5C21-3B7D-4F19-8C2A-1D5E9B7F4A63}");

// A client socket connected to the class's server; -1 when it could not.
int Connect(bool nonBlocking)
{
    const std::string path = LocalServerSocketPath(kServedClass);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    if (nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// A framed QueryInterface on an object nobody exported: the server answers
// it without creating anything.
std::vector<std::uint8_t> QueryRequest()
{
    ComWireWriter w;
    w.U32(static_cast<std::uint32_t>(WireOp::QueryInterface));
    w.U64(0xFEEDull);
    w.Guid(IID_IUnknown);
    std::vector<std::uint8_t> frame;
    AppendFrame(frame, w.Bytes());
    return frame;
}

// True once the server has closed fd (end of file after what it sent),
// looking for at most limitMs.
bool ServerClosed(int fd, int limitMs)
{
    std::uint8_t sink[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
            if (n > 0)
                continue; // answers it never read: on to the end
        }
        if (left.count() <= 0)
            return false;
    }
}

TEST(ComLocalServer, AStalledClientHoldsUpNoOtherClient)
{
    CComPtr<CNothing> object = CNothing::Create();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kServedClass, object, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    // Held for the whole test: the server never runs out of users.
    CoAddRefServerProcess();
    std::vector<int> clients;
    std::thread loop([] { CoRunServerMessageLoop(); });
    // However the test ends: the clients go (which frees a server stuck on
    // one of them), then the loop.
    struct Ending {
        std::vector<int>& clients;
        std::thread& loop;
        ~Ending()
        {
            for (int fd : clients) ::close(fd);
            CoPostServerQuit();
            loop.join();
        }
    } ending{clients, loop};

    // Sends requests until its socket takes no more, never reading an answer.
    const int deaf = Connect(true);
    ASSERT_GE(deaf, 0);
    clients.push_back(deaf);
    const std::vector<std::uint8_t> request = QueryRequest();
    long sent = 0;
    for (int quiet = 0; quiet < 50 && sent < 1000000;) {
        const ssize_t n = ::send(deaf, request.data(), request.size(), MSG_NOSIGNAL);
        if (n == ssize_t(request.size())) {
            ++sent;
            quiet = 0;
            continue;
        }
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << "a whole request or none";
        // The server may still be taking requests in: give it a moment to
        // fill the socket up.
        pollfd p{deaf, POLLOUT, 0};
        if (::poll(&p, 1, 20) == 0)
            ++quiet;
    }
    ASSERT_GT(sent, 0);

    // Stops in the middle of a request: a length of 100, then 10 bytes.
    const int midFrame = Connect(false);
    ASSERT_GE(midFrame, 0);
    clients.push_back(midFrame);
    const std::uint8_t partial[14] = {100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(ssize_t(sizeof partial), ::send(midFrame, partial, sizeof partial, MSG_NOSIGNAL));

    // Another client asks and is answered while both still hang on.
    const int good = Connect(false);
    ASSERT_GE(good, 0);
    clients.push_back(good);
    ASSERT_EQ(ssize_t(request.size()), ::send(good, request.data(), request.size(), MSG_NOSIGNAL));
    std::vector<std::uint8_t> answer;
    ASSERT_EQ(ReadResult::Ok, ReadMessage(good, answer, kGenerousMs)) << "the third client was not served";
    ComWireReader r(answer.data(), answer.size());
    EXPECT_EQ(RPC_E_DISCONNECTED, r.Hr());
    EXPECT_FALSE(ServerClosed(midFrame, 0)) << "served only after the stalled client was dropped";

    // Each stalled client is dropped once its own deadline has passed; the
    // good one stays.
    EXPECT_TRUE(ServerClosed(midFrame, kGenerousMs));
    EXPECT_TRUE(ServerClosed(deaf, kGenerousMs));
    ASSERT_EQ(ssize_t(request.size()), ::send(good, request.data(), request.size(), MSG_NOSIGNAL));
    EXPECT_EQ(ReadResult::Ok, ReadMessage(good, answer, kGenerousMs));

    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
}

} // namespace
