#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "block_store.h"
#include "sample_codec.h"
#include "work_counters.h"
#include "worker_pool.h"

namespace sv::engine {

Sequence::Sequence(std::vector<Segment> segments)
{
    Count(Counters().segmentsCopied, segments.size());
    segments_.reserve(segments.size());
    ends_.reserve(segments.size());
    std::int64_t end = 0;
    for (auto& s : segments) {
        if (s.frames == 0 || !s.block) continue;
        // Neighbouring pieces of one block join up again (undoing a split).
        if (!segments_.empty()) {
            Segment& last = segments_.back();
            if (last.block == s.block && last.offset + last.frames == s.offset) {
                last.frames += s.frames;
                end += s.frames;
                ends_.back() = end;
                continue;
            }
        }
        end += s.frames;
        segments_.push_back(std::move(s));
        ends_.push_back(end);
    }
}

SequenceRef EmptySequence()
{
    static const SequenceRef empty = std::make_shared<const Sequence>();
    return empty;
}

std::size_t Sequence::Find(std::int64_t frame) const
{
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), frame) - ends_.begin());
}

std::vector<Segment> Sequence::Slice(std::int64_t start, std::int64_t end) const
{
    std::vector<Segment> out;
    start = std::clamp<std::int64_t>(start, 0, Length());
    end = std::clamp<std::int64_t>(end, start, Length());
    if (start == end) return out;
    for (std::size_t i = Find(start); i < segments_.size(); ++i) {
        const std::int64_t segStart = SegmentStart(i);
        if (segStart >= end) break;
        const Segment& s = segments_[i];
        const std::int64_t from = std::max(start, segStart) - segStart;
        const std::int64_t to = std::min(end, ends_[i]) - segStart;
        out.push_back(Segment{s.block, s.offset + static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
    }
    return out;
}

SequenceRef Sequence::Erase(std::int64_t start, std::int64_t end) const
{
    auto pieces = Slice(0, start);
    auto tail = Slice(end, Length());
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    return std::make_shared<const Sequence>(std::move(pieces));
}

SequenceRef Sequence::Splice(std::int64_t position, const std::vector<Segment>& inserted) const
{
    position = std::clamp<std::int64_t>(position, 0, Length());
    auto pieces = Slice(0, position);
    pieces.insert(pieces.end(), inserted.begin(), inserted.end());
    auto tail = Slice(position, Length());
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    return std::make_shared<const Sequence>(std::move(pieces));
}

namespace {

// Reads a piece of at most a quarter of a block on its own (its bytes only,
// decoded straight into dst) when the block is not in the memory cache: a
// reader that takes a few thousand frames here and there (an analysis
// column, a spectrum window) would otherwise read and decode whole blocks
// and push out what other readers use. A second piece of the same block in
// a row on the same thread is a reader walking through it in small steps,
// which the whole block in the cache serves better: false then, as for a
// larger piece, a silent block or another channel layout (the caller reads
// the whole block). A failed read gives zeros, as the whole block's does.
bool ReadSmallPiece(const Block& block, std::uint32_t first, std::uint32_t frames, int channels, float* dst)
{
    thread_local std::uint64_t lastPiece = 0;
    if (block.IsSilent() || block.Channels() != channels || std::uint64_t{frames} * 4 > block.Frames()) return false;
    if (lastPiece == block.Id()) return false;
    lastPiece = block.Id();
    if (!block.ReadFrames(first, frames, dst))
        std::memset(dst, 0, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * sizeof(float));
    return true;
}

} // namespace

std::int64_t Sequence::Read(std::int64_t start, std::int64_t frames, int channels, float* dst) const
{
    if (start < 0 || frames <= 0 || start >= Length()) return 0;
    const std::int64_t end = std::min(Length(), start + frames);
    const std::size_t ch = static_cast<std::size_t>(channels);
    std::int64_t pos = start;
    for (std::size_t i = Find(start); i < segments_.size() && pos < end; ++i) {
        const Segment& s = segments_[i];
        const std::int64_t segStart = SegmentStart(i);
        const std::int64_t from = pos - segStart;
        const std::int64_t n = std::min(end, ends_[i]) - pos;
        float* out = dst + static_cast<std::size_t>(pos - start) * ch;
        if (ReadSmallPiece(*s.block, static_cast<std::uint32_t>(s.offset + from), static_cast<std::uint32_t>(n), channels, out)) {
            pos += n;
            continue;
        }
        std::shared_ptr<const SampleBuffer> samples;
        if (!s.block->IsSilent()) samples = s.block->Samples();
        if (!samples) {
            std::memset(out, 0, static_cast<std::size_t>(n) * ch * sizeof(float));
        } else {
            const std::size_t bch = static_cast<std::size_t>(s.block->Channels());
            const float* in = samples->data() + (static_cast<std::size_t>(s.offset) + static_cast<std::size_t>(from)) * bch;
            if (bch == ch) {
                std::memcpy(out, in, static_cast<std::size_t>(n) * ch * sizeof(float));
            } else {
                for (std::int64_t f = 0; f < n; ++f)
                    for (std::size_t c = 0; c < ch; ++c)
                        out[static_cast<std::size_t>(f) * ch + c] = in[static_cast<std::size_t>(f) * bch + std::min(c, bch - 1)];
            }
        }
        pos += n;
    }
    return pos - start;
}

namespace {

// Adds the summary of block frames [o1, o2) of one channel: the total for
// the whole block; else whole coarse buckets where they fit and fine buckets
// elsewhere; only coarse buckets without a fine level (the overview, or
// samples that cannot be read). The buckets at the edges count whole.
void AddSummaries(const Block& b, const SummaryLevel* fine, std::uint32_t o1, std::uint32_t o2, int channel, LevelStat& acc)
{
    if (b.IsSilent()) {
        acc.Merge(LevelStat{0.0f, 0.0f, 0.0f, o2 - o1});
        return;
    }
    if (o1 == 0 && o2 >= b.Frames()) {
        acc.Merge(b.Total(channel));
        return;
    }
    const std::size_t ch = static_cast<std::size_t>(b.Channels());
    const std::uint32_t cs = b.CoarseStep();
    if (!fine) {
        for (std::uint32_t k = o1 / cs; k < (o2 + cs - 1) / cs; ++k) acc.Merge(b.CoarseStat(k, channel));
        return;
    }
    const std::uint32_t fs = b.FineStep();
    const std::uint32_t per = cs / fs;
    std::uint32_t f = o1 / fs;
    const std::uint32_t fEnd = (o2 + fs - 1) / fs;
    while (f < fEnd) {
        if (per > 1 && f % per == 0 && f + per <= fEnd) {
            acc.Merge(b.CoarseStat(f / per, channel));
            f += per;
        } else {
            acc.Merge((*fine)[static_cast<std::size_t>(f) * ch + static_cast<std::size_t>(channel)]);
            ++f;
        }
    }
}

void AddSamples(const float* samples, int blockChannels, std::uint32_t o1, std::uint32_t o2, int channel, LevelStat& acc)
{
    LevelStat s;
    s.frames = o2 - o1;
    if (s.frames == 0) return;
    const std::size_t bch = static_cast<std::size_t>(blockChannels);
    const float* p = samples + static_cast<std::size_t>(o1) * bch + static_cast<std::size_t>(channel);
    s.min = s.max = p[0];
    for (std::uint32_t i = 0; i < s.frames; ++i) {
        float v = p[i * bch];
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        s.sumSq += v * v;
    }
    acc.Merge(s);
}

// Minimum, maximum and RMS of each channel of a column.
void WriteColumn(const std::vector<LevelStat>& acc, float* o)
{
    for (std::size_t c = 0; c < acc.size(); ++c) {
        const LevelStat& s = acc[c];
        if (s.frames == 0) continue;
        o[c * 3] = s.min;
        o[c * 3 + 1] = s.max;
        o[c * 3 + 2] = std::sqrt(std::max(0.0f, s.sumSq) / static_cast<float>(s.frames));
    }
}

} // namespace

std::shared_ptr<const Sequence::Overview> Sequence::OverviewFor(int channels) const
{
    std::lock_guard lock(overviewMutex_);
    if (overview_ && overview_->channels == channels) return overview_;
    auto ov = std::make_shared<Overview>();
    ov->channels = channels;
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::int64_t cells = (Length() + kOverviewStep - 1) / kOverviewStep;
    ov->cells.assign(static_cast<std::size_t>(cells) * ch, LevelStat{});
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        const Block& blk = *s.block;
        ov->overhang = std::max<std::int64_t>(ov->overhang, blk.IsSilent() ? 0 : blk.CoarseStep());
        const std::int64_t segStart = SegmentStart(i), segEnd = ends_[i];
        for (std::int64_t k = segStart / kOverviewStep; k * kOverviewStep < segEnd; ++k) {
            const std::int64_t a = std::max(segStart, k * kOverviewStep), b = std::min(segEnd, (k + 1) * kOverviewStep);
            const auto o1 = s.offset + static_cast<std::uint32_t>(a - segStart);
            const auto o2 = s.offset + static_cast<std::uint32_t>(b - segStart);
            for (std::size_t c = 0; c < ch; ++c) {
                const int bc = static_cast<int>(std::min<std::size_t>(c, static_cast<std::size_t>(blk.Channels()) - 1));
                AddSummaries(blk, nullptr, o1, o2, bc, ov->cells[static_cast<std::size_t>(k) * ch + c]);
            }
        }
    }
    overview_ = std::move(ov);
    return overview_;
}

void Sequence::Peaks(std::int64_t start, std::int64_t end, int columns, int channels, float* out) const
{
    const std::size_t ch = static_cast<std::size_t>(channels);
    std::fill(out, out + static_cast<std::size_t>(columns) * ch * 3, 0.0f);
    if (columns <= 0 || end <= start) return;
    const std::int64_t span = end - start;
    std::vector<LevelStat> acc(ch);
    std::shared_ptr<const SummaryLevel> fine;
    const Block* fineOf = nullptr;
    std::shared_ptr<const Overview> overview;
    std::size_t seg = start < Length() && start >= 0 ? Find(start) : segments_.size();
    for (int col = 0; col < columns; ++col) {
        const std::int64_t a = start + span * col / columns;
        const std::int64_t b = std::min(start + span * (col + 1) / columns, Length());
        if (a >= Length()) break;
        if (a < 0 || b <= a) continue;
        std::fill(acc.begin(), acc.end(), LevelStat{});
        // A column many cells wide (so the cells' reach past it stays within
        // one column) is read from the overview, unless it is the only one:
        // a single column asks for the level of a range (a normalize's
        // peak), which the blocks answer within a fine step.
        if (columns > 1 && b - a >= 4 * kOverviewStep) {
            if (!overview) overview = OverviewFor(channels);
            if (b - a >= kOverviewStep + overview->overhang) {
                for (std::int64_t k = a / kOverviewStep; k * kOverviewStep < b; ++k)
                    for (std::size_t c = 0; c < ch; ++c) acc[c].Merge(overview->cells[static_cast<std::size_t>(k) * ch + c]);
                WriteColumn(acc, out + static_cast<std::size_t>(col) * ch * 3);
                continue;
            }
        }
        while (seg < segments_.size() && ends_[seg] <= a) ++seg;
        for (std::size_t i = seg; i < segments_.size(); ++i) {
            const std::int64_t segStart = SegmentStart(i);
            if (segStart >= b) break;
            const Segment& s = segments_[i];
            const Block& blk = *s.block;
            const std::uint32_t o1 = s.offset + static_cast<std::uint32_t>(std::max(a, segStart) - segStart);
            const std::uint32_t o2 = s.offset + static_cast<std::uint32_t>(std::min(b, ends_[i]) - segStart);
            const auto width = static_cast<std::uint64_t>(b - a);
            const bool partial = !blk.IsSilent() && (o1 > 0 || o2 < blk.Frames());
            const bool narrow = partial && width < blk.FineStep();
            // Samples for a column narrower than a fine step, else the fine
            // level for the part of a block (fetched once per block while the
            // columns walk through it).
            std::shared_ptr<const SampleBuffer> samples;
            if (narrow) samples = blk.Samples();
            const SummaryLevel* fineLevel = nullptr;
            if (partial && !narrow) {
                if (fineOf != &blk) {
                    fine = blk.FineLevel();
                    fineOf = &blk;
                }
                fineLevel = fine.get();
            }
            for (std::size_t c = 0; c < ch; ++c) {
                const int bc = static_cast<int>(std::min<std::size_t>(c, static_cast<std::size_t>(blk.Channels()) - 1));
                if (samples)
                    AddSamples(samples->data(), blk.Channels(), o1, o2, bc, acc[c]);
                else
                    AddSummaries(blk, fineLevel, o1, o2, bc, acc[c]);
            }
        }
        WriteColumn(acc, out + static_cast<std::size_t>(col) * ch * 3);
    }
}

// ---- SequenceBuilder ----

struct SequenceBuilder::Job {
    std::shared_ptr<Block> block;
    SampleBuffer samples;
    DitherState* dither = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    void Run()
    {
        BlockStore::Fill(block, std::move(samples), dither);
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

SequenceBuilder::SequenceBuilder(std::shared_ptr<BlockStore> store, int channels, int bits, DitherState* dither)
    : store_(std::move(store)), channels_(std::max(channels, 1)), bits_(bits), dither_(dither), blockFrames_(BlockFrames()),
      maxUnderWay_(dither ? 1 : WorkerCount() + 1)
{
}

SequenceBuilder::~SequenceBuilder()
{
    // Jobs refer to the dither state, which the owner frees after us.
    // The worker may still hold its copy of a job for a moment: the blocks
    // are let go here, so they stop counting now.
    for (auto& job : underWay_) {
        job->Wait();
        job->block.reset();
    }
}

bool SequenceBuilder::Write(const float* samples, std::int64_t frames)
{
    const std::size_t ch = static_cast<std::size_t>(channels_);
    while (frames > 0) {
        if (pending_.empty()) pending_ = AcquireBuffer(static_cast<std::size_t>(blockFrames_) * ch);
        const std::uint32_t room = blockFrames_ - pendingFrames_;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(room, frames));
        std::memcpy(pending_.data() + static_cast<std::size_t>(pendingFrames_) * ch, samples,
                    static_cast<std::size_t>(n) * ch * sizeof(float));
        pendingFrames_ += n;
        samples += static_cast<std::size_t>(n) * ch;
        frames -= n;
        frames_ += n;
        if (pendingFrames_ == blockFrames_ && !StorePending()) return false;
    }
    return true;
}

float* SequenceBuilder::Room(std::uint32_t* room)
{
    const std::size_t ch = static_cast<std::size_t>(channels_);
    if (pending_.empty()) pending_ = AcquireBuffer(static_cast<std::size_t>(blockFrames_) * ch);
    *room = blockFrames_ - pendingFrames_;
    return pending_.data() + static_cast<std::size_t>(pendingFrames_) * ch;
}

bool SequenceBuilder::Commit(std::uint32_t frames)
{
    frames = std::min(frames, blockFrames_ - pendingFrames_);
    pendingFrames_ += frames;
    frames_ += frames;
    if (pendingFrames_ == blockFrames_) return StorePending();
    return true;
}

bool SequenceBuilder::AppendSegments(const std::vector<Segment>& pieces)
{
    if (!Flush()) return false;
    for (const auto& p : pieces) {
        out_.push_back(p);
        frames_ += p.frames;
    }
    return true;
}

void SequenceBuilder::CollectOldest()
{
    auto job = std::move(underWay_.front());
    underWay_.erase(underWay_.begin());
    job->Wait();
    // The block leaves the job: the worker's copy of the job may outlive this
    // call, and the block must go when its last user here lets it go.
    std::shared_ptr<Block> block = std::move(job->block);
    const auto frames = block->Frames();
    out_.push_back(Segment{std::move(block), 0, frames});
}

bool SequenceBuilder::StorePending()
{
    if (pendingFrames_ == 0) return true;
    if (!store_) return false;
    const std::uint32_t n = pendingFrames_;
    pendingFrames_ = 0;
    auto job = std::make_shared<Job>();
    job->samples = std::move(pending_);
    pending_.clear();
    job->dither = dither_;
    int bits = bits_;
    if (narrowExact_ && bits_ == 32 && !dither_ &&
        ExactAt16(job->samples.data(), static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_)))
        bits = 16;
    job->block = store_->Reserve(n, channels_, bits);
    if (!job->block) return false;
    // Bounded: a few blocks' worth of memory, and a dithered stream's blocks
    // strictly one after the other.
    while (underWay_.size() >= maxUnderWay_) CollectOldest();
    if (WorkerCount() == 0) {
        job->Run();
        out_.push_back(Segment{job->block, 0, n});
        return true;
    }
    underWay_.push_back(job);
    RunOnWorker([job] { job->Run(); });
    return true;
}

bool SequenceBuilder::Flush()
{
    const bool ok = StorePending();
    while (!underWay_.empty()) CollectOldest();
    return ok;
}

std::vector<Segment> SequenceBuilder::Take()
{
    Flush();
    frames_ = 0;
    return std::move(out_);
}

} // namespace sv::engine
