// The single-instance channel between two editors of one user, driven from
// one process with two channel objects (the program's own start-up is tested
// with real processes in the shell tests).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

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
