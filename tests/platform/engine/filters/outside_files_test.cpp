// Files made by other programs, and files made to hurt: a chunk structure
// the decoding library cannot walk is refused before it sees it; markers
// are bounded to the audio; instrument detune maps both ways; loop types,
// the sample period and the float "fact" chunk are written; every container
// the library reads opens; a data size that wrapped past 4 GiB is read whole.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "aiff_chunks.h"
#include "byte_source.h"
#include "chunk_layout.h"
#include "filters_fixture.h"
#include "wav_chunks.h"

namespace filtertest {
namespace {

using sv::filters::ChunkLayout;
using sv::filters::MemorySource;
using sv::filters::WavChunkInfo;

// Builds WAV and AIFF files byte by byte and checks how the chunk walker, the chunk parsers and
// the filters take them. Le appends little-endian fields to one vector and returns itself, so a
// RIFF chunk reads as a single chain; the big-endian AIFF bytes are written out by hand. The tests
// without a fixture hand the bytes to the parsers through a ByteSource in memory, while those on
// FiltersTest put real files in the fixture folder and import, export or do both. MarkersOf,
// ChunkBody and Le32At turn the results back into plain values that can be compared.
struct Le {
    std::vector<std::uint8_t> b;
    // Copies exactly four characters and no terminator, so a shorter name must be filled with
    // spaces, as in "fmt ".
    Le& Id(const char* id) { b.insert(b.end(), id, id + 4); return *this; }
    // Lowest byte first: 8000, which is 0x1F40, becomes 40 1F 00 00.
    Le& U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); return *this; }
    Le& U16(std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v)); b.push_back(static_cast<std::uint8_t>(v >> 8)); return *this; }
    Le& Zeros(std::size_t n) { b.insert(b.end(), n, 0); return *this; }
    // The bytes must come from another vector: inserting a vector's own range into itself is not
    // allowed.
    Le& Bytes(const std::vector<std::uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
};

// A RIFF WAVE, 8 kHz mono 16-bit, with `frames` frames and `meta` chunks after the data.
std::vector<std::uint8_t> SmallWav(std::uint32_t frames, const std::vector<std::uint8_t>& meta = {})
{
    Le f;
    // The RIFF size counts everything after the first 8 bytes: 4 for "WAVE", 24 for the whole fmt
    // chunk, 8 for the data header, then samples and meta. Ten frames without meta give 4 + 24 + 8
    // + 20 = 56, in a file of 64 bytes.
    f.Id("RIFF").U32(static_cast<std::uint32_t>(4 + 24 + 8 + 2 * frames + meta.size())).Id("WAVE");
    // PCM, one channel, 8000 frames and 16000 bytes a second, 2 bytes a frame, 16 bits a sample.
    f.Id("fmt ").U32(16).U16(1).U16(1).U32(8000).U32(16000).U16(2).U16(16);
    // The data size lands at offset 40 and the samples at 44; the tests of wrapped sizes patch
    // byte 40 and depend on this layout. Two bytes a frame keep the chunk even, so no pad byte is
    // needed before the meta chunks.
    f.Id("data").U32(2 * frames).Zeros(2 * frames);
    f.Bytes(meta);
    return f.b;
}

// Found by fuzzing: a LIST of 12 bytes whose "file" sub-chunk claims almost
// 4 GiB. The decoding library's open loops for ever on it.
const std::vector<std::uint8_t> kEndlessListWav = {
    0x52, 0x49, 0x46, 0x46, 0x4c, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x40, 0x1f, 0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x02, 0x00,
    0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00, 0x4c, 0x49, 0x53, 0x54, 0x0c, 0x00, 0x00,
    0x00, 0x61, 0x64, 0x74, 0x6c, 0x66, 0x69, 0x6c, 0x65, 0xf8, 0xff, 0xff, 0xff, 0x28, 0x17, 0x07, 0x02,
    0xf5, 0xa3, 0x66, 0x69, 0x6c, 0x65, 0x00, 0x00, 0x00, 0x00, 0xcc, 0x51, 0x4d, 0x0f, 0x07, 0xc6};

