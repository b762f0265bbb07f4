// The memory cache of decoded blocks and its write-back to disk.
#include <mutex>

#include "block_store.h"
#include "work_counters.h"

namespace sv::engine {

// ---- BlockCache ----

BlockCache& BlockCache::Instance()
{
    static auto* cache = new BlockCache(); // outlives blocks destroyed at exit
    return *cache;
}

// A hit moves the id to the recently used end of lru_. An evicting entry is still returned, but it
// has no place in lru_, so its use iterator must not be touched.
std::shared_ptr<const SampleBuffer> BlockCache::Find(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    if (!it->second.evicting) lru_.splice(lru_.end(), lru_, it->second.use);
    return it->second.samples;
}

void BlockCache::Put(std::uint64_t id, std::shared_ptr<const SampleBuffer> samples, std::weak_ptr<const Block> owner,
                     bool dirty)
{
    std::vector<Victim> victims;
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = entries_.try_emplace(id);
        auto& e = it->second;
        // An entry that is still counted gives back its old size before the new one is added. A
        // new or evicting one has no list place, so it gets one.
        if (e.samples && !e.evicting) {
            bytes_ -= e.samples->size() * sizeof(float);
            lru_.splice(lru_.end(), lru_, e.use);
        } else {
            e.use = lru_.insert(lru_.end(), id);
        }
        (void)added;
        e.samples = std::move(samples);
        e.owner = std::move(owner);
        // A clean Put does not cancel a write still owed for this id.
        e.dirty = e.dirty || dirty;
        // Tells a WriteVictims under way to leave the entry alone.
        e.evicting = false;
        bytes_ += e.samples->size() * sizeof(float);
        victims = PickVictimsLocked();
    }
    // Called after the lock is released, since WriteVictims takes mutex_ itself.
    WriteVictims(std::move(victims));
}

void BlockCache::Forget(std::uint64_t id)
{
    std::shared_ptr<const SampleBuffer> dropped; // freed after the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // For an evicting entry, PickVictimsLocked has already taken off the bytes and the list place.
    if (!it->second.evicting) {
        bytes_ -= it->second.samples->size() * sizeof(float);
        lru_.erase(it->second.use);
    }
    dropped = std::move(it->second.samples);
    entries_.erase(it);
}

void BlockCache::SetCapacity(std::size_t bytes)
{
    std::vector<Victim> victims;
    {
        std::lock_guard lock(mutex_);
        capacity_ = bytes;
        // A lower limit takes effect at once; 0 evicts everything in lru_.
        victims = PickVictimsLocked();
    }
    WriteVictims(std::move(victims));
}

std::vector<BlockCache::Victim> BlockCache::PickVictimsLocked()
{
    std::vector<Victim> victims;
    // With the default 16 MiB, 32 stereo blocks of 65536 frames (524288 bytes each) fit exactly; a
    // 33rd pushes out the oldest.
    while (bytes_ > capacity_ && !lru_.empty()) {
        Count(Counters().cacheEntriesSeen);
        auto oldest = entries_.find(lru_.front());
        lru_.pop_front();
        bytes_ -= oldest->second.samples->size() * sizeof(float);
        if (oldest->second.dirty) {
            oldest->second.evicting = true;
            victims.push_back(Victim{oldest->first, oldest->second.samples, oldest->second.owner});
        } else {
            entries_.erase(oldest);
        }
    }
    return victims;
}

void BlockCache::WriteVictims(std::vector<Victim> victims)
{
    for (auto& v : victims) {
        // Stays true when the owner is gone, so the entry is erased without a write.
        bool written = true;
        // The owner is let go before the lock: its destructor may call Forget.
        if (auto owner = v.owner.lock()) written = owner->WriteBack(*v.samples);
        std::lock_guard lock(mutex_);
        auto it = entries_.find(v.id);
        if (it == entries_.end() || !it->second.evicting) continue; // forgotten or used again meanwhile
        if (written) {
            entries_.erase(it);
        } else {
            // Kept in memory rather than lost; tried again at a later eviction.
            it->second.evicting = false;
            // Goes to the recently used end, so other entries are tried first. bytes_ may stay
            // above capacity_ until the next Put or SetCapacity.
            it->second.use = lru_.insert(lru_.end(), v.id);
            bytes_ += it->second.samples->size() * sizeof(float);
        }
    }
}

void BlockCache::WriteBackAll()
{
    std::vector<Victim> dirty;
    {
        std::lock_guard lock(mutex_);
        // Evicting entries are already being written by WriteVictims. The copied pointers keep the
        // samples alive once the lock is released.
        for (auto& [id, e] : entries_)
            if (e.dirty && !e.evicting) dirty.push_back(Victim{id, e.samples, e.owner});
    }
    for (auto& v : dirty) {
        bool written = true;
        if (auto owner = v.owner.lock()) written = owner->WriteBack(*v.samples);
        if (!written) continue;
        std::lock_guard lock(mutex_);
        auto it = entries_.find(v.id);
        // A Put during the write may have swapped the buffer; only the one written counts as
        // clean. The entry stays cached, and a later eviction drops it without writing.
        if (it != entries_.end() && it->second.samples == v.samples) it->second.dirty = false;
    }
}

} // namespace sv::engine
