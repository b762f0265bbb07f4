// Small reads here and there (a few frames of a block, as an analysis takes
// them) give exactly what reading the whole audio gives, at every stored
// resolution, across block edges and split references, from blocks in the
// memory cache and from blocks read back from disk.
#include <algorithm>

#include "engine_fixture.h"
#include "win32/safearray.h"

using namespace enginetest;

namespace {

class PieceReadTest : public EngineTest {};

// `frames` frames from `position` through a reader that seeks there first.
std::vector<float> ReadPiece(IAudioSource* source, AUDIOREADER reader, LONGLONG position, LONGLONG frames, int channels)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(frames * channels));
    EXPECT_EQ(S_OK, source->Seek(reader, position));
    EXPECT_EQ(S_OK, source->Read(reader, block));
    auto values = BlockValues(block);
    SafeArrayDestroy(block);
    return values;
}

TEST_F(PieceReadTest, PiecesEqualTheWholeReadAtEveryResolution)
{
    constexpr LONGLONG kBlock = kTestBlockFrames;
    for (SHORT bits : {SHORT{8}, SHORT{16}, SHORT{24}, SHORT{32}}) {
        for (SHORT channels : {SHORT{1}, SHORT{2}}) {
            SCOPED_TRACE(::testing::Message() << bits << " bit, " << channels << " channels");
            auto audio = AudioWith(Signal(6 * kBlock, channels, 11), channels, bits);
            // A reference split inside a block: a piece may start in one part.
            ASSERT_EQ(S_OK, audio->Delete(kBlock + 100, kBlock + 300));
            // Several blocks' worth of other audio read through the cache,
            // so the blocks above are read back from disk again.
            ReadAll(AudioWith(Signal(8 * kBlock, 2, 3)), 4096);
            const std::vector<float> whole = ReadAll(audio, 4096);
            const LONGLONG length = LengthOf(audio);
            ASSERT_EQ(static_cast<std::size_t>(length * channels), whole.size());
            auto source = audio.As<IAudioSource>();
            AUDIOREADER reader = 0;
            ASSERT_EQ(S_OK, source->OpenReader(&reader));
            struct Piece {
                LONGLONG position, frames;
            };
            // Inside a block, across an edge, across the split, a quarter of
            // a block, larger than that, the very end; each read twice in a
            // row (the second is a walk through the same block).
            for (Piece p : {Piece{5, 1}, Piece{300, 200}, Piece{kBlock - 50, 100}, Piece{kBlock + 90, 30},
                            Piece{2 * kBlock, kBlock / 4}, Piece{3 * kBlock + 10, kBlock / 2},
                            Piece{length - 64, 64}, Piece{4 * kBlock - 1, 2}}) {
                SCOPED_TRACE(::testing::Message() << p.frames << " frames at " << p.position);
                const auto first = whole.begin() + p.position * channels;
                const std::vector<float> expected(first, first + p.frames * channels);
                EXPECT_EQ(expected, ReadPiece(source, reader, p.position, p.frames, channels));
                EXPECT_EQ(expected, ReadPiece(source, reader, p.position, p.frames, channels));
            }
            source->CloseReader(reader);
        }
    }
}

} // namespace
