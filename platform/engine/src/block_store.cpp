// The block store: private session folders, extents of the pool file, and
// making blocks.
#include "block_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "sample_codec.h"
#include "work_counters.h"
#include "win32/fd_io.h"

namespace sv::engine {

namespace {

constexpr std::uint64_t kPage = 4096;
constexpr const char* kSessionPrefix = "sv-engine-";

std::atomic<std::uint32_t> g_blockFrames{65536};
std::atomic<std::uint64_t> g_nextBlockId{1};

std::uint64_t RoundUp(std::uint64_t v) { return (v + kPage - 1) / kPage * kPage; }

// Folders of live stores, removed at exit even when objects leak.
std::mutex g_liveMutex;
std::set<std::string>& LiveFolders()
{
    static auto* folders = new std::set<std::string>();
    return *folders;
}
std::map<std::string, std::weak_ptr<BlockStore>>& StoresByBase()
{
    static auto* stores = new std::map<std::string, std::weak_ptr<BlockStore>>();
    return *stores;
}
std::set<std::string>& CleanedBases()
{
    static auto* bases = new std::set<std::string>();
    return *bases;
}

void RemoveLiveFoldersAtExit()
{
    std::lock_guard lock(g_liveMutex);
    for (const auto& f : LiveFolders()) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
    }
    LiveFolders().clear();
}

void RegisterExitHandlerOnce()
{
    static bool registered = [] { return std::atexit(RemoveLiveFoldersAtExit) == 0; }();
    (void)registered;
}

bool IsOwnedDirectory(const std::string& path)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// True when the session whose folder this is has ended: its lock file can be
// locked, or (crash before the lock existed) its process is gone.
bool SessionIsStale(const std::string& folder, const std::string& name)
{
    std::string lockPath = folder + "/lock";
    int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd); // closing drops the lock we may have taken
        return stale;
    }
    // name is "sv-engine-<pid>-XXXXXX"
    long pid = std::strtol(name.c_str() + std::strlen(kSessionPrefix), nullptr, 10);
    if (pid <= 0) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace
std::uint32_t BlockFrames() { return g_blockFrames.load(std::memory_order_relaxed); }
void SetBlockFramesInternal(std::uint32_t frames)
{
    g_blockFrames.store(std::clamp<std::uint32_t>(frames, 16u, 1u << 20), std::memory_order_relaxed);
}

// ---- BlockStore ----

std::shared_ptr<BlockStore> BlockStore::ForBase(const std::string& baseFolder)
{
    if (baseFolder.empty()) return nullptr;
    std::error_code ec;
    std::string base = std::filesystem::weakly_canonical(baseFolder, ec).string();
    if (ec || base.empty()) base = baseFolder;
    {
        std::lock_guard lock(g_liveMutex);
        auto it = StoresByBase().find(base);
        if (it != StoresByBase().end())
            if (auto live = it->second.lock()) return live;
    }
    bool firstInBase;
    {
        std::lock_guard lock(g_liveMutex);
        firstInBase = CleanedBases().insert(base).second;
    }
    if (firstInBase) RemoveStaleSessions(base);
    std::shared_ptr<BlockStore> store(new BlockStore());
    if (!store->Open(base)) return nullptr;
    std::lock_guard lock(g_liveMutex);
    auto& slot = StoresByBase()[base];
    if (auto raced = slot.lock()) return raced;
    slot = store;
    return store;
}

bool BlockStore::Open(const std::string& baseFolder)
{
    base_ = baseFolder;
    struct stat st{};
    if (stat(baseFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string pattern = baseFolder + "/" + kSessionPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    folder_ = buf.data();
    RegisterExitHandlerOnce();
    {
        std::lock_guard lock(g_liveMutex);
        LiveFolders().insert(folder_);
    }
    std::string lockPath = folder_ + "/lock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    std::string poolPattern = folder_ + "/blocks-XXXXXX";
    std::vector<char> pbuf(poolPattern.begin(), poolPattern.end());
    pbuf.push_back('\0');
    poolFd_ = mkostemp(pbuf.data(), O_CLOEXEC);
    if (poolFd_ < 0) return false;
    poolPath_ = pbuf.data();
    return true;
}

BlockStore::~BlockStore()
{
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        stopFreer_ = true;
        freeCv_.notify_all();
    }
    if (freer_.joinable()) {
        if (freer_.get_id() == std::this_thread::get_id())
            freer_.detach();
        else
            freer_.join();
    }
    if (poolFd_ >= 0) close(poolFd_);
    if (lockFd_ >= 0) close(lockFd_);
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::lock_guard lock(g_liveMutex);
        LiveFolders().erase(folder_);
    }
}

