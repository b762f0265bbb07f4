// The chunk parser on hand-made files: lengths that lie are bounded by what
// is present, odd chunks are padded, unknown chunks are skipped, and what
// the writer builds parses back to the same values.
#include <cmath>
#include <cstring>

#include "filters_fixture.h"
#include "wav_chunks.h"
#include "wav_header.h"

#include <fcntl.h>
#include <unistd.h>

namespace filtertest {
namespace {

using sv::filters::MemorySource;
using sv::filters::WavChunkInfo;

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& Id(const char* id) { b.insert(b.end(), id, id + 4); return *this; }
    Bytes& U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); return *this; }
    Bytes& U16(std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v)); b.push_back(static_cast<std::uint8_t>(v >> 8)); return *this; }
    Bytes& Text(const char* t) { b.insert(b.end(), t, t + std::char_traits<char>::length(t) + 1); return *this; }
    Bytes& Pad() { if (b.size() & 1) b.push_back(0); return *this; }
};

bool Parse(const std::vector<std::uint8_t>& bytes, WavChunkInfo& info)
{
    MemorySource src(bytes);
    return sv::filters::ParseWavChunks(src, info);
}

TEST(WavChunks, LyingLengthsAreBoundedByTheFile)
{
    // A cue chunk claiming a million points with room for two, a labl whose
    // size runs past its list, a data chunk claiming 4 GiB.
    Bytes f;
    f.Id("RIFF").U32(0xFFFFFFF0u).Id("WAVE");
    f.Id("cue ").U32(4 + 2 * 24).U32(1000000);
    for (std::uint32_t id : {1u, 2u}) f.U32(id).U32(0).Id("data").U32(0).U32(0).U32(id * 100);
    f.Id("LIST").U32(4 + 8 + 4 + 4).Id("adtl").Id("labl").U32(400).U32(1).Id("Abc");
    f.Id("data").U32(0xFFFFFFFFu).U32(7).U32(8);
    WavChunkInfo info;
    ASSERT_TRUE(Parse(f.b, info));
    ASSERT_EQ(2u, info.markers.size());
    EXPECT_EQ(100, info.markers[0].position);
    EXPECT_EQ(200, info.markers[1].position);
    EXPECT_TRUE(info.hasData);
    EXPECT_EQ(8u, info.dataBytes);
    EXPECT_EQ(info.dataOffset + 8, f.b.size());
}

TEST(WavChunks, OddChunksArePaddedAndUnknownOnesSkipped)
{
    Bytes f;
    f.Id("RIFF").U32(0).Id("WAVE");
    f.Id("junk").U32(3).U16(0);
    f.b.push_back(0);
    f.Pad(); // odd size, one pad byte
    f.Id("LIST").U32(4 + 8 + 6).Id("INFO").Id("INAM").U32(6).Text("Title");
    f.Id("acid").U32(24).U32(0x02).U16(61).U16(0x8000).U32(0).U32(16).U16(4).U16(7);
    float bpm = 140.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &bpm, 4);
    f.U32(bits);
    WavChunkInfo info;
    ASSERT_TRUE(Parse(f.b, info));
    EXPECT_EQ("Title", info.tags.title);
    ASSERT_TRUE(info.tempo.present);
    EXPECT_EQ(3, info.tempo.key); // MIDI 61 is C#
    EXPECT_EQ(7, info.tempo.meterBeats);
    EXPECT_EQ(4, info.tempo.meterUnit);
    EXPECT_EQ(16, info.tempo.beats);
    EXPECT_FLOAT_EQ(140.0f, info.tempo.tempo);
    EXPECT_FALSE(info.hasData);
}

TEST(WavChunks, NotWaveFilesAreRejected)
{
    const std::vector<std::uint8_t> cases[] = {
        {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, // big-endian RIFF
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, // another RIFF form
        {'R', 'I', 'F'},                                      // cut short
    };
    for (const auto& b : cases) {
        WavChunkInfo info;
        EXPECT_FALSE(Parse(b, info)) << b.size();
    }
}

TEST(WavChunks, LatinOneTextIsReadAsUtf8)
{
    const std::uint8_t latin[] = {'C', 'a', 'f', 0xE9, ' ', ' ', 0, 'x'};
    EXPECT_EQ("Caf\xC3\xA9", sv::filters::DecodeChunkText(latin, sizeof latin));
    const std::uint8_t utf8[] = {'C', 'a', 'f', 0xC3, 0xA9};
    EXPECT_EQ("Caf\xC3\xA9", sv::filters::DecodeChunkText(utf8, sizeof utf8));
}

TEST(WavChunks, LoopsThatEndBeforeTheyStartAreDropped)
{
    Bytes f;
    f.Id("RIFF").U32(0).Id("WAVE");
    f.Id("smpl").U32(36 + 2 * 24);
    f.U32(0).U32(0).U32(0).U32(200).U32(5).U32(0).U32(0).U32(2).U32(0); // note 200 is no MIDI note
    f.U32(0).U32(0).U32(100).U32(50).U32(0).U32(0);                      // end < start
    f.U32(1).U32(0).U32(10).U32(19).U32(0).U32(4);
    WavChunkInfo info;
    ASSERT_TRUE(Parse(f.b, info));
    ASSERT_TRUE(info.sampler.present);
    EXPECT_EQ(60, info.sampler.unityNote);
    EXPECT_EQ(5u, info.sampler.pitchFraction);
    ASSERT_EQ(1u, info.sampler.loops.size());
    EXPECT_EQ(10, info.sampler.loops[0].start);
    EXPECT_EQ(10, info.sampler.loops[0].length);
    EXPECT_EQ(4, info.sampler.loops[0].count);
}

// The 64-bit form big exports take, checked on a small file: another reader
// finds the sizes in the ds64 chunk, and our parser finds the data.
TEST_F(FiltersTest, Rf64SizesAreWhereReadersLookForThem)
{
    const auto samples = StepSignal(1001, 1, 16, 6);
    std::vector<std::uint8_t> file = sv::filters::BuildWavHeader(8000, 1, 16, {});
    const std::uint64_t dataOffset = file.size();
    for (float v : samples) {
        auto s16 = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
        file.push_back(static_cast<std::uint8_t>(s16));
        file.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s16) >> 8));
    }
    const std::string path = FixturePath("small.rf64.wav");
    WriteBytes(path, file);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    int err = 0;
    ASSERT_TRUE(sv::filters::FinishWavHeader(fd, dataOffset, samples.size() * 2, samples.size(), true, err));
    ::close(fd);

    int format = 0;
    EXPECT_EQ(samples, ReadWithSndfile(path, nullptr, nullptr, &format));
    EXPECT_EQ(SF_FORMAT_RF64, format & SF_FORMAT_TYPEMASK);
    WavChunkInfo info;
    ASSERT_TRUE(Parse(FileBytes(path), info));
    EXPECT_TRUE(info.rf64);
    EXPECT_EQ(dataOffset, info.dataOffset);
    EXPECT_EQ(samples.size() * 2, info.dataBytes);
}

} // namespace
} // namespace filtertest
