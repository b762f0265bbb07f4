#include "chunk_layout.h"

#include <algorithm>
#include <cstring>

namespace sv::filters {

namespace {

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
// Real files hold a handful of chunks (and lists a few hundred labels).
constexpr std::size_t kMaxChunks = 4096;
constexpr std::size_t kMaxSubChunks = 65536;

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The sub-chunks of a LIST body (after its 4-byte type) must each fit in it;
// the last may lack its pad byte.
bool ListIsSound(ByteSource& source, std::uint64_t bodyOff, std::uint64_t bodySize)
{
    if (bodySize < 4) return bodySize == 0;
    const std::uint64_t end = bodyOff + bodySize;
    std::uint64_t off = bodyOff + 4;
    for (std::size_t sub = 0; end - off >= 8; ++sub) {
        if (sub == kMaxSubChunks)
            return false;
        std::uint8_t ch[8];
        if (!source.ReadAt(off, ch, 8)) return false;
        const std::uint64_t size = Le32(ch + 4);
        if (size > end - off - 8) return false;
        off += 8 + size + (size & 1);
        if (off >= end) return true;
    }
    // Fewer than 8 bytes left: padding or a stray byte, no sub-chunk.
    return end - off < 8;
}

} // namespace

ChunkLayout WalkChunkLayout(ByteSource& source)
{
    ChunkLayout layout;
    const std::uint64_t fileSize = source.Size();
    std::uint8_t header[12];
    if (!source.ReadAt(0, header, 12)) return layout;
    const bool riff = (IsId(header, "RIFF") || IsId(header, "RF64")) && IsId(header + 8, "WAVE");
    const bool aiff = IsId(header, "FORM") && (IsId(header + 8, "AIFF") || IsId(header + 8, "AIFC"));
    if (!riff && !aiff) return layout;
    const bool rf64 = IsId(header, "RF64");
    layout.bigEndian = aiff;
    layout.kind = ChunkLayout::Kind::Damaged;

    std::uint64_t rf64DataSize = 0;
    bool haveDs64 = false;
    std::uint64_t off = 12;
    for (std::size_t chunk = 0; fileSize - off >= 8; ++chunk) {
        if (chunk == kMaxChunks)
            return layout; // no real file holds that many: not walked to its end
        std::uint8_t ch[8];
        if (!source.ReadAt(off, ch, 8)) return layout;
        const std::uint64_t bodyOff = off + 8;
        const std::uint64_t remaining = fileSize - bodyOff;
        std::uint64_t size = aiff ? Be32(ch + 4) : Le32(ch + 4);
        const bool isData = aiff ? IsId(ch, "SSND") : IsId(ch, "data");
        if (isData) {
            if (rf64 && haveDs64 && size == 0xFFFFFFFFu) size = rf64DataSize;
            if (layout.dataOffset == 0) {
                layout.dataOffset = bodyOff;
                layout.declaredDataBytes = size;
            }
            if (size >= remaining) {
                // The samples run to the end (an interrupted recording may
                // claim more than it holds): nothing further to walk.
                layout.kind = ChunkLayout::Kind::Sound;
                return layout;
            }
            const std::uint64_t extra = remaining - size;
            if (riff && !rf64 && extra >= k4GiB && extra % k4GiB <= 1) {
                layout.wrappedDataSize = true;
                layout.kind = ChunkLayout::Kind::Sound;
                return layout;
            }
        } else {
            // A chunk cut by the end of the file is allowed only its pad byte.
            if (size > remaining) return layout;
            if (!aiff && IsId(ch, "ds64") && size >= 16) {
                std::uint8_t ds64[16];
                if (!source.ReadAt(bodyOff, ds64, 16)) return layout;
                rf64DataSize = Le32(ds64 + 8) | (static_cast<std::uint64_t>(Le32(ds64 + 12)) << 32);
                haveDs64 = true;
            }
            if (!aiff && IsId(ch, "LIST") && !ListIsSound(source, bodyOff, size)) return layout;
        }
        off = bodyOff + size + (size & 1);
        if (off >= fileSize) break;
    }
    layout.kind = ChunkLayout::Kind::Sound;
    return layout;
}

} // namespace sv::filters