// A source of any size that holds `head` and zeros after it (no memory for the zeros).
class SparseSource final : public sv::filters::ByteSource {
public:
    SparseSource(std::vector<std::uint8_t> head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    // A read that does not fit fails as a whole and leaves dst untouched; there are no partial
    // reads.
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t bytes) override
    {
        // The offset is checked first so that size_ - offset cannot go below zero. Comparing
        // offset + bytes with the size instead could wrap for huge values. Reading 0 bytes exactly
        // at the end succeeds.
        if (offset > size_ || bytes > size_ - offset) return false;
        auto* out = static_cast<std::uint8_t*>(dst);
        for (std::size_t i = 0; i < bytes; ++i) out[i] = offset + i < head_.size() ? head_[offset + i] : 0;
        return true;
    }

private:
    std::vector<std::uint8_t> head_;
    std::uint64_t size_;
};

// Each case is walked from memory and must land in one of three kinds: sound, damaged, or not
// chunked at all. A short data chunk at the end of the file is still sound, while a chunk or
// sub-chunk reaching past what holds it is damage.
TEST(ChunkLayout, WalksSoundFilesAndRefusesWhatItCannotFollow)
{
    const std::vector<std::uint8_t> truncatedData = [] {
        // The 100 frames make 244 bytes; after the cut 194 remain, so the header still claims 200
        // bytes of data where 150 are left.
        auto b = SmallWav(100);
        b.resize(b.size() - 50); // an interrupted recording
        return b;
    }();
    // The chunk claims 4000 bytes but only 36 follow. Unlike short data, this is not accepted.
    const std::vector<std::uint8_t> chunkPastEnd = SmallWav(10, Le().Id("smpl").U32(4000).Zeros(36).b);
    // The list's 16 bytes hold "adtl", the labl header and 4 bytes of body, but the labl claims
    // nearly 4 GiB. Added up in 32 bits, its header and size would come to a step of 8 bytes
    // backwards, so the walker has to see that it does not fit.
    const std::vector<std::uint8_t> subChunkPastList =
        SmallWav(10, Le().Id("LIST").U32(16).Id("adtl").Id("labl").U32(0xFFFFFFF0u).U32(1).b);
    // The labl body is 5 bytes, a cue number and the letter. U16 writes the letter and a zero,
    // which serves as the pad byte, so the list counts 6 bytes for it.
    const std::vector<std::uint8_t> soundList =
        SmallWav(10, Le().Id("LIST").U32(4 + 8 + 6).Id("adtl").Id("labl").U32(5).U32(1).U16('a').b);
    // At 14 bytes this is longer than the 12 bytes of a RIFF header, so shortness alone does not
    // explain the answer.
    const std::vector<std::uint8_t> notRiff = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        // Null stands for the plain file, which is built after the table.
        const std::vector<std::uint8_t>* bytes;
        ChunkLayout::Kind kind;
    } cases[] = {
        {"plain", nullptr, ChunkLayout::Kind::Sound},
        {"data cut short", &truncatedData, ChunkLayout::Kind::Sound},
        {"list with a labl", &soundList, ChunkLayout::Kind::Sound},
        {"chunk past the end", &chunkPastEnd, ChunkLayout::Kind::Damaged},
        {"sub-chunk past its list", &subChunkPastList, ChunkLayout::Kind::Damaged},
        {"endless list found by fuzzing", &kEndlessListWav, ChunkLayout::Kind::Damaged},
        {"not chunked", &notRiff, ChunkLayout::Kind::NotChunked},
    };
    const auto plain = SmallWav(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes ? *c.bytes : plain);
        const ChunkLayout layout = sv::filters::WalkChunkLayout(source);
        EXPECT_EQ(c.kind, layout.kind);
        // None of these files holds 4 GiB more than its header says, so not even the damaged ones
        // may be reported as wrapped.
        EXPECT_FALSE(layout.wrappedDataSize);
    }
}

