#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "common/AudioQueue.h"

namespace {

// Floats that name their own position in the stream, so any loss,
// duplication or reordering shows in the values read back.
std::vector<float> Ramp(int count, int first)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<float>(first));
    return v;
}

void ExpectRamp(const std::vector<float>& v, int first)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], static_cast<float>(first + static_cast<int>(i))) << "index " << i;
}

} // namespace

TEST(AudioQueue, GrowsOnlyWhenTheRingWouldFill)
{
    struct Case {
        int alreadyQueued;
        int write;
        int expectedCapacity;
    };
    const Case cases[] = {
        {0, 2047, 2048},         // capacity - 1 queued: still fits
        {0, 2048, 4096},         // one more: grows by the step
        {2047, 1, 4096},
        {0, 5000, 2048 + 5000},  // a larger write grows by its own size, in one step
        {1000, 3000, 2048 + 3000},
    };
    for (const Case& c : cases) {
        CAudioQueue q;
        q.Write(Ramp(c.alreadyQueued, 0).data(), c.alreadyQueued);
        q.Write(Ramp(c.write, c.alreadyQueued).data(), c.write);
        EXPECT_EQ(q.GetCapacity(), c.expectedCapacity) << c.alreadyQueued << " + " << c.write;
        const int total = c.alreadyQueued + c.write;
        EXPECT_EQ(q.GetCount(), total);
        std::vector<float> out(static_cast<std::size_t>(total));
        EXPECT_EQ(q.Read(out.data(), total), total);
        ExpectRamp(out, 0);
    }
}

TEST(AudioQueue, KeepsOrderAcrossTheRingEndAndAcrossGrowth)
{
    // Move the positions so that data wraps around the end of the storage,
    // then grow while wrapped: the queued floats must come out in order.
    CAudioQueue q(8, 4);
    int written = 0;
    int read = 0;
    auto write = [&](int n) {
        q.Write(Ramp(n, written).data(), n);
        written += n;
    };
    auto readAndCheck = [&](int n) {
        std::vector<float> out(static_cast<std::size_t>(n));
        ASSERT_EQ(q.Read(out.data(), n), n);
        ExpectRamp(out, read);
        read += n;
    };
    write(6);
    readAndCheck(5);
    write(6);           // wraps: indices 6, 7, 0..3
    EXPECT_EQ(q.GetCapacity(), 8);
    readAndCheck(3);
    write(5);           // 4 + 5 >= 8: grows while the data is wrapped
    EXPECT_EQ(q.GetCapacity(), 13);
    EXPECT_EQ(q.GetReadPosition(), 0);
    EXPECT_EQ(q.GetWritePosition(), 9);
    readAndCheck(9);
    EXPECT_EQ(q.GetCount(), 0);
}

TEST(AudioQueue, ReadNeverTakesMoreThanIsQueued)
{
    CAudioQueue q;
    std::vector<float> out(16, -1.0f);
    EXPECT_EQ(q.Read(out.data(), 16), 0);
    q.Write(Ramp(3, 10).data(), 3);
    EXPECT_EQ(q.Read(out.data(), 16), 3);
    EXPECT_EQ(out[2], 12.0f);
    EXPECT_EQ(out[3], -1.0f);
    EXPECT_EQ(q.GetCount(), 0);
    // A later write starts where the stream left off, not behind it.
    q.Write(Ramp(2, 13).data(), 2);
    EXPECT_EQ(q.Read(out.data(), 2), 2);
    EXPECT_EQ(out[0], 13.0f);
    EXPECT_EQ(q.Read(out.data(), -5), 0);
    q.Write(nullptr, 0);
    EXPECT_EQ(q.GetCount(), 0);
}

TEST(AudioQueue, ResetEmptiesAndRestartsPositions)
{
    CAudioQueue q;
    q.Write(Ramp(100, 0).data(), 100);
    std::vector<float> out(40);
    q.Read(out.data(), 40);
    q.Reset();
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.GetReadPosition(), 0);
    EXPECT_EQ(q.GetWritePosition(), 0);
    q.Write(Ramp(5, 7).data(), 5);
    ASSERT_EQ(q.Read(out.data(), 40), 5);
    EXPECT_EQ(out[0], 7.0f);
}

TEST(AudioQueue, ConcurrentWriterAndReaderLoseAndDuplicateNothing)
{
    // Blocks of odd sizes make the writes wrap and grow at varying points
    // while the reader drains in other sizes.
    constexpr int kTotal = 400000;
    CAudioQueue q;
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        int next = 0;
        int size = 1;
        while (next < kTotal) {
            const int n = std::min(size, kTotal - next);
            q.Write(Ramp(n, next).data(), n);
            next += n;
            size = size % 3001 + 7;
        }
        writerDone = true;
    });
    std::vector<float> received;
    received.reserve(kTotal);
    std::vector<float> block(1500);
    for (;;) {
        const bool finished = writerDone.load();
        const int n = q.Read(block.data(), static_cast<int>(block.size()));
        received.insert(received.end(), block.begin(), block.begin() + n);
        if (finished && n == 0) break;
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kTotal));
    ExpectRamp(received, 0);
}
