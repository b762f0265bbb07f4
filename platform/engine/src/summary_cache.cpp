// The cache of fine level summaries (see summary_cache.h).
#include "summary_cache.h"

namespace sv::engine {

SummaryCache& SummaryCache::Instance()
{
    static auto* cache = new SummaryCache(); // outlives blocks destroyed at exit
    return *cache;
}

std::shared_ptr<const SummaryLevel> SummaryCache::Find(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    // Moves the node to the recently used end without reallocating it, so the stored iterator
    // stays valid.
    lru_.splice(lru_.end(), lru_, it->second.use);
    return it->second.level;
}

void SummaryCache::Put(std::uint64_t id, std::shared_ptr<const SummaryLevel> level)
{
    // Declared before the lock, so it is destroyed after the unlock and levels are freed outside
    // the mutex.
    std::vector<std::shared_ptr<const SummaryLevel>> dropped;
    std::lock_guard lock(mutex_);
    auto [it, added] = entries_.try_emplace(id);
    Entry& e = it->second;
    if (added) {
        e.use = lru_.insert(lru_.end(), id);
    } else {
        // The replaced level's size comes off before the new one's is added, keeping bytes_ the
        // sum over all entries.
        bytes_ -= SizeOf(*e.level);
        dropped.push_back(std::move(e.level));
        lru_.splice(lru_.end(), lru_, e.use);
    }
    bytes_ += SizeOf(*level);
    e.level = std::move(level);
    // The new level is last in line, yet it goes too if it alone exceeds the capacity.
    TrimLocked(dropped);
}

void SummaryCache::Forget(std::uint64_t id)
{
    std::shared_ptr<const SummaryLevel> dropped;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    bytes_ -= SizeOf(*it->second.level);
    lru_.erase(it->second.use);
    dropped = std::move(it->second.level);
    entries_.erase(it);
}

void SummaryCache::SetCapacity(std::size_t bytes)
{
    std::vector<std::shared_ptr<const SummaryLevel>> dropped;
    std::lock_guard lock(mutex_);
    capacity_ = bytes;
    TrimLocked(dropped);
}

std::size_t SummaryCache::Bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

void SummaryCache::TrimLocked(std::vector<std::shared_ptr<const SummaryLevel>>& dropped)
{
    // With capacity 100, levels of 60 and 50 bytes total 110, so the older 60 goes and 50 stays.
    // Each id in lru_ has an entry, so the lookup succeeds.
    while (bytes_ > capacity_ && !lru_.empty()) {
        auto it = entries_.find(lru_.front());
        lru_.pop_front();
        // The size must be read before the move empties the pointer.
        bytes_ -= SizeOf(*it->second.level);
        dropped.push_back(std::move(it->second.level));
        entries_.erase(it);
    }
}

} // namespace sv::engine