TEST(ChunkLayout, ADataSizeThatWrappedPast4GiBIsRecognised)
{
    // A 32-bit size field keeps only the remainder after 4 GiB, so a true size of 4 GiB + 32 is
    // stored as 32.
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    auto head = SmallWav(0);
    head[40] = 0x20; // data size 32: the true size was 4 GiB + 32
    const std::uint64_t dataOffset = head.size();
    {
        // The source ends exactly 4 GiB after the place where the declared data would end, and
        // that distance is the sign of a wrap.
        SparseSource wrapped(head, dataOffset + k4GiB + 32);
        const ChunkLayout layout = sv::filters::WalkChunkLayout(wrapped);
        EXPECT_EQ(ChunkLayout::Kind::Sound, layout.kind);
        EXPECT_TRUE(layout.wrappedDataSize);
        EXPECT_EQ(dataOffset, layout.dataOffset);
        // The declared size is reported as the header has it and is not corrected; the flag is
        // what tells the caller that more data follows.
        EXPECT_EQ(32u, layout.declaredDataBytes);
    }
    {
        // 100 bytes more than the header says is no wrap: those are chunks
        // (here zeros, a chunk of size 0 with an empty name), walked as such.
        SparseSource longer(head, dataOffset + 32 + 100);
        const ChunkLayout layout = sv::filters::WalkChunkLayout(longer);
        EXPECT_FALSE(layout.wrappedDataSize);
    }
}

TEST_F(FiltersTest, AFileTheDecoderWouldLoopOnIsRefusedQuickly)
{
    const std::string path = FixturePath("endless-list.wav");
    WriteBytes(path, kEndlessListWav);
    // Run on a worker so that a regression fails here rather than hanging the binary.
    auto done = std::make_shared<std::promise<Imported>>();
    auto result = done->get_future();
    // The thread is detached and owns copies of the promise and the path, so both stay valid for a
    // call that outlives this test.
    std::thread([done, path] { done->set_value(ImportFile(path)); }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "probing the file did not return";
        // A stuck thread cannot be stopped, so the process ends at once, without running
        // destructors, and with a status that counts as failure.
        std::_Exit(1);
    }
    const Imported r = result.get();
    EXPECT_FALSE(r.filter) << "no filter may take a file whose chunks cannot be walked";
    EXPECT_TRUE(FAILED(r.hr));
}

// FORM AIFF, one marker-less instrument chunk with a base note and detune.
std::vector<std::uint8_t> AiffWithInstrument(std::int8_t note, std::int8_t detune)
{
    // The FORM size of 32 is "AIFF" (4), the INST header (8) and its body (20), all sizes being
    // big-endian. The body starts at offset 20 with the note, and the detune follows at 21.
    std::vector<std::uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 32, 'A', 'I', 'F', 'F', 'I', 'N', 'S', 'T', 0, 0, 0, 20};
    b.push_back(static_cast<std::uint8_t>(note));
    // A negative detune is stored in two's complement: -25 becomes the byte 231.
    b.push_back(static_cast<std::uint8_t>(detune));
    b.insert(b.end(), 18, 0);
    b[22] = 127; // high note
    return b;
}

// Detune is in cents, and the fraction is an unsigned part of a semitone scaled to 32 bits: 25
// cents are a quarter, 0x40000000. As the fraction can only raise the pitch, -25 on note 60 must
// become note 59 plus three quarters, 0xC0000000.
TEST(AiffChunks, DetuneOfEitherSignBecomesNoteAndUpwardFraction)
{
    struct Case {
        std::int8_t note, detune;
        std::int32_t wantNote;
        std::uint32_t wantFraction;
    } cases[] = {
        {60, 0, 60, 0},
        {60, 25, 60, 0x40000000u},
        {60, 50, 60, 0x80000000u},
        {60, 100, 60, 0x80000000u},  // beyond the format's +50: clamped
        {60, 127, 60, 0x80000000u},
        {60, -25, 59, 0xC0000000u},  // 25 cents down = the note below + 75 cents
        {60, -50, 59, 0x80000000u},
        {60, -128, 59, 0x80000000u}, // beyond -50: clamped
        {0, -10, 0, 0},              // nothing below the lowest note
    };
    for (const auto& c : cases) {
        // Without the casts the 8-bit values would be printed as characters.
        SCOPED_TRACE(::testing::Message() << "note " << int(c.note) << " detune " << int(c.detune));
        const auto bytes = AiffWithInstrument(c.note, c.detune);
        MemorySource source(bytes);
        WavChunkInfo info;
        // The file has no format or sound chunk, yet the parser must accept it and report the
        // instrument alone.
        ASSERT_TRUE(sv::filters::ParseAiffChunks(source, info));
        ASSERT_TRUE(info.sampler.present);
        EXPECT_EQ(c.wantNote, info.sampler.unityNote);
        EXPECT_EQ(c.wantFraction, info.sampler.pitchFraction);
    }
}

