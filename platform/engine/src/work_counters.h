#pragma once
// Counts of the engine's internal steps whose number must grow in proportion
// to the work asked for (blocks written, frames read), never with the size of
// what is already held. Cheap relaxed counters; tests compare them between
// runs of different lengths to catch work that repeats over everything held.
#include <atomic>
#include <cstdint>

namespace sv::engine {

struct WorkCounters {
    std::atomic<std::uint64_t> blocksMade{0};       // blocks stored by BlockStore
    std::atomic<std::uint64_t> cacheEntriesSeen{0}; // cache entries looked at to pick what to let go
    std::atomic<std::uint64_t> freeRangesSeen{0};   // free disk ranges looked at to place a block
    std::atomic<std::uint64_t> segmentsCopied{0};   // segment references copied into new sequences
    std::atomic<std::uint64_t> blocksWritten{0};    // block samples written to disk (made or written back)

    void Reset()
    {
        blocksMade = 0;
        cacheEntriesSeen = 0;
        freeRangesSeen = 0;
        segmentsCopied = 0;
        blocksWritten = 0;
    }
};

WorkCounters& Counters();

// Bytes of disk the blocks alive now have reserved (not a counter of work:
// it goes down as blocks go, at once, while the file system is handed the
// space back by a worker).
std::atomic<std::uint64_t>& LiveBlockBytes();

inline void Count(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1)
{
    counter.fetch_add(n, std::memory_order_relaxed);
}

} // namespace sv::engine
