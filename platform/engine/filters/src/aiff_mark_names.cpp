/*
 * Walks the chunks of an open AIFF file to its first MARK chunk, lowers the counts that take in a
 * pad byte, and writes the body back whole at the same offset. Nothing is written when no count
 * changed.
 */
#include "aiff_mark_names.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/fd_io.h"

namespace sv::filters {
namespace {

std::uint32_t Be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A MARK chunk of a writer's own making holds at most a few thousand markers.
constexpr std::uint32_t kMaxMarkBytes = 1 << 20;
constexpr int kMaxChunks = 4096;

} // namespace

bool FixAiffMarkerNames(int fd)
{
    std::uint8_t head[12];
    if (!ReadFullyAt(fd, head, sizeof head, 0)) return false;
    if (std::memcmp(head, "FORM", 4) != 0 || (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
        return false;
    const std::uint64_t end = 8 + std::uint64_t(Be32(head + 4));
    std::uint64_t off = 12;
    for (int i = 0; i < kMaxChunks && off + 8 <= end; ++i) {
        std::uint8_t ch[8];
        if (!ReadFullyAt(fd, ch, sizeof ch, off)) return false;
        const std::uint32_t size = Be32(ch + 4);
        if (std::memcmp(ch, "MARK", 4) != 0) {
            off += 8 + std::uint64_t(size) + (size & 1);
            continue;
        }
        // A chunk too small to hold a marker count means no markers, a success; one too large to
        // load is a failure.
        if (size < 2 || size > kMaxMarkBytes) return size < 2;
        std::vector<std::uint8_t> body(size);
        if (!ReadFullyAt(fd, body.data(), body.size(), off + 8)) return false;
        const std::size_t count = std::size_t(body[0]) << 8 | body[1];
        std::size_t at = 2;
        bool changed = false;
        for (std::size_t m = 0; m < count && size - at >= 7; ++m) {
            std::uint8_t& length = body[at + 6];
            // An entry running past the chunk ends the pass; corrections made before it are still
            // written.
            if (std::size_t(length) > size - at - 7) break;
            // Count and letters fill an even size here: the last "letter"
            // is the pad, and belongs outside the count.
            if (length > 0 && length % 2 == 1 && body[at + 7 + length - 1] == 0) {
                --length;
                changed = true;
            }
            // Uses the corrected count, yet the step is unchanged: count 7 without a pad and count
            // 6 with one both advance 14 bytes.
            at += 7 + length + ((1 + length) % 2);
        }
        return !changed || WriteFullyAt(fd, body.data(), body.size(), off + 8);
    }
    return true;
}

} // namespace sv::filters
