// Blocks: their samples through the cache, write-back, level summaries, and
// the recycled sample buffers.
#include "block.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "block_store.h"
#include "sample_codec.h"
#include "summary_cache.h"
#include "work_counters.h"

namespace sv::engine {

namespace {
struct BufferPool {
    // Buffers offered beyond this number are simply freed, which bounds the idle memory.
    static constexpr std::size_t kMaxKept = 16;
    std::mutex mutex;
    std::vector<SampleBuffer> kept;
};
BufferPool& Pool()
{
    static auto* pool = new BufferPool(); // outlives buffers freed at exit
    return *pool;
}
// The encoded bytes of a read pass through a buffer of the thread's own,
// grown as needed and never cleared: a block read costs no allocation.
std::uint8_t* ThreadRawBuffer(std::size_t bytes)
{
    // The pointer returned holds only until the thread's next call, which may move the storage;
    // callers decode from it before they read again.
    thread_local std::vector<std::uint8_t, NoInitAllocator<std::uint8_t>> raw;
    if (raw.size() < bytes) raw.resize(bytes);
    return raw.data();
}
} // namespace

SampleBuffer AcquireBuffer(std::size_t samples)
{
    SampleBuffer buffer;
    {
        auto& pool = Pool();
        std::lock_guard lock(pool.mutex);
        // Searches from the most recently returned buffer, whose memory is the likeliest to be
        // still in the processor's cache.
        for (auto it = pool.kept.rbegin(); it != pool.kept.rend(); ++it) {
            if (it->capacity() >= samples) {
                buffer.swap(*it);
                // The base of a reverse iterator points one element further on, so it is advanced
                // once first: for rbegin this gives end - 1, the very element just emptied by the
                // swap.
                pool.kept.erase(std::next(it).base());
                break;
            }
        }
    }
    // Does not reallocate if a pooled buffer was found, since its capacity was checked. Old values
    // may remain, so the caller must fill all of it.
    buffer.resize(samples);
    return buffer;
}

void RecycleBuffer(SampleBuffer buffer)
{
    // Under 4096 floats, or 16 KB, a buffer is not worth a place in the pool.
    if (buffer.capacity() < 4096) return;
    auto& pool = Pool();
    std::lock_guard lock(pool.mutex);
    if (pool.kept.size() < BufferPool::kMaxKept) pool.kept.push_back(std::move(buffer));
}

std::shared_ptr<const SampleBuffer> ShareBuffer(SampleBuffer buffer)
{
    // The deleter moves the storage out to the pool and then deletes the emptied vector. Casting
    // away const is allowed because the vector itself was created non-const.
    return std::shared_ptr<const SampleBuffer>(new SampleBuffer(std::move(buffer)), [](const SampleBuffer* p) {
        auto* owned = const_cast<SampleBuffer*>(p);
        RecycleBuffer(std::move(*owned));
        delete owned;
    });
}

// ---- Block ----

Block::~Block()
{
    // Samples and FineLevel cache nothing for a silent block, so there is nothing to forget for
    // one.
    if (bits_ != 0) {
        BlockCache::Instance().Forget(id_);
        SummaryCache::Instance().Forget(id_);
    }
    if (store_ && extentBytes_ != 0) {
        // The counter is a plain tally that orders no other memory access, so relaxed order is
        // enough.
        LiveBlockBytes().fetch_sub(extentBytes_, std::memory_order_relaxed);
        store_->FreeExtent(offset_, extentBytes_);
    }
}

std::shared_ptr<const SampleBuffer> Block::Samples() const
{
    if (bits_ == 0 || !store_) return nullptr;
    auto& cache = BlockCache::Instance();
    if (auto hit = cache.Find(id_)) return hit;
    const std::size_t samples = static_cast<std::size_t>(frames_) * static_cast<std::size_t>(channels_);
    SampleBuffer buffer = AcquireBuffer(samples);
    const std::size_t bytes = samples * BytesPerSample(bits_);
    // At 32 bits the disk holds the floats themselves, so they are read straight into the buffer
    // without a decoding pass.
    if (bits_ == 32) {
        if (!store_->ReadExtent(offset_, buffer.data(), bytes)) return nullptr;
    } else {
        std::uint8_t* raw = ThreadRawBuffer(bytes);
        if (!store_->ReadExtent(offset_, raw, bytes)) return nullptr;
        DecodeSamples(raw, samples, bits_, buffer.data());
    }
    auto out = ShareBuffer(std::move(buffer));
    // The cache gets only a weak reference to the block; a strong one would keep the block alive
    // and its disk space would not be given back.
    cache.Put(id_, out, weak_from_this(), false);
    return out;
}

bool Block::ReadFrames(std::uint32_t first, std::uint32_t count, float* dst) const
{
    // Written as a subtraction because first + count could wrap in 32 bits. With 1000 frames,
    // first 900 and count 200, 200 exceeds the 100 left and is refused; a count of zero at the
    // very end passes.
    if (bits_ == 0 || !store_ || first > frames_ || count > frames_ - first) return false;
    const std::size_t ch = static_cast<std::size_t>(channels_);
    const std::size_t samples = static_cast<std::size_t>(count) * ch;
    if (auto hit = BlockCache::Instance().Find(id_)) {
        std::memcpy(dst, hit->data() + static_cast<std::size_t>(first) * ch, samples * sizeof(float));
        return true;
    }
    const std::size_t bytesPerSample = BytesPerSample(bits_);
    // Skips the frames before the range: first 100 in 16-bit stereo starts 100 x 2 x 2 = 400 bytes
    // into the extent.
    const std::uint64_t at = offset_ + static_cast<std::uint64_t>(first) * ch * bytesPerSample;
    if (bits_ == 32) return store_->ReadExtent(at, dst, samples * sizeof(float));
    std::uint8_t* raw = ThreadRawBuffer(samples * bytesPerSample);
    if (!store_->ReadExtent(at, raw, samples * bytesPerSample)) return false;
    DecodeSamples(raw, samples, bits_, dst);
    return true;
}

bool Block::WriteBack(const SampleBuffer& samples) const
{
    // A silent block has nothing to store, so this counts as success and not as a failed write.
    if (bits_ == 0 || !store_) return true;
    Count(Counters().blocksWritten);
    const std::size_t count = static_cast<std::size_t>(frames_) * static_cast<std::size_t>(channels_);
    if (bits_ == 32) return store_->WriteExtent(offset_, samples.data(), count * sizeof(float));
    // The cached values are exact steps of the resolution, so plain rounding
    // gives back the very integers the block was made with (dither included).
    std::vector<std::uint8_t> raw(count * BytesPerSample(bits_));
    EncodeSamples(samples.data(), count, channels_, bits_, raw.data(), nullptr);
    return store_->WriteExtent(offset_, raw.data(), raw.size());
}

namespace {

// Summary of `count` frames of interleaved samples, per channel. The samples
// are walked contiguously in lanes of a fixed width that is a multiple of the
// channel count, so the compiler keeps the lanes in vector registers; lane j
// belongs to channel j % channels.
template <std::size_t Lanes>
void SummariseRun(const float* p, std::size_t samples, std::size_t ch, LevelStat* out)
{
    float lo[Lanes], hi[Lanes], sq[Lanes];
    // Equals Lanes only if the channel count divides it. With 16 lanes and 3 channels it is 15, so
    // the wide loop is skipped and the loop after it takes all the samples.
    const std::size_t lanes = Lanes / ch * ch;
    for (std::size_t j = 0; j < Lanes; ++j) {
        // Seeded from the first frame and not with zero, which would give a false minimum for a
        // run that stays above zero. The run must therefore hold at least one frame.
        lo[j] = p[j % ch];
        hi[j] = p[j % ch];
        sq[j] = 0.0f;
    }
    std::size_t i = 0;
    if (lanes == Lanes) {
        for (; i + Lanes <= samples; i += Lanes) {
            for (std::size_t j = 0; j < Lanes; ++j) {
                const float v = p[i + j];
                lo[j] = v < lo[j] ? v : lo[j];
                hi[j] = v > hi[j] ? v : hi[j];
                sq[j] += v * v;
            }
        }
    }
    // The wide loop stops at a multiple of the channel count, so i % ch is still the channel here.
    for (; i < samples; ++i) {
        const std::size_t j = i % ch;
        const float v = p[i];
        lo[j] = v < lo[j] ? v : lo[j];
        hi[j] = v > hi[j] ? v : hi[j];
        sq[j] += v * v;
    }
    const std::uint32_t frames = static_cast<std::uint32_t>(samples / ch);
    for (std::size_t c = 0; c < ch; ++c) out[c] = LevelStat{lo[c], hi[c], 0.0f, frames};
    // Folds the lanes into their channels: for stereo, lanes 0, 2, 4 and so on go to channel 0.
    // Lanes the loops never reached still hold their seed and a zero sum, so they change nothing.
    for (std::size_t j = 0; j < Lanes; ++j) {
        LevelStat& s = out[j % ch];
        s.min = std::min(s.min, lo[j]);
        s.max = std::max(s.max, hi[j]);
        s.sumSq += sq[j];
    }
}

#if defined(__SSE2__)
// Four registers of four lanes each for the minimum, maximum and sum of
// squares; lane j of every register belongs to channel j % channels (1, 2
// or 4 channels).
void SummariseRunSse(const float* p, std::size_t samples, std::size_t ch, LevelStat* out)
{
    __m128 lo0 = _mm_setzero_ps(), lo1, lo2, lo3;
    // Repeats the first frame across the register so that each lane starts with a value of its own
    // channel. The four-channel load reads p[0] to p[3], which is exactly one frame.
    __m128 first = ch == 1 ? _mm_set1_ps(p[0]) : (ch == 2 ? _mm_setr_ps(p[0], p[1], p[0], p[1]) : _mm_loadu_ps(p));
    lo0 = lo1 = lo2 = lo3 = first;
    __m128 hi0 = first, hi1 = first, hi2 = first, hi3 = first;
    __m128 sq0 = _mm_setzero_ps(), sq1 = sq0, sq2 = sq0, sq3 = sq0;
    std::size_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m128 a = _mm_loadu_ps(p + i);
        const __m128 b = _mm_loadu_ps(p + i + 4);
        const __m128 c = _mm_loadu_ps(p + i + 8);
        const __m128 d = _mm_loadu_ps(p + i + 12);
        lo0 = _mm_min_ps(lo0, a);
        lo1 = _mm_min_ps(lo1, b);
        lo2 = _mm_min_ps(lo2, c);
        lo3 = _mm_min_ps(lo3, d);
        hi0 = _mm_max_ps(hi0, a);
        hi1 = _mm_max_ps(hi1, b);
        hi2 = _mm_max_ps(hi2, c);
        hi3 = _mm_max_ps(hi3, d);
        sq0 = _mm_add_ps(sq0, _mm_mul_ps(a, a));
        sq1 = _mm_add_ps(sq1, _mm_mul_ps(b, b));
        sq2 = _mm_add_ps(sq2, _mm_mul_ps(c, c));
        sq3 = _mm_add_ps(sq3, _mm_mul_ps(d, d));
    }
    // _mm_store_ps requires 16-byte alignment, which a plain float array does not promise.
    alignas(16) float lo[4], hi[4], sq[4];
    _mm_store_ps(lo, _mm_min_ps(_mm_min_ps(lo0, lo1), _mm_min_ps(lo2, lo3)));
    _mm_store_ps(hi, _mm_max_ps(_mm_max_ps(hi0, hi1), _mm_max_ps(hi2, hi3)));
    _mm_store_ps(sq, _mm_add_ps(_mm_add_ps(sq0, sq1), _mm_add_ps(sq2, sq3)));
    for (std::size_t c = 0; c < ch; ++c) out[c] = LevelStat{lo[c], hi[c], 0.0f, static_cast<std::uint32_t>(samples / ch)};
    // For mono all four lanes join in one channel, for stereo lanes 0 and 2 go to the first and 1
    // and 3 to the second, and for four channels each lane stands alone.
    for (std::size_t j = 0; j < 4; ++j) {
        LevelStat& st = out[j % ch];
        st.min = std::min(st.min, lo[j]);
        st.max = std::max(st.max, hi[j]);
        st.sumSq += sq[j];
    }
    for (; i < samples; ++i) { // whole frames, so i % ch is the channel
        LevelStat& st = out[i % ch];
        const float v = p[i];
        st.min = std::min(st.min, v);
        st.max = std::max(st.max, v);
        st.sumSq += v * v;
    }
}
#endif

} // namespace

