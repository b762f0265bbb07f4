// Work per block stays the same however much the engine already holds: an
// import of N blocks costs in proportion to N. Checked by counting the
// engine's internal steps (no clocks), at two lengths.
#include "block_store.h"
#include "engine_fixture.h"
#include "temp_folder.h"
#include "work_counters.h"

using namespace enginetest;

namespace {

class ScalingTest : public EngineTest {};

struct Work {
    std::uint64_t blocks, cacheEntries, freeRanges, segments;
};

// Writes one block's worth of frames to a storage already begun.
void WriteOneBlock(IAudioSink* sink, int channels, float value)
{
    SAFEARRAY* block = MakeBlock(std::vector<float>(static_cast<std::size_t>(kTestBlockFrames) * static_cast<std::size_t>(channels), value));
    EXPECT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
}

// An import of `blocks` blocks into a document, then everything read back
// and an envelope drawn, with the disk full of holes too small to use and a
// cache that holds half of the document.
Work ImportOf(std::uint32_t blocks)
{
    auto& counters = sv::engine::Counters();
    EngineSetCacheBytes(static_cast<std::size_t>(blocks / 2) * kTestBlockFrames * 2 * sizeof(float));

    // Holes: one-page blocks between two-page ones, then the small ones go.
    auto small = NewStorage(44100, 1, 8);
    auto big = NewStorage(44100, 2, 32);
    auto smallSink = CComPtr<ITempStorage>(small).As<IAudioSink>();
    auto bigSink = CComPtr<ITempStorage>(big).As<IAudioSink>();
    smallSink->Begin();
    bigSink->Begin();
    for (std::uint32_t b = 0; b < blocks; ++b) {
        WriteOneBlock(smallSink, 1, 0.1f);
        WriteOneBlock(bigSink, 2, 0.2f);
    }
    smallSink->End();
    bigSink->End();
    smallSink->Begin(); // the small blocks are dropped
    sv::engine::DefaultStore()->WaitForFrees();

    counters.Reset();
    const auto signal = Signal(static_cast<std::size_t>(blocks) * kTestBlockFrames, 2, blocks);
    auto storage = NewStorage(44100, 2, 32);
    WriteAll(storage, signal, 600); // writes smaller than a block, across block edges
    auto audio = NewAudio(44100, 2, 32);
    auto source = SourceOf(storage);
    EXPECT_EQ(S_OK, audio->Append(source, 0, LengthOf(source)));
    EXPECT_EQ(signal, ReadAll(audio));
    std::vector<float> peaks(100 * 2 * 3);
    EXPECT_EQ(S_OK, audio->GetPeaks(0, LengthOf(audio), 100, peaks.data(), static_cast<LONG>(peaks.size())));
    return Work{counters.blocksMade, counters.cacheEntriesSeen, counters.freeRangesSeen, counters.segmentsCopied};
}

TEST_F(ScalingTest, AnImportCostsInProportionToItsLength)
{
    const Work shorter = ImportOf(16);
    const Work longer = ImportOf(64);
    for (const auto& [blocks, w] : {std::pair<std::uint64_t, Work>{16, shorter}, {64, longer}}) {
        SCOPED_TRACE(blocks);
        EXPECT_EQ(blocks, w.blocks) << "small writes are gathered into whole blocks";
        // Each block enters the cache when made and again when read back, and
        // leaves it at most once per entry: not a look at every block held.
        EXPECT_LE(w.cacheEntries, 2 * blocks);
        // A block's place on disk is found by lookup, not by walking the holes.
        EXPECT_LE(w.freeRanges, blocks);
        // The document's list of references is built a fixed number of times.
        EXPECT_LE(w.segments, 6 * blocks);
    }
    EXPECT_LE(longer.cacheEntries + longer.segments + longer.freeRanges,
              5 * (shorter.cacheEntries + shorter.segments + shorter.freeRanges))
        << "four times the length costs about four times the work";
}

} // namespace
