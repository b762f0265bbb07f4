// The disk behind the blocks: space given back, and session folders cleaned.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "block_store.h"
#include "engine_fixture.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

class BlockStoreTest : public EngineTest {};

// A base folder no store has seen yet in this process.
std::string FreshBase(const char* name)
{
    std::string pattern = TestTempFolder() + "/" + name + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::vector<std::string> Sessions(const std::string& base)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(base))
        if (e.path().filename().string().rfind("sv-engine-", 0) == 0) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(BlockStoreTest, FreedBlocksGiveTheirSpaceBackAndAreReused)
{
    const std::string base = FreshBase("reuse");
    auto store = sv::engine::BlockStore::ForBase(base);
    ASSERT_TRUE(store);
    struct stat st{};
    ASSERT_EQ(0, stat(store->Folder().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u) << "the session folder is private";

    sv::engine::SampleBuffer samples(4096 * 2, 0.25f);
    auto a = store->Create(samples, 4096, 2, 32, nullptr);
    auto b = store->Create(samples, 4096, 2, 32, nullptr);
    auto c = store->Create(samples, 4096, 2, 32, nullptr);
    ASSERT_TRUE(a && b && c);
    const auto full = store->DiskBytes();
    EXPECT_GE(full, 3u * 4096 * 2 * 4);
    b.reset(); // a hole in the middle
    EXPECT_LT(store->DiskBytes(), full);
    auto d = store->Create(samples, 4096, 2, 32, nullptr);
    EXPECT_EQ(full, store->DiskBytes()) << "the hole is used again";
    EXPECT_EQ(sv::engine::SampleBuffer(4096 * 2, 0.25f), *d->Samples());
    a.reset();
    c.reset();
    d.reset();
    EXPECT_EQ(0u, store->DiskBytes());
}

TEST_F(BlockStoreTest, SessionsOfEndedProcessesAreRemovedOthersKept)
{
    const std::string base = FreshBase("stale");
    // A session whose process was killed: created by a child, never cleaned.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the session is made here: the child must not wait on locks
        // that threads of the parent held when it was forked.
        auto store = sv::engine::BlockStore::ForBase(base);
        kill(getpid(), store ? SIGKILL : SIGTERM);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    auto leftover = Sessions(base);
    ASSERT_EQ(1u, leftover.size());

    // A session of a live process (its lock is held) and a foreign folder.
    const std::string live = base + "/sv-engine-1-live";
    fs::create_directories(live);
    int lockFd = open((live + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(0, flock(lockFd, LOCK_EX | LOCK_NB));
    const std::string other = base + "/unrelated";
    fs::create_directories(other);

    auto store = sv::engine::BlockStore::ForBase(base);
    ASSERT_TRUE(store);
    EXPECT_FALSE(fs::exists(leftover[0])) << "the killed session's folder is gone";
    EXPECT_TRUE(fs::exists(live)) << "a locked session belongs to a running process";
    EXPECT_TRUE(fs::exists(other));
    close(lockFd);

    const std::string mine = store->Folder();
    EXPECT_TRUE(fs::exists(mine));
    store.reset();
    EXPECT_FALSE(fs::exists(mine)) << "a store removes its folder when it goes";
}

} // namespace