SummaryLevel Block::FineSummaries(const float* samples) const
{
    const std::size_t ch = static_cast<std::size_t>(channels_);
    // Rounds up so that a short tail gets its own bucket: 1000 frames in steps of 256 give 4
    // buckets, the last with 232 frames.
    const std::uint32_t nFine = (frames_ + fineStep_ - 1) / fineStep_;
    SummaryLevel fine(static_cast<std::size_t>(nFine) * ch);
    for (std::uint32_t b = 0; b < nFine; ++b) {
        const std::uint32_t first = b * fineStep_;
        const std::uint32_t count = std::min(fineStep_, frames_ - first);
        const float* p = samples + static_cast<std::size_t>(first) * ch;
        LevelStat* out = &fine[static_cast<std::size_t>(b) * ch];
        const std::size_t n = static_cast<std::size_t>(count) * ch;
#if defined(__SSE2__)
        if (ch == 1 || ch == 2 || ch == 4) {
            SummariseRunSse(p, n, ch, out);
            continue;
        }
#endif
        // Picks 16 lanes for 8 or 16 channels, and for smaller divisors of 16 where SSE2 is
        // absent. Counts such as 3 or 6 get 32 lanes, which they do not divide, and so run through
        // the plain loop.
        if (ch <= 16 && 16 % ch == 0)
            SummariseRun<16>(p, n, ch, out);
        else if (ch <= 32)
            SummariseRun<32>(p, n, ch, out);
        else
            SummariseRun<64>(p, n, ch, out);
    }
    return fine;
}