// Marker names as Pascal strings in either count: ours and most writers'
// leave the pad byte out of the count; others count it ("Bridge" as 7
// letters ending in NUL). Both read as the name, and the markers after
// each stay in step.
TEST(AiffChunks, MarkerNamesReadWhetherTheCountHoldsThePadOrNot)
{
    // A MARK body starts with a big-endian 16-bit number of markers, here 4.
    std::vector<std::uint8_t> mark = {0, 4};
    // Appends one marker: a 2-byte number, a 4-byte position, the count byte and then the letters
    // exactly as given. The caller passes any pad byte as part of the letters, so that count and
    // length can disagree.
    const auto add = [&](std::uint16_t id, std::uint32_t at, std::uint8_t count, const std::string& letters) {
        mark.insert(mark.end(), {std::uint8_t(id >> 8), std::uint8_t(id), std::uint8_t(at >> 24),
                                 std::uint8_t(at >> 16), std::uint8_t(at >> 8), std::uint8_t(at), count});
        mark.insert(mark.end(), letters.begin(), letters.end());
    };
    // The explicit length keeps the NUL in the string, which a plain literal would lose. With its
    // 7 leading bytes this marker takes 14.
    add(1, 100, 6, std::string("Bridge\0", 7)); // count without the pad, pad after
    add(2, 200, 7, std::string("Bridge\0", 7)); // the pad counted
    add(3, 300, 5, "Intro");                    // odd: no pad
    add(4, 400, 4, std::string("Coda\0", 5));
    std::vector<std::uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'M', 'A', 'R', 'K',
                                   0, 0, 0, std::uint8_t(mark.size())};
    b.insert(b.end(), mark.begin(), mark.end());
    // One byte is enough for the sizes: the markers come to 2 + 14 + 14 + 12 + 12 = 54 bytes, the
    // file to 74, and the FORM size to 66.
    b[7] = std::uint8_t(b.size() - 8);
    MemorySource source(b);
    WavChunkInfo info;
    ASSERT_TRUE(sv::filters::ParseAiffChunks(source, info));
    std::vector<std::pair<std::int64_t, std::string>> got;
    for (const auto& m : info.markers)
        got.emplace_back(m.position, m.name);
    // The positions are compared as well, since a slip of one byte after a name would spoil the
    // position of the next marker.
    EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::string>>{
                       {100, "Bridge"}, {200, "Bridge"}, {300, "Intro"}, {400, "Coda"}}));
}

TEST(WavChunks, OnlyARegionPurposeMakesARegion)
{
    Le f;
    // The RIFF size stays 0 and there is no fmt or data chunk; the parser has to read the markers
    // regardless.
    f.Id("RIFF").U32(0).Id("WAVE");
    // The body is a 4-byte count and 24 bytes for each cue point, 52 in all.
    f.Id("cue ").U32(4 + 2 * 24).U32(2);
    // The last field of each point is its sample offset, so the two cues lie at 10 and 20.
    for (std::uint32_t id : {1u, 2u}) f.U32(id).U32(0).Id("data").U32(0).U32(0).U32(id * 10);
    Le list;
    list.Id("adtl");
    // The 20 bytes are the cue number, the length of 500, the four-letter purpose and four 16-bit
    // fields. The next entry differs only in cue number and purpose.
    list.Id("ltxt").U32(20).U32(1).U32(500).Id("rgn ").U16(0).U16(0).U16(0).U16(0);
    list.Id("ltxt").U32(20).U32(2).U32(500).Id("note").U16(0).U16(0).U16(0).U16(0);
    f.Id("LIST").U32(static_cast<std::uint32_t>(list.b.size())).Bytes(list.b);
    MemorySource source(f.b);
    WavChunkInfo info;
    ASSERT_TRUE(sv::filters::ParseWavChunks(source, info));
    // The cue whose text is a note stays in the list as a plain marker; it only gets no extent.
    ASSERT_EQ(2u, info.markers.size());
    EXPECT_TRUE(info.markers[0].isRegion);
    EXPECT_EQ(500, info.markers[0].length);
    EXPECT_FALSE(info.markers[1].isRegion) << "a text with another purpose is not a region";
}

