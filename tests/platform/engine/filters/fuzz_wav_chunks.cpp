// Feeds inputs to the WAVE chunk parser and checks what it returns against
// the input's size. Built three ways:
//  - as a libFuzzer target (clang, SV_LIBFUZZER);
//  - as a replay program: each argument is a file, or a folder whose files
//    are replayed; this is how a corpus or a crash case is re-run;
//  - with no argument: deterministic mutations of a well-formed file that
//    carries every chunk the parser reads (the ctest entry).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "aiff_chunks.h"
#include "chunk_layout.h"
#include "wav_chunks.h"

namespace {

// Every input, whether from the fuzzer, a corpus file or a mutation, ends in FeedOne, which runs
// the layout walk, the AIFF parser and the WAVE parser over the same bytes. A parser may refuse an
// input, but what it accepts must keep the stated invariants. A broken one prints its text and
// aborts, so it shows up as a crash and not as a return value. Accepted WAVE metadata is also
// written out and parsed again.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The AIFF parser fills the same info type as the WAVE parser, so the loop rule is the same for
// both. A refused input has nothing to check.
void FeedAiff(const std::uint8_t* data, std::size_t size)
{
    sv::filters::MemorySource source({data, size});
    sv::filters::WavChunkInfo info;
    if (!sv::filters::ParseAiffChunks(source, info)) return;
    for (const auto& l : info.sampler.loops) Check(l.length >= 1, "AIFF loops have a length");
    Check(info.sampler.unityNote >= 0 && info.sampler.unityNote <= 127, "AIFF base note is a MIDI note");
}

void FeedLayout(const std::uint8_t* data, std::size_t size)
{
    sv::filters::MemorySource source({data, size});
    const sv::filters::ChunkLayout layout = sv::filters::WalkChunkLayout(source);
    // An offset of 0 is passed over. An offset equal to size is allowed: the data then starts at
    // the very end and is empty.
    if (layout.kind == sv::filters::ChunkLayout::Kind::Sound && layout.dataOffset != 0)
        Check(layout.dataOffset <= size, "data starts inside the file");
    // For an input below 4 GiB the flag must stay clear, whatever the size fields claim.
    Check(!layout.wrappedDataSize || size >= (std::uint64_t{1} << 32), "a wrapped size needs 4 GiB");
}

void FeedOne(const std::uint8_t* data, std::size_t size)
{
    // These two run first because the WAVE parse below returns early on a refusal, and the input
    // should reach them all the same.
    FeedLayout(data, size);
    FeedAiff(data, size);
    sv::filters::MemorySource source({data, size});
    sv::filters::WavChunkInfo info;
    if (!sv::filters::ParseWavChunks(source, info)) return;
    // The length is compared with what remains after the offset, since a sum of two large values
    // could wrap. With size 120 and offset 100, at most 20 bytes pass; the first half of the test
    // keeps the subtraction from going below zero.
    if (info.hasData) Check(info.dataOffset <= size && info.dataBytes <= size - info.dataOffset, "data inside the file");
    // A cue point takes 24 bytes in the file, so an input of 240 bytes may give at most 11 markers
    // here. This catches a count taken from the header without regard to the bytes present.
    Check(info.markers.size() <= size / 24 + 1, "no more cue points than bytes allow");
    for (const auto& l : info.sampler.loops) Check(l.length >= 1, "loops have a length");
    // What was read can be written again and read back to the same markers.
    auto rebuilt = sv::filters::BuildWavMetaChunks(info);
    // The RIFF size stays 0 and no data chunk is added, so the parser has to accept a file of
    // metadata alone.
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    file.insert(file.end(), rebuilt.begin(), rebuilt.end());
    sv::filters::MemorySource again(file);
    sv::filters::WavChunkInfo info2;
    Check(sv::filters::ParseWavChunks(again, info2), "rebuilt file parses");
    Check(info2.markers.size() == info.markers.size(), "markers survive a rewrite");
    Check(info2.sampler.loops.size() == info.sampler.loops.size(), "loops survive a rewrite");
}

#ifndef SV_LIBFUZZER
std::vector<std::uint8_t> Seed()
{
    sv::filters::WavChunkInfo info;
    info.tags = {"Title", "Artist", "Album", "2001", "Genre"};
    info.tempo = {true, 5, 3, 4, 12, 99.0f};
    info.sampler.present = true;
    info.sampler.loops = {{10, 20, 2}, {40, 1, 0}};
    info.markers = {{0, 0, false, "a"}, {5, 30, true, "region"}, {9, 0, false, ""}};
    auto meta = sv::filters::BuildWavMetaChunks(info);
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    file.insert(file.end(), meta.begin(), meta.end());
    // The length field says 8, matching the eight bytes after it. As the last chunk it is the
    // first to lose bytes when a mutation truncates the file, which leaves a length larger than
    // what remains.
    const std::uint8_t data[] = {'d', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    file.insert(file.end(), std::begin(data), std::end(data));
    return file;
}

// FORM AIFF with four markers and an instrument whose loops use two of them.
std::vector<std::uint8_t> AiffSeed()
{
    return {'F', 'O', 'R', 'M', 0, 0, 0, 70, 'A', 'I', 'F', 'F',
            'M', 'A', 'R', 'K', 0, 0, 0, 30, 0, 4,
            0, 1, 0, 0, 0, 100, 3, 'H', 'i', 't',
            0, 2, 0, 0, 2, 188, 0, 0,
            0, 3, 0, 0, 0, 200, 1, 'a',
            0, 4, 0, 0, 2, 88, 0, 0,
            'I', 'N', 'S', 'T', 0, 0, 0, 20, 64, 10, 0, 127, 1, 127, 0, 0,
            0, 1, 0, 3, 0, 4, 0, 2, 0, 1, 0, 2};
}

int SelfMutate()
{
    const std::vector<std::uint8_t> seeds[] = {Seed(), AiffSeed()};
    // The fixed seed and plain remainders, instead of library distributions, give the same
    // mutations on every platform.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20000; ++round) {
        // Each round edits a fresh copy, so damage does not pile up; even rounds take the WAVE
        // seed, odd ones the AIFF seed.
        auto b = seeds[round % 2];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // Truncation at position 0 empties the buffer, and the remainder by its size would then
        // divide by zero. The empty input is still fed.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = static_cast<std::uint8_t>(rng()); break;                 // flip a byte
            case 1: b.resize(at); break;                                             // truncate
            // Four 0xFF bytes read as the largest 32-bit length in either byte order; near the end
            // fewer are written.
            case 2: for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = 0xFF; break; // huge length
            default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
            }
        }
        FeedOne(b.data(), b.size());
    }
    std::printf("20000 mutations replayed\n");
    return 0;
}

int ReplayFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take every byte as it is, without skipping white space. A file
    // that cannot be opened gives an empty input.
    std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    FeedOne(b.data(), b.size());
    return 1;
}

#endif

} // namespace

#ifdef SV_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FeedOne(data, size);
    return 0;
}
#else
int main(int argc, char** argv)
{
    if (argc < 2) return SelfMutate();
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            // The walk goes into subfolders and also lists them, so entries that are not regular
            // files are skipped.
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) count += ReplayFile(e.path());
        } else {
            count += ReplayFile(p);
        }
    }
    // This line is reached only if no input broke an invariant.
    std::printf("%d inputs replayed\n", count);
    return 0;
}
#endif
