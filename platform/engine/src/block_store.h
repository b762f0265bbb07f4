#pragma once
// The disk behind the blocks: one pool file in a private session folder.
//
// A store lives in a folder of its own (made with mkdtemp, mode 0700) inside
// a base temporary folder; the folder holds a lock file that the process
// keeps locked while it runs, and the pool file, created exclusively, where
// blocks are written at their own resolution in page-aligned extents. Freed
// extents are given back to the file system at once (hole punching; the file
// is cut when the end is freed) and reused by later blocks. The folder is
// removed when the store goes and, for stores still alive, at exit. A session
// folder whose lock nobody holds belonged to a process that is gone; the
// first store made in a base folder removes those of the same user.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <thread>
#include <utility>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "block.h"

namespace sv::engine {

class DitherState;

class BlockStore : public std::enable_shared_from_this<BlockStore> {
public:
    ~BlockStore();

    // The store inside a base folder, shared by everyone who asks for the same
    // folder while it lives. Null when the folder cannot hold our files.
    static std::shared_ptr<BlockStore> ForBase(const std::string& baseFolder);

    // A block of frames x channels floats stored at `bits`. dither, when
    // given, quantises integer resolutions with its state. Null on disk errors.
    // The samples vector (frames x channels) is taken over (kept in memory
    // only while it cannot be written).
    BlockRef Create(SampleBuffer samples, std::uint32_t frames, int channels, int bits, DitherState* dither);
    // Create in two steps, so the second can run on another thread: Reserve
    // makes the block and its place on disk (null on disk errors, so a full
    // disk shows to the caller at once); Fill gives it its samples (frames x
    // channels, quantised with dither when given) and must run, once, before
    // anyone else sees the block.
    std::shared_ptr<Block> Reserve(std::uint32_t frames, int channels, int bits);
    static void Fill(const std::shared_ptr<Block>& block, SampleBuffer samples, DitherState* dither);
    // A silent block (no disk).
    static BlockRef Silent(std::uint32_t frames, int channels);

    const std::string& Folder() const { return folder_; }
    // Bytes the pool file occupies on disk once the frees under way are done.
    std::uint64_t DiskBytes() const;
    // Waits until space of dropped blocks has been handed back.
    void WaitForFrees() const;

    // Session folders of this user whose process is gone are removed.
    static void RemoveStaleSessions(const std::string& baseFolder);

    bool ReadExtent(std::uint64_t offset, void* dst, std::size_t bytes) const;
    bool WriteExtent(std::uint64_t offset, const void* src, std::size_t bytes);
    // Queues the range to be handed back; a worker does it.
    void FreeExtent(std::uint64_t offset, std::uint64_t bytes);

private:
    void FreeLoop();
    void AddFreeLocked(std::uint64_t offset, std::uint64_t bytes);
    BlockStore() = default;
    bool Open(const std::string& baseFolder);
    // A place for `bytes`; *grown tells whether it lies past the file's old end.
    std::uint64_t AllocateExtent(std::uint64_t bytes, bool* grown);
    // Reserves the disk under a new extent: a reused hole exactly, growth of
    // the file a few megabytes ahead, so a stream of new blocks costs one
    // reservation (and one wait for the file's lock) per few blocks.
    bool ReserveDisk(std::uint64_t offset, std::uint64_t bytes, bool grown);

    std::string base_;
    std::string folder_;
    std::string poolPath_;
    int poolFd_ = -1;
    int lockFd_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable freeCv_;
    void InsertFreeLocked(std::uint64_t offset, std::uint64_t bytes);
    void EraseFreeLocked(std::map<std::uint64_t, std::uint64_t>::iterator it);
    std::map<std::uint64_t, std::uint64_t> free_; // offset -> bytes, coalesced
    std::set<std::pair<std::uint64_t, std::uint64_t>> freeBySize_; // (bytes, offset) of free_
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pendingFree_;
    bool freeing_ = false;
    bool cutting_ = false; // the freer is cutting the file's end, outside the lock
    bool stopFreer_ = false;
    std::atomic<bool> stopping_{false}; // read by the freer without the lock
    std::thread freer_;
    std::uint64_t end_ = 0;
    std::uint64_t reservedEnd_ = 0; // the file's disk is reserved up to here (under mutex_)
    std::mutex growMutex_;          // one growth reservation at a time
};

// Decoded samples of recently read blocks, shared by all stores.
//
// New blocks are written to their reserved place as they are made (on the
// thread that stores them, usually a worker beside the writer) and do not
// enter the cache: the cache holds what was read, so a recording or an
// import costs no memory for blocks nobody reads back, and readers going
// through a block in small steps find it here after the first. A block whose
// write failed enters the cache dirty: the cache writes it out when it lets
// go of it, and keeps it in memory while that write fails too, rather than
// losing it.
class BlockCache {
public:
    static BlockCache& Instance();
    std::shared_ptr<const SampleBuffer> Find(std::uint64_t id);
    // dirty: the samples are not on disk yet; owner writes them.
    void Put(std::uint64_t id, std::shared_ptr<const SampleBuffer> samples, std::weak_ptr<const Block> owner, bool dirty);
    void Forget(std::uint64_t id);
    void SetCapacity(std::size_t bytes);
    // Writes every block not yet on disk (for measuring disk use).
    void WriteBackAll();

private:
    struct Entry {
        std::shared_ptr<const SampleBuffer> samples;
        std::weak_ptr<const Block> owner;
        std::list<std::uint64_t>::iterator use; // place in lru_ unless evicting
        bool dirty = false;
        bool evicting = false;
    };
    struct Victim {
        std::uint64_t id;
        std::shared_ptr<const SampleBuffer> samples;
        std::weak_ptr<const Block> owner;
    };
    // Picks what must go to get under capacity: clean entries go at once,
    // dirty ones are returned to be written by the caller outside the lock
    // and stay findable until they are on disk.
    std::vector<Victim> PickVictimsLocked();
    void WriteVictims(std::vector<Victim> victims);
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> entries_; // bytes_ counts entries not being evicted
    // Ids of the entries not being evicted, least recently used first.
    std::list<std::uint64_t> lru_;
    std::size_t bytes_ = 0;
    std::size_t capacity_ = 16u << 20;
};

// Frames per block for blocks made from now on.
std::uint32_t BlockFrames();

} // namespace sv::engine