void BlockStore::RemoveStaleSessions(const std::string& baseFolder)
{
    DIR* dir = opendir(baseFolder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.rfind(kSessionPrefix, 0) != 0) continue;
        std::string path = baseFolder + "/" + name;
        {
            std::lock_guard lock(g_liveMutex);
            if (LiveFolders().count(path)) continue;
        }
        if (!IsOwnedDirectory(path)) continue;
        if (SessionIsStale(path, name)) stale.push_back(path);
    }
    closedir(dir);
    for (const auto& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

std::uint64_t BlockStore::AllocateExtent(std::uint64_t bytes, bool* grown)
{
    *grown = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The smallest free range that fits (the lowest of equal ones): a
        // lookup, not a walk over every hole the file has.
        auto fit = freeBySize_.lower_bound({bytes, 0});
        if (fit != freeBySize_.end()) {
            Count(Counters().freeRangesSeen);
            const std::uint64_t offset = fit->second;
            const std::uint64_t rest = fit->first - bytes;
            EraseFreeLocked(free_.find(offset));
            if (rest) InsertFreeLocked(offset + bytes, rest);
            return offset;
        }
        // The file grows only when it is not being cut.
        if (!cutting_) break;
        freeCv_.wait(lock);
    }
    std::uint64_t offset = end_;
    end_ += bytes;
    *grown = true;
    return offset;
}

void BlockStore::InsertFreeLocked(std::uint64_t offset, std::uint64_t bytes)
{
    free_[offset] = bytes;
    freeBySize_.emplace(bytes, offset);
}

void BlockStore::EraseFreeLocked(std::map<std::uint64_t, std::uint64_t>::iterator it)
{
    freeBySize_.erase({it->second, it->first});
    free_.erase(it);
}

void BlockStore::FreeExtent(std::uint64_t offset, std::uint64_t bytes)
{
    // Handing the space back can make the file system write the range out
    // first, which must not stall whoever dropped the last reference (often
    // the user interface letting go of undo history): a worker of the store
    // does it.
    std::lock_guard lock(mutex_);
    pendingFree_.emplace_back(offset, bytes);
    if (!freer_.joinable()) freer_ = std::thread([this] { FreeLoop(); });
    freeCv_.notify_all();
}

// Adds a range to the free map, merging neighbours. Under mutex_.
void BlockStore::AddFreeLocked(std::uint64_t offset, std::uint64_t bytes)
{
    auto next = free_.lower_bound(offset);
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            offset = prev->first;
            bytes += prev->second;
            EraseFreeLocked(prev);
        }
    }
    if (next != free_.end() && offset + bytes == next->first) {
        bytes += next->second;
        EraseFreeLocked(next);
    }
    InsertFreeLocked(offset, bytes);
}

void BlockStore::FreeLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        freeCv_.wait(lock, [this] { return stopFreer_ || !pendingFree_.empty(); });
        if (stopFreer_) return;
        auto batch = std::move(pendingFree_);
        pendingFree_.clear();
        freeing_ = true;
        // Ranges that join the free space at the end of the file are cut off
        // with it; only the others need their holes punched.
        std::sort(batch.begin(), batch.end());
        std::uint64_t tail = end_;
        for (bool grew = true; grew;) {
            grew = false;
            auto f = free_.empty() ? free_.end() : std::prev(free_.end());
            if (f != free_.end() && f->first + f->second == tail) {
                tail = f->first;
                grew = true;
            }
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
                if (it->first < tail && it->first + it->second == tail) {
                    tail = it->first;
                    grew = true;
                }
            }
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> punch;
        for (auto& r : batch)
            if (r.first < tail) punch.push_back(r);
        // Cutting the file drops its pages without writing them, but it can
        // wait for pages being written: it runs without the lock, so whoever
        // frees or reuses space meanwhile does not wait for the disk. Free
        // ranges past the cut leave the map, and the file does not grow
        // until the cut is done.
        const std::uint64_t cutEnd = end_;
        const bool cut = tail < cutEnd;
        if (cut) {
            while (!free_.empty() && std::prev(free_.end())->first >= tail) EraseFreeLocked(std::prev(free_.end()));
            cutting_ = true;
        }
        lock.unlock();
        // A store that is going away removes the whole file: the rest of
        // the batch is not worth waiting for.
        for (auto& r : punch) {
            if (stopping_.load(std::memory_order_relaxed)) break;
            (void)fallocate(poolFd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(r.first),
                            static_cast<off_t>(r.second));
        }
        const bool cutDone = cut && !stopping_.load(std::memory_order_relaxed) &&
                             ftruncate(poolFd_, static_cast<off_t>(tail)) == 0;
        lock.lock();
        if (cut) {
            if (cutDone) {
                end_ = tail;
                reservedEnd_ = std::min(reservedEnd_, tail);
            }
            else
                AddFreeLocked(tail, cutEnd - tail);
            cutting_ = false;
        }
        for (auto& r : punch) AddFreeLocked(r.first, r.second);
        freeing_ = false;
        freeCv_.notify_all();
    }
}

void BlockStore::WaitForFrees() const
{
    std::unique_lock lock(mutex_);
    freeCv_.wait(lock, [this] { return pendingFree_.empty() && !freeing_; });
}

bool BlockStore::WriteExtent(std::uint64_t offset, const void* src, std::size_t bytes)
{
    return WriteFullyAt(poolFd_, src, bytes, offset);
}

bool BlockStore::ReadExtent(std::uint64_t offset, void* dst, std::size_t bytes) const
{
    return ReadFullyAt(poolFd_, dst, bytes, offset);
}