// A flat copy of an anchor, so that kinds, positions and lengths can be compared without
// interfaces.
struct Marker {
    CLSID type;
    LONGLONG position, length;
};

// Keeps the order in which MarkerList gives the anchors; callers that compare whole lists depend
// on it.
std::vector<Marker> MarkersOf(IUnknown* owner)
{
    std::vector<Marker> out;
    for (const auto& a : MarkerList(owner)) {
        // Cleared for each anchor, so one without IRegionAnchor keeps a length of 0.
        Marker m{};
        a->GetTypeId(&m.type);
        a->GetPosition(&m.position);
        if (auto r = a.As<IRegionAnchor>()) r->GetLength(&m.length);
        out.push_back(m);
    }
    return out;
}

TEST_F(FiltersTest, MarkersBeyondTheAudioAreBoundedToItWhenRead)
{
    // 1000 frames; markers as another program may leave them.
    WavChunkInfo meta;
    // The fields are position, length, whether it is a region, and name.
    meta.markers = {
        {200, 0, false, "inside"},
        {5000, 0, false, "label past the end"},
        {900, 500, true, "region running past the end"},
        {1500, 10, true, "region wholly past the end"},
    };
    meta.sampler.present = true;
    // Each loop gives its start and length first. The one at 950 would run to 1150 and has to be
    // cut; the one at 4000 starts after the last frame.
    meta.sampler.loops = {{950, 200, 0, 0}, {4000, 10, 0, 0}};
    const std::string path = FixturePath("markers-past-end.wav");
    WriteBytes(path, SmallWav(1000, sv::filters::BuildWavMetaChunks(meta)));

    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    LONGLONG length = 0;
    r.audio.As<IAudioSource>()->GetLength(&length);
    ASSERT_EQ(1000, length);
    const std::vector<Marker> markers = MarkersOf(r.audio);
    std::vector<std::tuple<std::string, LONGLONG, LONGLONG>> got;
    for (const Marker& m : markers) {
        // Whatever is neither a loop nor a region counts as a label here.
        const char* kind = m.type == CLSID_LoopAnchor ? "loop" : m.type == CLSID_RegionAnchor ? "region" : "label";
        got.emplace_back(kind, m.position, m.length);
    }
    // The region at 900 keeps 100 of its 500 frames and the loop at 950 keeps 50 of 200. The label
    // at 5000 moves to the end at 1000, and the region at 1500 has no length left there and turns
    // into a label too. The loop at 4000 is dropped.
    const std::vector<std::tuple<std::string, LONGLONG, LONGLONG>> want = {
        {"label", 200, 0},
        {"region", 900, 100},
        {"loop", 950, 50},
        {"label", 1000, 0},
        {"label", 1000, 0},
    };
    EXPECT_EQ(want, got);
}

// The chunks of a file, by id (the first of each).
std::vector<std::uint8_t> ChunkBody(const std::vector<std::uint8_t>& file, const char* id)
{
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE".
    std::size_t off = 12;
    while (off + 8 <= file.size()) {
        // The top byte is made unsigned before the shift, because shifting it as an int could run
        // into the sign bit.
        const std::uint32_t size = file[off + 4] | (file[off + 5] << 8) | (file[off + 6] << 16) |
                                   (static_cast<std::uint32_t>(file[off + 7]) << 24);
        // Returns a copy of the body, cut at the end of the file if the chunk claims more than
        // there is.
        if (std::memcmp(&file[off], id, 4) == 0)
            return {file.begin() + static_cast<std::ptrdiff_t>(off + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(off + 8 + size, file.size()))};
        // An odd-sized chunk is followed by a pad byte that its size leaves out: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        off += 8 + size + (size & 1);
    }
    // Empty means that the chunk is missing or has no body.
    return {};
}
// Does not check the range, so the tests assert the size of the chunk before they call it.
std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Saves as the document does: the markers go to the export filter.
HRESULT ExportWithMarkers(IAudioData* audio, const std::string& path)
{
    CComPtr<IExportFilter> filter;
    HRESULT hr = CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_IExportFilter, filter.AsVoidOut());
    if (FAILED(hr)) return hr;
    filter->SetBitsPerSample(16);
    CComBSTR p(path);
    hr = filter->Open(p, CComPtr<IAudioData>(audio).As<IAudioSource>());
    if (FAILED(hr)) return hr;
    // The markers must be with the filter before RunJob, which writes the file.
    CopyMarkers(audio, filter);
    return RunJob(filter);
}

