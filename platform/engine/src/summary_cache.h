#pragma once
// The fine level summaries of blocks, paged like their samples.
//
// A block keeps its coarse summaries and its totals for good (a few ten
// bytes per channel), which answer every envelope whose columns are at least
// a coarse step wide: the whole-file and far-out views of any length. The
// fine level (64 buckets per block, the bulk of the summaries) is needed
// only for close views, so it lives in this cache instead: a block's level
// enters when the block is made or when a reader asks for it, and the least
// recently used levels go when the cache holds more than its capacity; a
// level that is gone is summarised again from the block's samples (through
// the block cache, so at most a block read). A ten-hour document therefore
// costs a fixed few megabytes of fine summaries, not one per block.
//
// Fine levels serve columns narrower than a coarse step (a quarter block),
// so a close view of a 2000-pixel window reaches at most 2000 coarse steps,
// 500 blocks: 1 MiB of levels in stereo, 4 MiB with eight channels, which
// the capacity holds.
//
// Thread-safe; levels are immutable once shared.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "block.h"

namespace sv::engine {

class SummaryCache {
public:
    static SummaryCache& Instance();
    std::shared_ptr<const SummaryLevel> Find(std::uint64_t id);
    void Put(std::uint64_t id, std::shared_ptr<const SummaryLevel> level);
    void Forget(std::uint64_t id);
    // Bytes of levels kept (4 MiB unless set); 0 keeps none.
    void SetCapacity(std::size_t bytes);
    std::size_t Bytes() const;

private:
    struct Entry {
        std::shared_ptr<const SummaryLevel> level;
        std::list<std::uint64_t>::iterator use;
    };
    static std::size_t SizeOf(const SummaryLevel& l) { return l.size() * sizeof(LevelStat) + sizeof(Entry) + 64; }
    // Lets go of the least recently used levels until under capacity; what
    // goes is moved to `dropped` so it is freed after the lock.
    void TrimLocked(std::vector<std::shared_ptr<const SummaryLevel>>& dropped);

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::list<std::uint64_t> lru_; // least recently used first
    std::size_t bytes_ = 0;
    std::size_t capacity_ = 4u << 20;
};

} // namespace sv::engine
