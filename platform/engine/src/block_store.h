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
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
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
    // The samples vector (frames x channels) is taken over as the block's
    // cached decoded copy when it can be.
    BlockRef Create(SampleBuffer samples, std::uint32_t frames, int channels, int bits, DitherState* dither);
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
    std::uint64_t AllocateExtent(std::uint64_t bytes);

    std::string base_;
    std::string folder_;
    std::string poolPath_;
    int poolFd_ = -1;
    int lockFd_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable freeCv_;
    std::map<std::uint64_t, std::uint64_t> free_; // offset -> bytes, coalesced
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pendingFree_;
    bool freeing_ = false;
    bool stopFreer_ = false;
    std::thread freer_;
    std::uint64_t end_ = 0;
};

// Decoded samples of recently used blocks, shared by all stores.
//
// New blocks enter the cache before they reach the disk (their disk space is
// reserved when they are made, so a full disk shows at once): a block that
// dies young, such as a task result replaced by the next one, is never
// written, and one read back soon after is never read from disk. The cache
// writes a block out when it lets go of it; a block whose write fails stays
// in memory rather than being lost.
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
        std::uint64_t tick = 0;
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
    std::map<std::uint64_t, Entry> entries_; // bytes_ counts entries not being evicted
    std::size_t bytes_ = 0;
    std::size_t capacity_ = 64u << 20;
    std::uint64_t tick_ = 0;
};

// Frames per block for blocks made from now on.
std::uint32_t BlockFrames();

} // namespace sv::engine
