/*
 * Walks the chunk list of a RIFF or RF64 WAVE source into a WavChunkInfo, and builds the same
 * descriptive chunks back from one. ParseWavChunks hands the bodies it loads to small parsers that
 * work on bytes in memory; cue points and their "adtl" texts are gathered apart and joined by id
 * once the walk is over. BoundMarkersToLength needs the frame count, which the walk does not work
 * out, so it is a separate step on a filled WavChunkInfo. BuildWavMetaChunks mirrors the field
 * offsets of the parsers: a change of layout on one side must be made on the other too.
 */
#include "wav_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "common/XmlTextCheck.h"
#include "riff_bytes.h"

namespace sv::filters {

namespace {

// Chunks we load into memory are small by nature; anything larger is damage.
constexpr std::uint64_t kMaxLoadedChunk = 16u << 20;
// Real files hold a handful of chunks; a walk stops after this many (a file
// of empty 8-byte chunks would otherwise take one read per 8 bytes).
constexpr std::size_t kMaxChunks = 4096;

// Assembled byte by byte, so neither the alignment of p nor the byte order of the machine matters.
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }
// The result may be NaN or infinite, which ParseAcid has to check for.
float LeFloat(const std::uint8_t* p)
{
    std::uint32_t bits = Le32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

void ParseInfoList(const std::uint8_t* p, std::size_t size, FileTags& tags)
{
    std::size_t off = 0;
    while (size - off >= 8) {
        const std::uint8_t* id = p + off;
        std::uint64_t len = std::min<std::uint64_t>(Le32(p + off + 4), size - off - 8);
        std::string text = DecodeChunkText(p + off + 8, static_cast<std::size_t>(len));
        if (IsId(id, "INAM")) tags.title = text;
        else if (IsId(id, "IART")) tags.artist = text;
        else if (IsId(id, "IPRD")) tags.album = text;
        else if (IsId(id, "ICRD")) tags.year = text;
        else if (IsId(id, "IGNR")) tags.genre = text;
        // An odd length is followed by a pad byte. Where the list ends without it, off passes size
        // by one: size 11 and length 3 give 12. The check below must then stop the loop, or the
        // unsigned size - off would wrap to a huge number.
        off += 8 + static_cast<std::size_t>(len) + (len & 1);
        if (off > size) break;
    }
}

struct AdtlEntry {
    std::string label;
    bool hasLabel = false;
    std::int64_t length = 0;
};

// Collects names and lengths by cue id. Whichever of "labl" and "ltxt" comes first makes the entry
// and the other completes it, so their order does not matter.
void ParseAdtlList(const std::uint8_t* p, std::size_t size, std::map<std::uint32_t, AdtlEntry>& entries)
{
    std::size_t off = 0;
    while (size - off >= 8) {
        const std::uint8_t* id = p + off;
        std::uint64_t len = std::min<std::uint64_t>(Le32(p + off + 4), size - off - 8);
        const std::uint8_t* body = p + off + 8;
        if (IsId(id, "labl") && len >= 4) {
            AdtlEntry& e = entries[Le32(body)];
            e.label = DecodeChunkText(body + 4, static_cast<std::size_t>(len - 4));
            e.hasLabel = true;
        } else if (IsId(id, "ltxt") && len >= 12 && IsId(body + 8, "rgn ")) {
            // Only the region purpose makes a cue point a region; other
            // purposes attach text to a point.
            AdtlEntry& e = entries[Le32(body)];
            e.length = Le32(body + 4);
        }
        off += 8 + static_cast<std::size_t>(len) + (len & 1);
        if (off > size) break;
    }
}

// Reads a fixed part of 36 bytes, then loop records of 24. A shorter body leaves sampler
// untouched, so present stays false.
void ParseSmpl(const std::uint8_t* p, std::size_t size, WavSampler& sampler)
{
    if (size < 36) return;
    sampler.present = true;
    std::uint32_t note = Le32(p + 12);
    sampler.unityNote = note <= 127 ? static_cast<std::int32_t>(note) : 60;
    sampler.pitchFraction = Le32(p + 16);
    // Takes the smaller of the count claimed and the records that fit: 60 bytes claiming 5 loops
    // give (60 - 36) / 24 = 1.
    std::uint64_t count = std::min<std::uint64_t>(Le32(p + 28), (size - 36) / 24);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* l = p + 36 + 24 * i;
        std::uint32_t start = Le32(l + 8);
        std::uint32_t end = Le32(l + 12);
        if (end < start) continue; // a loop that ends before it starts is damage
        WavLoop loop;
        loop.start = start;
        // The chunk stores the last frame of the loop, not the one after it: start 100 and end 199
        // make 100 frames. Widening comes first, since a loop from 0 to 0xFFFFFFFF has a length
        // that 32 bits cannot hold.
        loop.length = static_cast<std::int64_t>(end) - start + 1;
        const std::uint32_t type = Le32(l + 4);
        loop.type = type <= static_cast<std::uint32_t>(kLoopBackward) ? static_cast<std::int32_t>(type) : kLoopForward;
        std::uint32_t plays = Le32(l + 20);
        loop.count = plays > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(plays);
        sampler.loops.push_back(loop);
    }
}

// Beats, meter and tempo out of range fall back to the defaults of WavTempo one by one, so a bad
// field does not lose the others.
void ParseAcid(const std::uint8_t* p, std::size_t size, WavTempo& tempo)
{
    if (size < 24) return;
    std::uint32_t flags = Le32(p);
    std::uint16_t root = Le16(p + 4);
    std::uint32_t beats = Le32(p + 12);
    std::uint16_t unit = Le16(p + 16);
    std::uint16_t meter = Le16(p + 18);
    float bpm = LeFloat(p + 20);
    tempo.present = true;
    // Folds the root note into one octave and adds 2, as 0 means no key: note 69 gives 2 + 69 % 12
    // = 11. The octave is lost.
    tempo.key = (flags & 0x02) ? static_cast<std::int16_t>(2 + root % 12) : 0;
    tempo.beats = beats > 0x7FFFFFFFu ? 0 : static_cast<std::int32_t>(beats);
    tempo.meterBeats = meter >= 1 && meter <= 255 ? static_cast<std::int16_t>(meter) : 4;
    tempo.meterUnit = unit >= 1 && unit <= 255 ? static_cast<std::int16_t>(unit) : 4;
    tempo.tempo = std::isfinite(bpm) && bpm > 0.0f && bpm < 10000.0f ? bpm : 120.0f;
}


// Appends a chunk of the given body, padded to an even size.
void PutChunk(std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& body)
{
    PutId(out, id);
    // The size leaves out the pad byte; the parsers add size & 1 themselves to find the next
    // chunk.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}
void PutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
// Values outside 32 bits stick to the nearest end instead of wrapping to an unrelated frame.
std::uint32_t Clamp32(std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF)); }

} // namespace

