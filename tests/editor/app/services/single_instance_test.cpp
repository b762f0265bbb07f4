// The single-instance channel between two editors of one user, driven from
// one process with two channel objects (the program's own start-up is tested
// with real processes in the shell tests).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "appservices/single_instance.h"
#include "testsupport/test_home.h"

namespace {

struct Channel : ::testing::Test {
    std::string folder = SvTestHome() + "/run";
    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    std::mutex lock;
    std::vector<std::string> received;
    std::function<bool(const std::string&)> Recorder()
    {
        return [this](const std::string& r) {
            std::lock_guard<std::mutex> g(lock);
            received.push_back(r);
            return true;
        };
    }
};

} // namespace

TEST_F(Channel, OnlyTheFirstHoldsTheLockUntilItEnds)
{
    auto first = std::make_unique<CSingleInstance>(folder, "editor");
    ASSERT_TRUE(first->Acquire());
    CSingleInstance second(folder, "editor");
    EXPECT_FALSE(second.Acquire());
    EXPECT_EQ(second.GetLockError(), "") << "a lock held by another editor is no error";
    CSingleInstance other(folder, "another-store");
    EXPECT_TRUE(other.Acquire());
    first.reset();
    EXPECT_TRUE(second.Acquire());
}

TEST_F(Channel, ALockFileThatCannotBeMadeSaysWhy)
{
    // Something else (a folder) where the lock file belongs: no editor holds
    // the lock, and the start must not be told that one runs.
    CSingleInstance blocked(folder, "blocked");
    std::filesystem::create_directories(blocked.LockPath());
    EXPECT_FALSE(blocked.Acquire());
    EXPECT_NE(blocked.GetLockError().find(blocked.LockPath()), std::string::npos) << blocked.GetLockError();
}

TEST_F(Channel, RequestsReachTheListenerAndNothingElseDoes)
{
    CSingleInstance first(folder, "editor");
    ASSERT_TRUE(first.Acquire());
    CSingleInstance second(folder, "editor");
    // Before the first listens (its window does not exist yet) nobody answers.
    EXPECT_FALSE(second.Send(CSingleInstance::kShow));
    ASSERT_TRUE(first.Listen(Recorder()));
    EXPECT_TRUE(second.Send(CSingleInstance::kShow));
    EXPECT_TRUE(second.Send(CSingleInstance::kOpen));
    EXPECT_FALSE(second.Send("rm -rf /"));
    first.StopListening();
    EXPECT_FALSE(second.Send(CSingleInstance::kQuit));
    EXPECT_FALSE(std::filesystem::exists(first.SocketPath()));
    EXPECT_EQ(received, (std::vector<std::string>{"SHOW", "OPEN"}));
}

TEST_F(Channel, ListenerRemovesASocketLeftByAnEditorThatCrashed)
{
    CSingleInstance first(folder, "editor");
    ASSERT_TRUE(first.Acquire());
    { std::ofstream(first.SocketPath()) << "stale"; }
    ASSERT_TRUE(first.Listen(Recorder()));
    EXPECT_TRUE(CSingleInstance(folder, "editor").Send(CSingleInstance::kShow));
}

TEST_F(Channel, ConnectionsOfAnotherUserAreRefused)
{
    CSingleInstance first(folder, "editor");
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(first.Listen(Recorder()));
    std::atomic<int> asked{0};
    auto previous = CSingleInstance::SetPeerUidReader([&](int, uid_t* uid) {
        ++asked;
        *uid = getuid() + 1;
        return true;
    });
    EXPECT_FALSE(CSingleInstance(folder, "editor").Send(CSingleInstance::kQuit));
    // Credentials that cannot be read count as a stranger too.
    CSingleInstance::SetPeerUidReader([&](int, uid_t*) {
        ++asked;
        return false;
    });
    EXPECT_FALSE(CSingleInstance(folder, "editor").Send(CSingleInstance::kShow));
    CSingleInstance::SetPeerUidReader(previous);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(CSingleInstance(folder, "editor").Send(CSingleInstance::kShow));
}

namespace {

// A client of the same user that connects and then sends nothing (or too little).
int ConnectSilently(const std::string& socketPath, const char* partial)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    if (*partial) {
        EXPECT_GT(::send(fd, partial, std::strlen(partial), MSG_NOSIGNAL), 0);
    }
    return fd;
}

// Whether the server has closed this connection, waiting at most `ms`.
bool ClosedByServer(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

} // namespace

TEST_F(Channel, SlowClientsHoldUpNobodyAndAreDroppedAtTheirDeadline)
{
    CSingleInstance first(folder, "editor");
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(first.Listen(Recorder()));
    // Several clients that never finish their request, as a stuck or hostile
    // process of the same user would.
    std::vector<int> slow;
    const auto connected = std::chrono::steady_clock::now();
    for (const char* partial : {"", "SH", "", "OPE"})
        slow.push_back(ConnectSilently(first.SocketPath(), partial));
    // A second start is answered at once, while the slow ones are still waited for.
    EXPECT_TRUE(CSingleInstance(folder, "editor").Send(CSingleInstance::kShow));
    // Still there, unless this thread was kept from running past their
    // deadline (a loaded machine): then nothing can be told from it.
    const bool beforeDeadline = std::chrono::steady_clock::now() - connected < CSingleInstance::kRequestDeadline;
    for (int fd : slow)
        EXPECT_FALSE(beforeDeadline && ClosedByServer(fd, 0)) << "dropped before its deadline";
    // Each slow client is dropped once its deadline has passed.
    for (int fd : slow) {
        EXPECT_TRUE(ClosedByServer(fd, 20 * static_cast<int>(CSingleInstance::kRequestDeadline.count())));
        ::close(fd);
    }
    EXPECT_TRUE(CSingleInstance(folder, "editor").Send(CSingleInstance::kOpen));
    EXPECT_EQ(received, (std::vector<std::string>{"SHOW", "OPEN"}));
}

TEST(RequestLine, OnlyOurWordsOnAShortFirstLineAreRequests)
{
    const struct {
        std::string received;
        std::string request;
    } cases[] = {
        {"SHOW\n", "SHOW"},
        {"OPEN\nQUIT\n", "OPEN"},
        {"QUIT\n", "QUIT"},
        {"SHOW", ""},          // no end of line yet
        {"show\n", ""},
        {"SHOW \n", ""},
        {"\n", ""},
        {std::string("SH\0W\n", 6), ""},
        {std::string(64, 'A') + "\n", ""},
        {std::string(200, 'A'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSingleInstance::RequestOf(c.received), c.request) << c.received;
}

TEST(CommandLine, JoinAndSplitKeepEveryArgument)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/music/song.wav"},
        {"/music/my song.wav", "b.wav"},
        {"quote\"in", "back\\slash", "trailing\\"},
        {"", "tab\there"},
    };
    for (const auto& args : cases)
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args);
    EXPECT_EQ(SplitCommandLine("  plain  words \"and quoted\" "),
              (std::vector<std::string>{"plain", "words", "and quoted"}));
}
