// The pipe a burn writes its tracks through, with a stand-in for the
// drive's writing thread: one that reads the whole track, and one that takes
// a few sectors and stops, as a burner that fails mid-track does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "cdengine/cd_engine.h"
#include "track_pipe.h"

namespace {

using namespace sv::cd;

constexpr int kGenerousMs = 60000;
constexpr int kStepMs = 20;
// Far more than a pipe holds.
constexpr std::size_t kTrackBytes = std::size_t(kSectorBytes) * 2000;

std::vector<std::uint8_t> Track()
{
    std::vector<std::uint8_t> bytes(kTrackBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 31 + i / 977);
    return bytes;
}

// Reads up to `limit` bytes from the read end (blocking) into `into`; fewer
// only at the end of the file.
void ReadUpTo(int fd, std::size_t limit, std::vector<std::uint8_t>& into)
{
    std::uint8_t chunk[4096];
    while (into.size() < limit) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - into.size()));
        if (n <= 0)
            return;
        into.insert(into.end(), chunk, chunk + n);
    }
}

TEST(CDTrackPipe, EveryByteReachesABurnerThatReadsOn)
{
    int fds[2];
    ASSERT_TRUE(OpenTrackPipe(fds));
    const std::vector<std::uint8_t> track = Track();
    std::vector<std::uint8_t> burned;
    std::thread burner([&] { ReadUpTo(fds[0], kTrackBytes, burned); });
    EXPECT_EQ(TrackPipeWrite::Done, WriteTrackPipe(fds[1], track.data(), track.size(), kStepMs, [] { return false; }));
    ::close(fds[1]);
    burner.join();
    ::close(fds[0]);
    EXPECT_TRUE(burned == track) << burned.size() << " bytes of " << track.size();
}

TEST(CDTrackPipe, AWriteEndsWithAnErrorOnceTheBurnerHasStopped)
{
    int fds[2];
    ASSERT_TRUE(OpenTrackPipe(fds));
    const std::vector<std::uint8_t> track = Track();
    // Takes three sectors and ends; the read end stays open, as the burn's
    // source keeps it until the disc is freed.
    std::atomic<bool> stopped{false};
    std::vector<std::uint8_t> burned;
    std::thread burner([&] {
        ReadUpTo(fds[0], 3 * kSectorBytes, burned);
        stopped.store(true);
    });
    auto writing = std::async(std::launch::async, [&] {
        return WriteTrackPipe(fds[1], track.data(), track.size(), kStepMs, [&] { return stopped.load(); });
    });
    const bool ended = writing.wait_for(std::chrono::milliseconds(kGenerousMs)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the writer still waits on a burner that has stopped";
    burner.join();
    // A writer stuck for good is let go by emptying the pipe under it.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    while (writing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::uint8_t sink[65536];
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, kStepMs) > 0)
            (void)!::read(fds[0], sink, sizeof sink);
    }
    if (ended) {
        EXPECT_EQ(TrackPipeWrite::ReaderStopped, writing.get());
    }
    EXPECT_EQ(std::size_t(3) * kSectorBytes, burned.size());
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