// Derives the coarse level and the totals by merging fine buckets, so the samples are walked only
// once.
void Block::Summarise(const float* samples)
{
    const std::size_t ch = static_cast<std::size_t>(channels_);
    SummaryLevel fine = FineSummaries(samples);
    const std::uint32_t nFine = static_cast<std::uint32_t>(fine.size() / ch);
    const std::uint32_t nCoarse = (frames_ + coarseStep_ - 1) / coarseStep_;
    coarse_.assign(static_cast<std::size_t>(nCoarse) * ch, LevelStat{});
    total_.assign(ch, LevelStat{});
    for (std::uint32_t b = 0; b < nFine; ++b) {
        // A fine bucket belongs to the coarse one in which it starts: with steps of 256 and 4096,
        // buckets 0 to 15 go to coarse bucket 0 and bucket 16 to bucket 1.
        const std::uint32_t coarse = b * fineStep_ / coarseStep_;
        for (std::size_t c = 0; c < ch; ++c) {
            // The target starts with zero frames, so the first Merge copies the bucket whole and
            // the initial zeros never count as a minimum or maximum.
            coarse_[coarse * ch + c].Merge(fine[b * ch + c]);
            total_[c].Merge(fine[b * ch + c]);
        }
    }
    coarse_.shrink_to_fit();
    // Comes last because it moves the fine level away, which the loop above still reads.
    SummaryCache::Instance().Put(id_, std::make_shared<const SummaryLevel>(std::move(fine)));
}

std::shared_ptr<const SummaryLevel> Block::FineLevel() const
{
    if (bits_ == 0) return nullptr;
    auto& cache = SummaryCache::Instance();
    if (auto hit = cache.Find(id_)) return hit;
    // On a miss the level is computed again from the samples. The block never changes, so the
    // result matches the one that was dropped, and two threads doing this at once get equal
    // levels.
    auto samples = Samples();
    if (!samples) return nullptr;
    auto level = std::make_shared<const SummaryLevel>(FineSummaries(samples->data()));
    cache.Put(id_, level);
    return level;
}

} // namespace sv::engine
