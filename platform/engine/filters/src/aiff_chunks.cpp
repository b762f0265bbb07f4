/*
 * Walks the chunks of an AIFF or AIFF-C file once, gathering markers by id and loops as pairs of
 * marker ids. Loops are resolved only after the walk, because INST may stand before the MARK chunk
 * it refers to. Markers that bound a resolved loop are left out of the labels; the rest are
 * appended in order of first appearance. A damaged or truncated tail ends the walk, and what was
 * gathered by then is still delivered.
 */
#include "aiff_chunks.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace sv::filters {

namespace {

// A larger MARK or INST chunk is stepped over without being loaded, which bounds the allocation
// one chunk can cause.
constexpr std::uint64_t kMaxLoadedChunk = 16u << 20;

std::uint32_t Be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct Mark {
    std::int64_t position;
    std::string name;
};

} // namespace

bool ParseAiffChunks(ByteSource& source, WavChunkInfo& info)
{
    const std::uint64_t fileSize = source.Size();
    std::uint8_t header[12];
    if (!source.ReadAt(0, header, 12)) return false;
    if (!IsId(header, "FORM") || !(IsId(header + 8, "AIFF") || IsId(header + 8, "AIFC"))) return false;

    // The map sorts by id, so order keeps the ids as first met; a repeated id replaces the mark
    // but keeps its place.
    std::map<std::uint16_t, Mark> marks;
    std::vector<std::uint16_t> order;
    struct Loop {
        std::uint16_t mode, begin, end;
    };
    std::vector<Loop> loops;
    std::uint64_t off = 12;
    // Real files hold a handful of chunks; the walk stops after this many.
    constexpr std::size_t kMaxChunks = 4096;
    for (std::size_t chunk = 0; fileSize - off >= 8 && chunk < kMaxChunks; ++chunk) {
        std::uint8_t ch[8];
        if (!source.ReadAt(off, ch, 8)) break;
        const std::uint64_t bodyOff = off + 8;
        // A size running past the end is cut to the bytes present, so a truncated chunk still
        // yields the entries it holds.
        const std::uint64_t size = std::min<std::uint64_t>(Be32(ch + 4), fileSize - bodyOff);
        if ((IsId(ch, "MARK") || IsId(ch, "INST")) && size <= kMaxLoadedChunk) {
            std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
            if (!source.ReadAt(bodyOff, body.data(), body.size())) break;
            const std::uint8_t* b = body.data();
            const std::size_t n = body.size();
            if (IsId(ch, "MARK") && n >= 2) {
                const std::uint16_t count = Be16(b);
                std::size_t at = 2;
                for (std::uint16_t i = 0; i < count && n - at >= 7; ++i) {
                    const std::uint16_t id = Be16(b + at);
                    const std::uint32_t position = Be32(b + at + 2);
                    const std::size_t len = std::min<std::size_t>(b[at + 6], n - at - 7);
                    std::string name = DecodeChunkText(b + at + 7, len);
                    at += 7 + len;
                    if ((1 + len) % 2) ++at; // the name with its count byte fills an even size
                    if (!marks.count(id)) order.push_back(id);
                    marks[id] = Mark{position, std::move(name)};
                    // The skipped pad byte may lie just past the body; leaving here keeps n - at
                    // from wrapping round in the loop condition.
                    if (at > n) break;
                }
            } else if (IsId(ch, "INST") && n >= 20) {
                info.sampler.present = true;
                int note = std::clamp<int>(static_cast<std::int8_t>(b[0]), 0, 127);
                // Detune in cents, -50..+50 by the format; the sampler data
                // keeps an upward fraction of a semitone, so a downward
                // detune is the note below plus (100 + detune) cents.
                int cents = std::clamp<int>(static_cast<std::int8_t>(b[1]), -50, 50);
                // Note 60 at -30 cents becomes note 59 plus 70 cents, stored below as 0.7 of 2^32,
                // 3006477107.
                if (cents < 0) {
                    if (note > 0) {
                        --note;
                        cents += 100;
                    } else {
                        cents = 0; // nothing below the lowest note
                    }
                }
                info.sampler.unityNote = note;
                info.sampler.pitchFraction =
                    static_cast<std::uint32_t>((static_cast<std::uint64_t>(cents) << 32) / 100u);
                // Sustain loop, then release loop; begin and end are marker ids, not frame
                // positions.
                loops.push_back({Be16(b + 8), Be16(b + 10), Be16(b + 12)});
                loops.push_back({Be16(b + 14), Be16(b + 16), Be16(b + 18)});
            }
        }
        // Bodies are padded to an even size; a missing final pad byte puts next past the file and
        // ends the walk.
        const std::uint64_t next = bodyOff + size + (size & 1);
        if (next <= off || next > fileSize) break;
        off = next;
    }

    std::set<std::uint16_t> loopMarks;
    for (const Loop& l : loops) {
        if (l.mode == 0) continue; // no loop
        auto b = marks.find(l.begin);
        auto e = marks.find(l.end);
        // A loop with an unknown marker or no positive length is dropped, and its markers stay
        // labels unless another loop uses them.
        if (b == marks.end() || e == marks.end() || e->second.position <= b->second.position) continue;
        // The end marker is the first frame after the loop.
        // Mode 1 plays forward, 2 forward and backward in turn.
        const std::int32_t type = l.mode == 2 ? kLoopAlternating : kLoopForward;
        // Markers at 100 and 500 give start 100 and length 400.
        info.sampler.loops.push_back({b->second.position, e->second.position - b->second.position, 0, type});
        loopMarks.insert(l.begin);
        loopMarks.insert(l.end);
    }
    for (std::uint16_t id : order) {
        if (loopMarks.count(id)) continue;
        WavMarker m;
        m.position = marks[id].position;
        m.name = marks[id].name;
        info.markers.push_back(std::move(m));
    }
    return true;
}

} // namespace sv::filters
