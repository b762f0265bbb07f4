#pragma once
// A walk over the chunk structure of a RIFF/RF64 WAVE or FORM AIFF/AIFC
// file before the decoding library sees it. The library trusts the lengths
// it reads and can loop for ever on a sub-chunk that claims gigabytes in a
// file of a few hundred bytes; a file whose structure this walk cannot
// follow is refused instead. Every length is bounded by the file's size.
#include <cstdint>

#include "byte_source.h"

namespace sv::filters {

struct ChunkLayout {
    enum class Kind {
        NotChunked, // neither RIFF/RF64 WAVE nor FORM AIFF: not ours to judge
        Sound,      // every chunk can be walked
        Damaged,    // a chunk (or a list's sub-chunk) runs past what holds it
    };
    Kind kind = Kind::NotChunked;
    bool bigEndian = false;       // AIFF
    std::uint64_t dataOffset = 0; // first byte of the samples ("data" / "SSND" body); 0 when none
    std::uint64_t declaredDataBytes = 0; // what the header says (after RF64's ds64)
    // The data chunk is the file's last and holds more than its 32-bit size
    // says by whole multiples of 4 GiB: a writer that let the size wrap past
    // 4 GiB. The samples then run from dataOffset to the end of the file.
    bool wrappedDataSize = false;
};

ChunkLayout WalkChunkLayout(ByteSource& source);

} // namespace sv::filters
