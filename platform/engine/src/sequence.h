#pragma once
// The frames of a document as a list of references into shared blocks.
//
// A Sequence is immutable once built and shared through shared_ptr: an edit
// builds a new list from pieces of the old one (splitting references, never
// samples) and publishes it, while readers keep the list they started with.
// Cost of an edit: the number of references, not the number of frames.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "block.h"

namespace sv::engine {

struct Segment {
    BlockRef block;
    std::uint32_t offset = 0; // first frame used in the block
    std::uint32_t frames = 0; // frames used from there
};

class Sequence {
public:
    Sequence() = default;
    explicit Sequence(std::vector<Segment> segments);

    std::int64_t Length() const { return ends_.empty() ? 0 : ends_.back(); }
    const std::vector<Segment>& Segments() const { return segments_; }
    // Index of the segment holding frame (frame < Length()).
    std::size_t Find(std::int64_t frame) const;
    std::int64_t SegmentStart(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

    // References covering frames [start, end) (clamped).
    std::vector<Segment> Slice(std::int64_t start, std::int64_t end) const;
    // A new sequence with [start, end) removed.
    std::shared_ptr<const Sequence> Erase(std::int64_t start, std::int64_t end) const;
    // A new sequence with the pieces inserted before frame position.
    std::shared_ptr<const Sequence> Splice(std::int64_t position, const std::vector<Segment>& pieces) const;

    // Copies frames [start, start + frames) as floats with `channels`
    // interleaved channels into dst (channel c takes the block's channel c,
    // or its last one). Returns frames copied; false data on read errors
    // becomes silence.
    std::int64_t Read(std::int64_t start, std::int64_t frames, int channels, float* dst) const;

    // Envelope of [start, end) in `columns` columns: per column, per channel,
    // min, max, rms, measured over whole summary steps (see
    // IAudioData::GetPeaks). Columns beyond the content stay zero.
    void Peaks(std::int64_t start, std::int64_t end, int columns, int channels, float* out) const;

    // Frames per cell of the overview (below).
    static constexpr std::int64_t kOverviewStep = 16384;

private:
    // Summaries of the whole sequence on a grid of kOverviewStep frames,
    // cell-major (cell k, channel c at k * channels + c), each cell made of
    // the whole coarse buckets of the blocks under it: a column many cells
    // wide reads a run of neighbouring cells instead of visiting a block
    // object (a cache miss each) per column. Made on the first such column
    // for a channel count; about 2 MiB per ten hours and channel.
    struct Overview {
        int channels = 0;
        // Cells reach at most this far past their grid bounds.
        std::int64_t overhang = 0;
        std::vector<LevelStat> cells;
    };
    std::shared_ptr<const Overview> OverviewFor(int channels) const;

    std::vector<Segment> segments_;
    std::vector<std::int64_t> ends_;
    mutable std::mutex overviewMutex_;
    mutable std::shared_ptr<const Overview> overview_;
};

using SequenceRef = std::shared_ptr<const Sequence>;

SequenceRef EmptySequence();

// Builds blocks from a stream of float frames.
//
// Frames are gathered into a block's worth; a full block gets its place on
// disk at once (so a full disk fails the write that caused it) and is then
// quantised, summarised and cached on a worker thread while the writer goes
// on. A few blocks are under way at a time (one when dithering, whose state
// runs from block to block); Flush and Take wait for them, in order.
class SequenceBuilder {
public:
    SequenceBuilder(std::shared_ptr<class BlockStore> store, int channels, int bits, class DitherState* dither);
    ~SequenceBuilder();
    SequenceBuilder(const SequenceBuilder&) = delete;
    SequenceBuilder& operator=(const SequenceBuilder&) = delete;
    // Appends frames x channels floats. False when a block could not be stored.
    bool Write(const float* samples, std::int64_t frames);
    // Room for frames in the block being gathered: up to *room frames at the
    // pointer, valid until Commit. Null when no buffer can be had.
    float* Room(std::uint32_t* room);
    // The first `frames` frames of the room hold samples. False when a block
    // could not be stored.
    bool Commit(std::uint32_t frames);
    // Appends references as they are (shares blocks); pending frames are stored first.
    bool AppendSegments(const std::vector<Segment>& pieces);
    // Stores the pending frames and waits for every block under way.
    bool Flush();
    std::vector<Segment> Take();
    std::int64_t Frames() const { return frames_; }
    int Channels() const { return channels_; }
    // For a float stream without dither: a block whose every value is
    // exact at 16 bits is kept at 16 bits (reading it back gives the very
    // same floats at half the disk, and a 16-bit document can share it).
    void NarrowExactBlocks(bool on) { narrowExact_ = on; }

private:
    struct Job;
    // Starts storing the pending frames as a block.
    bool StorePending();
    // Waits for the oldest block under way and appends it.
    void CollectOldest();

    std::shared_ptr<class BlockStore> store_;
    int channels_;
    int bits_;
    class DitherState* dither_;
    bool narrowExact_ = false;
    SampleBuffer pending_;
    std::uint32_t pendingFrames_ = 0;
    std::uint32_t blockFrames_;
    std::vector<std::shared_ptr<Job>> underWay_; // oldest first
    std::size_t maxUnderWay_;
    std::vector<Segment> out_;
    std::int64_t frames_ = 0;
};

} // namespace sv::engine
