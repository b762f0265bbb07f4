#pragma once
// Immutable blocks of samples and their level summaries.
//
// A block holds up to a few ten thousand frames of one channel layout at one
// resolution. Once made it never changes: documents, clones, undo snapshots
// and clipboard copies refer to the same block, and the block gives its disk
// space back when the last reference goes. Silent blocks hold no samples at
// all and cost no disk.
//
// Every block has min/max/sum-of-squares summaries per channel over buckets
// of `fineStep` frames and of `coarseStep` frames, and over the whole block,
// so an envelope of any range is read from a few summaries per block instead
// of its samples. The coarse ones and the totals live in the block; the fine
// ones are paged (summary_cache.h).
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace sv::engine {

class BlockStore;

// Leaves new elements uninitialised: sample buffers are always filled right
// after they are sized, and zeroing half a megabyte per block costs as much
// as summarising it.
template <class T>
struct NoInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoInitAllocator<U>;
    };
    NoInitAllocator() noexcept = default;
    template <class U>
    NoInitAllocator(const NoInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};

// Interleaved float samples of one block.
using SampleBuffer = std::vector<float, NoInitAllocator<float>>;

// Sample buffers are recycled: a block's worth of fresh memory costs page
// faults on every first touch, which the stream paths would pay per block.
// A buffer of `samples` elements, its contents undefined.
SampleBuffer AcquireBuffer(std::size_t samples);
// Shares a filled buffer; its memory goes back to the pool with the last reference.
std::shared_ptr<const SampleBuffer> ShareBuffer(SampleBuffer buffer);
// Gives a buffer no longer needed back to the pool.
void RecycleBuffer(SampleBuffer buffer);

struct LevelStat;
// One level of a block's summaries, bucket-major: bucket i of channel c at
// i * channels + c.
using SummaryLevel = std::vector<LevelStat>;

struct LevelStat {
    float min = 0.0f;
    float max = 0.0f;
    float sumSq = 0.0f;
    std::uint32_t frames = 0;

    void Merge(const LevelStat& o)
    {
        if (o.frames == 0) return;
        if (frames == 0) { *this = o; return; }
        if (o.min < min) min = o.min;
        if (o.max > max) max = o.max;
        sumSq += o.sumSq;
        frames += o.frames;
    }
};

class Block : public std::enable_shared_from_this<Block> {
public:
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::uint32_t Frames() const { return frames_; }
    int Channels() const { return channels_; }
    // 8, 16, 24, 32; 0 for a silent block.
    int Bits() const { return bits_; }
    bool IsSilent() const { return bits_ == 0; }
    std::uint64_t Id() const { return id_; }
    std::uint64_t DiskBytes() const { return extentBytes_; }

    // The block's samples as floats, frames x channels, from the memory
    // cache or read from disk. Null for a silent block or on a read failure.
    std::shared_ptr<const SampleBuffer> Samples() const;
    // Frames [first, first + count) of the block into dst (count x Channels()
    // floats, interleaved): copied from the memory cache when it holds the
    // block, else only those frames' bytes read from disk and decoded,
    // leaving the cache as it was. For readers that take a small part of a
    // block, which Samples would make pay for a whole block's read, decoding
    // and place in the cache. False for a silent block, a range past the
    // end or a read failure.
    bool ReadFrames(std::uint32_t first, std::uint32_t count, float* dst) const;
    // Writes the samples to the block's place on disk (the cache does this
    // when it lets go of a block written since it was made).
    bool WriteBack(const SampleBuffer& samples) const;

    std::uint32_t FineStep() const { return fineStep_; }
    std::uint32_t CoarseStep() const { return coarseStep_; }
    // Summary of coarse bucket i for a channel.
    const LevelStat& CoarseStat(std::uint32_t bucket, int channel) const
    {
        return coarse_[static_cast<std::size_t>(bucket) * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(channel)];
    }
    // The fine level, from the summary cache or summarised again from the
    // samples (a block read at most). Null for a silent block or when the
    // samples cannot be read.
    std::shared_ptr<const SummaryLevel> FineLevel() const;
    const LevelStat& Total(int channel) const { return total_[static_cast<std::size_t>(channel)]; }

private:
    friend class BlockStore;
    Block() = default;
    // Summarises the block's samples: keeps the coarse level and the totals,
    // hands the fine level to the summary cache.
    void Summarise(const float* samples);
    SummaryLevel FineSummaries(const float* samples) const;

    std::shared_ptr<BlockStore> store_;
    std::uint64_t id_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t extentBytes_ = 0;
    std::uint32_t frames_ = 0;
    std::uint32_t fineStep_ = 1;
    std::uint32_t coarseStep_ = 1;
    int channels_ = 1;
    int bits_ = 0;
    std::vector<LevelStat> coarse_;
    std::vector<LevelStat> total_;
};

using BlockRef = std::shared_ptr<const Block>;

} // namespace sv::engine