std::uint64_t BlockStore::DiskBytes() const
{
    WaitForFrees();
    struct stat st{};
    if (fstat(poolFd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

namespace {
void SetSteps(Block& b, std::uint32_t blockFrames, std::uint32_t& fine, std::uint32_t& coarse)
{
    (void)b;
    fine = std::max<std::uint32_t>(1, blockFrames / 64);
    coarse = std::max<std::uint32_t>(fine, blockFrames / 4);
    coarse = coarse / fine * fine; // whole fine buckets per coarse bucket
}
} // namespace

bool BlockStore::ReserveDisk(std::uint64_t offset, std::uint64_t bytes, bool grown)
{
    if (!grown) return fallocate(poolFd_, 0, static_cast<off_t>(offset), static_cast<off_t>(bytes)) == 0;
    constexpr std::uint64_t kAhead = 8u << 20;
    std::lock_guard grow(growMutex_);
    std::uint64_t from;
    {
        std::lock_guard lock(mutex_);
        if (offset + bytes <= reservedEnd_) return true;
        from = std::max(offset, reservedEnd_);
    }
    // Ahead when the disk has room for it, else just what the block needs.
    std::uint64_t to = offset + bytes + kAhead;
    if (fallocate(poolFd_, 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0) {
        to = offset + bytes;
        if (fallocate(poolFd_, 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0) return false;
    }
    std::lock_guard lock(mutex_);
    reservedEnd_ = std::max(reservedEnd_, to);
    return true;
}

BlockRef BlockStore::Create(SampleBuffer samples, std::uint32_t frames, int channels, int bits, DitherState* dither)
{
    if (samples.size() < static_cast<std::size_t>(frames) * static_cast<std::size_t>(std::max(channels, 0))) return nullptr;
    auto block = Reserve(frames, channels, bits);
    if (block) Fill(block, std::move(samples), dither);
    return block;
}

std::shared_ptr<Block> BlockStore::Reserve(std::uint32_t frames, int channels, int bits)
{
    if (frames == 0 || channels <= 0 || !IsValidBits(bits)) return nullptr;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    std::shared_ptr<Block> block(new Block());
    block->id_ = g_nextBlockId.fetch_add(1, std::memory_order_relaxed);
    block->frames_ = frames;
    block->channels_ = channels;
    block->bits_ = bits;
    SetSteps(*block, std::max(BlockFrames(), frames), block->fineStep_, block->coarseStep_);

    const std::uint64_t extent = RoundUp(count * BytesPerSample(bits));
    bool grown = false;
    const std::uint64_t offset = AllocateExtent(extent, &grown);
    // Reserve the disk now: a full disk fails the write that caused it, not a
    // later eviction.
    if (!ReserveDisk(offset, extent, grown)) {
        FreeExtent(offset, extent);
        return nullptr;
    }
    block->store_ = shared_from_this();
    block->offset_ = offset;
    block->extentBytes_ = extent;
    LiveBlockBytes().fetch_add(extent, std::memory_order_relaxed);
    Count(Counters().blocksMade);
    return block;
}

void BlockStore::Fill(const std::shared_ptr<Block>& block, SampleBuffer samples, DitherState* dither)
{
    const std::size_t count = static_cast<std::size_t>(block->frames_) * static_cast<std::size_t>(block->channels_);
    samples.resize(count);
    // Quantise (with the stream's dither), keep what the disk will hold, and
    // write it while it is at hand: encoding it again later, on whichever
    // thread makes the cache let go of it, would cost as much again.
    bool written;
    Count(Counters().blocksWritten);
    if (block->bits_ == 32) {
        written = block->store_->WriteExtent(block->offset_, samples.data(), count * sizeof(float));
    } else {
        const std::size_t bytes = count * BytesPerSample(block->bits_);
        std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[bytes]); // filled by the encoder
        QuantiseSamples(samples.data(), count, block->channels_, block->bits_, dither, raw.get());
        written = block->store_->WriteExtent(block->offset_, raw.get(), bytes);
    }
    block->Summarise(samples.data());
    // A block whose write failed stays in memory until a later write works.
    // One that is on disk does not enter the cache: whether it is read again
    // at all is up to its readers (a recording's blocks never are), and the
    // cache keeps only what was read.
    if (!written) BlockCache::Instance().Put(block->id_, ShareBuffer(std::move(samples)), block, true);
    else RecycleBuffer(std::move(samples));
}

BlockRef BlockStore::Silent(std::uint32_t frames, int channels)
{
    std::shared_ptr<Block> block(new Block());
    block->id_ = g_nextBlockId.fetch_add(1, std::memory_order_relaxed);
    block->frames_ = frames;
    block->channels_ = std::max(channels, 1);
    block->bits_ = 0;
    block->fineStep_ = frames;
    block->coarseStep_ = frames;
    LevelStat zero{0.0f, 0.0f, 0.0f, frames};
    block->coarse_.assign(static_cast<std::size_t>(block->channels_), zero);
    block->total_ = block->coarse_;
    return block;
}

} // namespace sv::engine