// Cuts at the first NUL and drops trailing spaces before the check, so bytes after the NUL cannot
// decide how the text is decoded. One invalid sequence sends the whole text down the Latin-1 path,
// not just that part.
std::string DecodeChunkText(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && bytes[n] != 0) ++n;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    // The text stops at its first NUL, so the strict check of XML text fits.
    const std::string_view text(reinterpret_cast<const char*>(bytes), n);
    if (sv::IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = bytes[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two UTF-8 bytes are
            // enough: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Loads just the chunks it can use and steps over the rest, samples included. A read that fails
// after the header ends the walk but still returns true with what was gathered. info is reset
// first, so nothing of an earlier parse survives, even on false.
bool ParseWavChunks(ByteSource& source, WavChunkInfo& info)
{
    info = WavChunkInfo{};
    const std::uint64_t fileSize = source.Size();
    std::uint8_t header[12];
    if (!source.ReadAt(0, header, 12)) return false;
    if (!IsId(header + 8, "WAVE")) return false;
    if (IsId(header, "RF64")) info.rf64 = true;
    else if (!IsId(header, "RIFF")) return false;

    std::uint64_t rf64DataSize = 0;
    bool haveDs64 = false;
    // Held until the walk ends, because the "adtl" list may come before or after the "cue " chunk.
    std::map<std::uint32_t, AdtlEntry> adtl;
    struct Cue { std::uint32_t id; std::uint32_t offset; };
    std::vector<Cue> cues;

    std::uint64_t off = 12;
    for (std::size_t chunk = 0; fileSize - off >= 8 && chunk < kMaxChunks; ++chunk) {
        std::uint8_t ch[8];
        if (!source.ReadAt(off, ch, 8)) break;
        const std::uint64_t bodyOff = off + 8;
        const std::uint64_t remaining = fileSize - bodyOff;
        std::uint64_t size = Le32(ch + 4);
        if (IsId(ch, "data")) {
            // RF64 puts 0xFFFFFFFF here and the real size in "ds64", which counts only if it came
            // before "data". Otherwise the size is cut to the rest of the file below.
            if (info.rf64 && haveDs64 && size == 0xFFFFFFFFu) size = rf64DataSize;
            // A header may claim more data than the file holds (an interrupted
            // recording): the data is what is there. A 32-bit size that
            // wrapped past 4 GiB means the data runs to the end of the file.
            const std::uint64_t extra = remaining > size ? remaining - size : 0;
            // A wrapped size leaves a surplus of a whole multiple of 4 GiB, or one pad byte more.
            // A field of 1000 with 4294968296 bytes remaining gives extra = 4294967296, remainder
            // 0, so all the rest is data. A surplus of a few kilobytes is taken as chunks after
            // the data and leaves the size as given.
            if (!info.rf64 && extra >= (std::uint64_t{1} << 32) && extra % (std::uint64_t{1} << 32) <= 1)
                size = remaining;
            size = std::min(size, remaining);
            if (!info.hasData) {
                info.hasData = true;
                info.dataOffset = bodyOff;
                info.dataBytes = size;
            }
        } else {
            size = std::min(size, remaining);
            // A larger chunk is skipped and the walk goes on behind it. size is already cut to the
            // file, so a false claim cannot inflate the buffer.
            if (size <= kMaxLoadedChunk &&
                (IsId(ch, "ds64") || IsId(ch, "cue ") || IsId(ch, "LIST") || IsId(ch, "smpl") || IsId(ch, "acid"))) {
                std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
                if (!source.ReadAt(bodyOff, body.data(), body.size())) break;
                const std::uint8_t* b = body.data();
                const std::size_t n = body.size();
                if (IsId(ch, "ds64") && n >= 16) {
                    haveDs64 = true;
                    rf64DataSize = Le64(b + 8);
                } else if (IsId(ch, "cue ") && n >= 4) {
                    std::uint64_t count = std::min<std::uint64_t>(Le32(b), (n - 4) / 24);
                    for (std::uint64_t i = 0; i < count; ++i) {
                        const std::uint8_t* c = b + 4 + 24 * i;
                        // The frame comes from the last field of the record; BuildWavMetaChunks
                        // writes the same frame there and in the second field.
                        cues.push_back({Le32(c), Le32(c + 20)});
                    }
                } else if (IsId(ch, "LIST") && n >= 4) {
                    if (IsId(b, "adtl")) ParseAdtlList(b + 4, n - 4, adtl);
                    else if (IsId(b, "INFO")) ParseInfoList(b + 4, n - 4, info.tags);
                } else if (IsId(ch, "smpl")) {
                    ParseSmpl(b, n, info.sampler);
                } else if (IsId(ch, "acid")) {
                    ParseAcid(b, n, info.tempo);
                }
            }
        }
        const std::uint64_t next = bodyOff + size + (size & 1);
        // An odd last chunk without its pad byte puts next one past the file; going on would wrap
        // fileSize - off in the loop condition.
        if (next <= off || next > fileSize) break;
        off = next;
    }

    // A cue without an entry becomes a nameless label, and cues that share an id share its name
    // and length.
    for (const Cue& cue : cues) {
        WavMarker m;
        m.position = cue.offset;
        auto it = adtl.find(cue.id);
        if (it != adtl.end()) {
            m.name = it->second.label;
            if (it->second.length > 0) {
                m.isRegion = true;
                m.length = it->second.length;
            }
        }
        info.markers.push_back(std::move(m));
    }
    return true;
}

// Positions are settled first, as the room left for a length depends on them. With 1000 frames, a
// region at 900 of length 300 is cut to 100, while one at 1200 moves to 1000, has no room left and
// becomes a label.
void BoundMarkersToLength(WavChunkInfo& info, std::int64_t lengthFrames)
{
    const std::int64_t end = std::max<std::int64_t>(lengthFrames, 0);
    for (WavMarker& m : info.markers) {
        m.position = std::clamp<std::int64_t>(m.position, 0, end);
        if (m.isRegion) {
            m.length = std::clamp<std::int64_t>(m.length, 0, end - m.position);
            if (m.length == 0) m.isRegion = false;
        }
        if (!m.isRegion) m.length = 0;
    }
    std::vector<WavLoop> kept;
    for (WavLoop l : info.sampler.loops) {
        if (l.start >= end) continue; // no frame of the loop is in the audio
        l.start = std::max<std::int64_t>(l.start, 0);
        l.length = std::clamp<std::int64_t>(l.length, 1, end - l.start);
        kept.push_back(l);
    }
    info.sampler.loops = std::move(kept);
}

std::vector<std::uint8_t> BuildWavMetaChunks(const WavChunkInfo& info)
{
    std::vector<std::uint8_t> out;
    if (info.tempo.present) {
        const WavTempo& t = info.tempo;
        std::vector<std::uint8_t> b;
        // Only the root-note flag is set: the chunk carries the musical data.
        const std::uint32_t flags = t.key >= 2 && t.key <= 13 ? 0x02 : 0x00;
        Put32(b, flags);
        // Undoes the folding of ParseAcid in the octave from 48: key 11 is written as 48 + 9 = 57,
        // and 57 % 12 = 9 reads back as 11.
        Put16(b, static_cast<std::uint16_t>(t.key >= 2 && t.key <= 13 ? 48 + (t.key - 2) : 0));
        Put16(b, 0x8000);
        Put32(b, 0);
        Put32(b, static_cast<std::uint32_t>(std::max(t.beats, 0)));
        Put16(b, static_cast<std::uint16_t>(t.meterUnit));
        Put16(b, static_cast<std::uint16_t>(t.meterBeats));
        std::uint32_t bits;
        std::memcpy(&bits, &t.tempo, 4);
        Put32(b, bits);
        PutChunk(out, "acid", b);
    }
    // Loops alone are enough for the chunk; note and pitch then go out with the values the struct
    // holds.
    if (info.sampler.present || !info.sampler.loops.empty()) {
        const WavSampler& s = info.sampler;
        std::vector<std::uint8_t> b;
        Put32(b, 0); // manufacturer
        Put32(b, 0); // product
        // Sample period in nanoseconds, from the rate.
        Put32(b, info.sampleRateHz > 0 ? static_cast<std::uint32_t>(1000000000u / static_cast<std::uint32_t>(info.sampleRateHz))
                                       : 0);
        Put32(b, static_cast<std::uint32_t>(std::clamp(s.unityNote, 0, 127)));
        Put32(b, s.pitchFraction);
        Put32(b, 0); // SMPTE format
        Put32(b, 0); // SMPTE offset
        Put32(b, static_cast<std::uint32_t>(s.loops.size()));
        Put32(b, 0); // sampler data bytes
        std::uint32_t id = 0;
        for (const WavLoop& l : s.loops) {
            Put32(b, id++);
            Put32(b, static_cast<std::uint32_t>(std::clamp(l.type, kLoopForward, kLoopBackward)));
            Put32(b, Clamp32(l.start));
            // Turns the length back into an inclusive last frame: start 100 and length 100 give
            // 199. A length below 1 counts as 1, so the end does not fall before the start, which
            // ParseSmpl would drop.
            Put32(b, Clamp32(l.start + std::max<std::int64_t>(l.length, 1) - 1));
            Put32(b, 0);
            Put32(b, static_cast<std::uint32_t>(std::max(l.count, 0)));
        }
        PutChunk(out, "smpl", b);
    }
    if (!info.markers.empty()) {
        std::vector<std::uint8_t> cue;
        Put32(cue, static_cast<std::uint32_t>(info.markers.size()));
        std::vector<std::uint8_t> adtl;
        PutId(adtl, "adtl");
        // The id ties a marker's cue record to its "labl" and, for a region, its "ltxt", so all
        // must carry the same number.
        std::uint32_t id = 1;
        for (const WavMarker& m : info.markers) {
            const std::uint32_t pos = Clamp32(m.position);
            Put32(cue, id);
            Put32(cue, pos);
            PutId(cue, "data");
            Put32(cue, 0);
            Put32(cue, 0);
            Put32(cue, pos);
            std::vector<std::uint8_t> labl;
            Put32(labl, id);
            PutText(labl, m.name);
            PutChunk(adtl, "labl", labl);
            if (m.isRegion) {
                std::vector<std::uint8_t> ltxt;
                Put32(ltxt, id);
                Put32(ltxt, Clamp32(m.length));
                PutId(ltxt, "rgn ");
                Put16(ltxt, 0); // country
                Put16(ltxt, 0); // language
                Put16(ltxt, 0); // dialect
                Put16(ltxt, 0); // code page
                PutChunk(adtl, "ltxt", ltxt);
            }
            ++id;
        }
        PutChunk(out, "cue ", cue);
        PutChunk(out, "LIST", adtl);
    }
    if (!info.tags.Empty()) {
        std::vector<std::uint8_t> list;
        PutId(list, "INFO");
        // A tag without text is left out instead of being stored as a lone NUL.
        auto tag = [&](const char* id, const std::string& text) {
            if (text.empty()) return;
            std::vector<std::uint8_t> b;
            PutText(b, text);
            PutChunk(list, id, b);
        };
        tag("INAM", info.tags.title);
        tag("IART", info.tags.artist);
        tag("IPRD", info.tags.album);
        tag("ICRD", info.tags.year);
        tag("IGNR", info.tags.genre);
        PutChunk(out, "LIST", list);
    }
    return out;
}

} // namespace sv::filters