TEST_F(FiltersTest, APingPongLoopFromAnAiffStaysOneInTheSavedWav)
{
    // AIFF with markers 1 at 100 and 2 at 300, sustain loop 1..2 in mode 2.
    const std::string aiff = FixturePath("pingpong.aiff");
    // The base file is made by libsndfile without markers; 1000 mono 16-bit frames keep the sound
    // data even, so chunks can be appended directly.
    ASSERT_TRUE(WriteWithSndfile(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, StepSignal(1000, 1, 16, 3), 16));
    auto bytes = FileBytes(aiff);
    // The body of 18 bytes is the number 2 and two markers of 8 bytes with empty names. The second
    // position is 1 * 256 + 44 = 300.
    const std::vector<std::uint8_t> mark = {'M', 'A', 'R', 'K', 0, 0, 0, 18, 0, 2, 0, 1, 0, 0, 0, 100, 0, 0,
                                            0, 2, 0, 0, 1, 44, 0, 0};
    // After 8 bytes of notes, velocities and gain comes the sustain loop: mode 2, from marker 1 to
    // marker 2. The release loop is all zeros.
    const std::vector<std::uint8_t> inst = {'I', 'N', 'S', 'T', 0, 0, 0, 20, 60, 0, 0, 127, 1, 127, 0, 0,
                                            0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    bytes.insert(bytes.end(), inst.begin(), inst.end());
    const std::uint32_t form = static_cast<std::uint32_t>(bytes.size() - 8);
    // The FORM size is written again, highest byte first, because the appended chunks would
    // otherwise lie outside the form.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(form >> (24 - 8 * i));
    WriteBytes(aiff, bytes);

    Imported r = ImportFile(aiff);
    ASSERT_EQ(S_OK, r.hr);
    const std::string wav = FixturePath("pingpong.wav");
    ASSERT_EQ(S_OK, ExportWithMarkers(r.audio, wav));
    const auto smpl = ChunkBody(FileBytes(wav), "smpl");
    // The smpl body has 36 fixed bytes and then 24 for each loop, in which the type is at 4, the
    // start at 8 and the end at 12.
    ASSERT_GE(smpl.size(), 36u + 24u);
    // Whole-number division: 45351 ns at 22050 Hz.
    EXPECT_EQ(1000000000u / 22050u, Le32At(smpl, 8)) << "sample period in nanoseconds";
    EXPECT_EQ(1u, Le32At(smpl, 28)) << "one loop";
    EXPECT_EQ(1u, Le32At(smpl, 36 + 4)) << "alternating loop type";
    EXPECT_EQ(100u, Le32At(smpl, 36 + 8));
    // The marker at 300 stands after the last frame of the loop, while a smpl loop names the last
    // frame it plays, hence 299.
    EXPECT_EQ(299u, Le32At(smpl, 36 + 12));
}

TEST_F(FiltersTest, AFloatWavCarriesItsFrameCountInAFactChunk)
{
    auto audio = AudioWith(StepSignal(777, 2, 32, 4), 48000, 2, 32);
    const std::string path = FixturePath("float.wav");
    ASSERT_EQ(S_OK, ExportWav(audio, path, 32));
    const auto fact = ChunkBody(FileBytes(path), "fact");
    ASSERT_EQ(4u, fact.size());
    // The chunk counts frames and not values: the 777 stereo frames hold 1554 values.
    EXPECT_EQ(777u, Le32At(fact, 0));
    const auto integer = FixturePath("int.wav");
    ASSERT_EQ(S_OK, ExportWav(AudioWith(StepSignal(10, 1, 16, 4), 8000, 1, 16), integer, 16));
    EXPECT_TRUE(ChunkBody(FileBytes(integer), "fact").empty()) << "integer PCM needs none";
}

TEST_F(FiltersTest, EveryContainerTheLibraryReadsOpens)
{
    struct Case {
        const char* file;
        int format;
    } cases[] = {
        {"long.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"apple.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"sun.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"amiga.iff", SF_FORMAT_SVX | SF_FORMAT_PCM_16},
        {"ircam.sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        // The depth follows the sample type in the format, so that the signal is made for what the
        // file can hold and must come back exactly.
        const int bits = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 24 : (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 32 : 16;
        const auto signal = StepSignal(3000, 1, bits, 9);
        ASSERT_TRUE(WriteWithSndfile(path, c.format, 44100, 1, signal, bits));
        Imported r = ImportFile(path);
        ASSERT_EQ(S_OK, r.hr) << "not one of the known audio file types";
        EXPECT_EQ(signal, ReadSource(r.audio));
    }
    // The open dialog names them.
    auto filter = FindImportFilterFor(FixturePath("long.w64"));
    ASSERT_TRUE(filter);
    CComBSTR description, patterns;
    ASSERT_EQ(S_OK, filter->GetFilterInfo(&description, &patterns));
    // The pattern list must offer these endings, or the files would open only for someone who
    // types the name.
    for (const char* ext : {"*.w64", "*.caf", "*.au"}) EXPECT_NE(std::string::npos, patterns.ToUtf8().find(ext)) << ext;
}

TEST_F(FiltersTest, AWavWhoseSizesWrappedPast4GiBIsReadToItsEnd)
{
    // Sparse file: header claiming 32 bytes of data, 4 GiB + 32 bytes present.
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    auto head = SmallWav(0);
    head[40] = 0x20;
    head.push_back(0x11); // first sample 0x2211
    head.push_back(0x22);
    const std::string path = FixturePath("wrapped.wav");
    WriteBytes(path, head);
    // The 44 bytes of header, then 4 GiB and 32 bytes of data, of which the size field can show
    // only the 32.
    const std::uint64_t fileSize = 44 + k4GiB + 32;
    // Growing the file this way leaves a hole that reads as zeros, so the 4 GiB need not be
    // written.
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(fileSize)));
    // The last frame, so the end is seen to be read.
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::uint8_t last[2] = {0x44, 0x33};
        ASSERT_EQ(2, ::pwrite(fd, last, 2, static_cast<off_t>(fileSize - 2)));
        ::close(fd);
    }
    auto filter = FindImportFilterFor(path);
    ASSERT_TRUE(filter);
    CComBSTR p(path);
    ASSERT_EQ(S_OK, filter->Open(p, nullptr));
    LONGLONG frames = 0;
    ASSERT_EQ(S_OK, filter->GetLength(&frames));
    // The length comes to 2147483664 frames, just above what a signed 32-bit number holds, so a
    // narrower count on the way would show here.
    EXPECT_EQ(static_cast<LONGLONG>((k4GiB + 32) / 2), frames);
    CComPtr<IImportNotice> notice;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IImportNotice, notice.AsVoidOut()));
    CComBSTR text;
    EXPECT_EQ(S_OK, notice->GetNotice(&text));
    // The notice tells what the header claimed: 32 bytes at 2 bytes a frame are 16 frames.
    EXPECT_NE(std::string::npos, text.ToUtf8().find("16 frames")) << text.ToUtf8();
    ::unlink(path.c_str());

    // A file that holds what its header says has nothing to tell.
    const std::string plain = FixturePath("plain.wav");
    WriteBytes(plain, SmallWav(10));
    auto other = FindImportFilterFor(plain);
    CComBSTR q(plain);
    ASSERT_EQ(S_OK, other->Open(q, nullptr));
    CComPtr<IImportNotice> none;
    ASSERT_EQ(S_OK, other->QueryInterface(IID_IImportNotice, none.AsVoidOut()));
    CComBSTR empty;
    // The filter offers the notice interface even when there is nothing to say; S_FALSE is then
    // the answer, and it is not a failure.
    EXPECT_EQ(S_FALSE, none->GetNotice(&empty));
}

} // namespace
} // namespace filtertest
