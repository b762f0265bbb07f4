/*
 * Gives the sheet parsers their common tools: reading a sheet, locating the audio inside a named
 * file, converting text and times, and building the disc layout. ProbeAudioFile() looks at a
 * file's first 12 bytes and hands WAVE and AIFF files to a chunk walk that finds the sample data.
 * LayoutBuilder appends segments to the DiscSheet while m_pos counts frames, and Finish() must
 * come last because it sets the lead-out. ReadSheetFile() reports failure through its error text,
 * while probing and layout throw SheetError.
 */
#include "sheet_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "win32/fd_io.h"

namespace sv::cd::sheet {
namespace {

// A disc's addresses end at 99:59:74.
constexpr std::uint64_t kMaxDiscSectors = 100ull * 60 * kSectorsPerSecond;

// Owns a descriptor and closes it when the scope ends, also when a SheetError passes through. A
// negative value is held but never closed, so the result of a failed open can be wrapped directly.
// Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens without blocking (a FIFO in the sheet's place cannot hang us) and
// accepts regular files only.
int OpenRegular(const std::string& path, std::uint64_t& size, std::string& error)
{
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "The file " + path + " cannot be opened: " + std::strerror(errno) + ".";
        return -1;
    }
    struct stat st {};
    // The check uses the open descriptor and not the path, so it describes the very file that will
    // be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "The file " + path + " is not a regular file.";
        return -1;
    }
    size = std::uint64_t(st.st_size);
    return fd;
}

// The top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
// reach the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// Real files hold a handful of chunks; a walk stops after this many.
constexpr int kMaxChunks = 4096;

// What a chunk walk does after one chunk.
enum class ChunkStep { Next, Found, GiveUp };

// Walks the chunks after a RIFF or FORM header (12 bytes), calling
// visit(id, body offset, body bytes) until it answers Found (true) or
// GiveUp, the file ends or a read fails (false). Sizes are little-endian
// (RIFF) or big-endian (IFF).
template <class Visit>
bool WalkChunks(int fd, std::uint64_t size, bool bigEndian, Visit visit)
{
    std::uint64_t off = 12;
    // The subtraction is unsigned and wraps when a chunk's size has carried off past the end; the
    // off < size test catches that case.
    for (int i = 0; i < kMaxChunks && size - off >= 8 && off < size; ++i) {
        std::uint8_t ch[8];
        if (!ReadFullyAt(fd, ch, 8, off))
            return false;
        const std::uint64_t body = off + 8;
        const std::uint64_t bytes = bigEndian ? Be32(ch + 4) : Le32(ch + 4);
        switch (visit(ch, body, bytes)) {
        case ChunkStep::Found: return true;
        case ChunkStep::GiveUp: return false;
        case ChunkStep::Next: break;
        }
        // Chunks are padded to an even length: one at offset 12 with 5 bytes has its body at 20,
        // and the next chunk starts at 26. The 32-bit sizes are added in 64 bits, so the sum
        // cannot wrap.
        off = body + bytes + (bytes & 1);
    }
    return false;
}

// Expects "fmt " before "data", because the samples are accepted only once the format is known. A
// wrong format throws from inside the walk with its own message; a missing or misplaced chunk ends
// in the general error below.
void ProbeWave(int fd, std::uint64_t size, const std::string& path, int line, AudioFile& file)
{
    bool format = false;
    const bool found = WalkChunks(fd, size, false, [&](const std::uint8_t* id, std::uint64_t body, std::uint64_t bytes) {
        if (std::memcmp(id, "fmt ", 4) == 0 && bytes >= 16) {
            std::uint8_t f[16];
            if (!ReadFullyAt(fd, f, 16, body))
                return ChunkStep::GiveUp;
            const std::uint16_t tag = Le16(f);
            format = (tag == 1 || tag == 0xFFFE) && Le16(f + 2) == 2 && Le32(f + 4) == 44100 && Le16(f + 14) == 16;
            if (!format)
                throw SheetError(line, "The file " + path + " is not 16-bit stereo audio at 44,100 Hz.");
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!format)
                return ChunkStep::GiveUp;
            file.hasHeader = true;
            file.dataOffset = body;
            // A header may claim more data than the file has, so the size is cut to what is there.
            // The walk has already made sure that body does not exceed size.
            file.dataBytes = std::min<std::uint64_t>(bytes, size - body);
            return ChunkStep::Found;
        }
        return ChunkStep::Next;
    });
    if (!found)
        throw SheetError(line, "The file " + path + " is not a WAVE file that can be read.");
}

// Like ProbeWave(), but with big-endian chunk sizes, and "COMM" has to precede "SSND". Samples
// count as big-endian unless an AIFC file names the "sowt" type.
void ProbeAiff(int fd, std::uint64_t size, const std::string& path, int line, bool aifc, AudioFile& file)
{
    bool format = false;
    bool littleEndian = false;
    const bool found = WalkChunks(fd, size, true, [&](const std::uint8_t* id, std::uint64_t body, std::uint64_t bytes) {
        if (std::memcmp(id, "COMM", 4) == 0 && bytes >= 18) {
            // An AIFC file carries its compression type in bytes 18 to 21, after the 18 bytes that
            // plain AIFF has.
            std::uint8_t c[22] = {};
            if (!ReadFullyAt(fd, c, std::size_t(std::min<std::uint64_t>(bytes, 22)), body))
                return ChunkStep::GiveUp;
            // The rate is an 80-bit float; 44,100 is 0x400E AC44 0000 ....
            format = Be16(c) == 2 && Be16(c + 6) == 16 && c[8] == 0x40 && c[9] == 0x0E && c[10] == 0xAC &&
                     c[11] == 0x44;
            if (aifc && bytes >= 22) {
                if (std::memcmp(c + 18, "sowt", 4) == 0)
                    littleEndian = true;
                else if (std::memcmp(c + 18, "NONE", 4) != 0 && std::memcmp(c + 18, "twos", 4) != 0)
                    format = false;
            }
            if (!format)
                throw SheetError(line, "The file " + path + " is not 16-bit stereo audio at 44,100 Hz.");
        } else if (std::memcmp(id, "SSND", 4) == 0 && bytes >= 8) {
            std::uint8_t s[4];
            if (!format || !ReadFullyAt(fd, s, 4, body))
                return ChunkStep::GiveUp;
            // The SSND body opens with two 4-byte fields, an offset and a block size, and the
            // samples follow after 8 plus that offset. With an offset of 0 they begin 8 bytes into
            // the body.
            const std::uint64_t skip = 8 + std::uint64_t(Be32(s));
            if (skip > bytes || body + skip > size)
                return ChunkStep::GiveUp;
            file.hasHeader = true;
            file.bigEndian = !littleEndian;
            file.dataOffset = body + skip;
            file.dataBytes = std::min<std::uint64_t>(bytes - skip, size - file.dataOffset);
            return ChunkStep::Found;
        }
        return ChunkStep::Next;
    });
    if (!found)
        throw SheetError(line, "The file " + path + " is not an AIFF file that can be read.");
}

} // namespace

bool ReadSheetFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error)
{
    std::uint64_t size = 0;
    Fd fd(OpenRegular(path, size, error));
    if (fd.get() < 0)
        return false;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > maxBytes) {
        error = "The file " + path + " is too large for a disc description.";
        return false;
    }
    text.assign(std::size_t(size), '\0');
    if (size > 0 && !ReadFullyAt(fd.get(), text.data(), text.size(), 0)) {
        error = "The file " + path + " cannot be read.";
        return false;
    }
    return true;
}

// An absolute name is kept; for others the sheet's folder is put in front, so "/a/disc.cue" and
// "t.wav" give "/a/t.wav". A sheet path without a slash leaves the name relative to the current
// folder.
std::string ResolvePath(const std::string& sheetPath, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    const std::size_t slash = sheetPath.rfind('/');
    return slash == std::string::npos ? name : sheetPath.substr(0, slash + 1) + name;
}

AudioFile ProbeAudioFile(const std::string& path, int line)
{
    std::uint64_t size = 0;
    std::string error;
    Fd fd(OpenRegular(path, size, error));
    if (fd.get() < 0)
        throw SheetError(line, error);
    AudioFile file;
    // Starts out as raw audio that fills the whole file. This stands for files under 12 bytes and
    // for unknown headers, but a recognised header that cannot be used throws and does not fall
    // back to raw.
    file.dataBytes = size;
    std::uint8_t head[12] = {};
    if (size >= 12 && ReadFullyAt(fd.get(), head, 12, 0)) {
        if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
            ProbeWave(fd.get(), size, path, line, file);
        else if (std::memcmp(head, "FORM", 4) == 0 &&
                 (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
            ProbeAiff(fd.get(), size, path, line, head[11] == 'C', file);
    }
    return file;
}

bool IsUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow, and 9 marks a byte that cannot
        // lead. A lone 0xE9 at the end asks for 2 more bytes with none left and is refused, which
        // is how Latin-1 text is usually told apart.
        const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || s.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2)
                return false;
        i += extra + 1;
    }
    return true;
}

std::string TextToUtf8(const std::string& bytes, bool utf8)
{
    if (utf8)
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // A byte from 0x80 up becomes two: 0xE9 turns into 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void LayoutBuilder::AddSilence(std::uint64_t frames)
{
    if (frames == 0)
        return;
    // An empty path marks silence, and adjoining silences are merged into one segment. The disc's
    // length is not checked here; Finish() does that.
    if (!m_sheet.segments.empty() && m_sheet.segments.back().path.empty())
        m_sheet.segments.back().frames += frames;
    else
        m_sheet.segments.push_back({frames, {}, 0, kSectorBytes, false});
    m_pos += frames;
}

void LayoutBuilder::AddFile(const std::string& path, std::uint64_t offset, std::uint64_t frames,
                            std::uint32_t sectorBytes, bool bigEndian)
{
    if (frames == 0)
        return;
    m_sheet.segments.push_back({frames, path, offset, sectorBytes, bigEndian});
    m_pos += frames;
    if (m_pos > kMaxDiscSectors * kSectorFrames)
        throw SheetError(0, "The disc described is longer than a disc can be.");
}

void LayoutBuilder::PadToSector()
{
    // With 588 frames to a sector, position 1000 is 412 frames into its sector, so 176 are added
    // to reach 1176.
    if (const std::uint64_t part = m_pos % kSectorFrames)
        AddSilence(kSectorFrames - part);
}

void LayoutBuilder::Finish(int line)
{
    PadToSector();
    // This check keeps the lead-out at or below 450,000 sectors, so the cast that follows loses
    // nothing.
    if (m_pos > kMaxDiscSectors * kSectorFrames)
        throw SheetError(line, "The disc described is longer than a disc can be.");
    m_sheet.leadOut = std::uint32_t(m_pos / kSectorFrames);
}

int CDTextPackType(const std::string& keyword)
{
    static constexpr struct {
        const char* keyword;
        int pack;
    } kItems[] = {{"TITLE", 0x80},   {"PERFORMER", 0x81}, {"SONGWRITER", 0x82}, {"COMPOSER", 0x83},
                  {"ARRANGER", 0x84}, {"MESSAGE", 0x85},   {"DISC_ID", 0x86},    {"GENRE", 0x87},
                  {"UPC_EAN", 0x8E},  {"ISRC", 0x8E}};
    for (const auto& item : kItems)
        if (keyword == item.keyword)
            return item.pack;
    return 0;
}

bool ParseMsf(const std::string& text, std::uint64_t& sectors)
{
    unsigned long m = 0, s = 0, f = 0;
    char tail = 0;
    int used = 0;
    // The %c matches only when something follows the time, which raises the result to 4 and
    // rejects the text. Comparing the size with used also rejects an embedded zero byte, where
    // sscanf stops. %lu accepts signs, hence the test of the first character below.
    if (std::sscanf(text.c_str(), "%lu:%lu:%lu%n%c", &m, &s, &f, &used, &tail) != 3 || text.size() != std::size_t(used))
        return false;
    if (s >= 60 || f >= kSectorsPerSecond || m > 999 || text[0] == '-' || text[0] == '+')
        return false;
    // "02:03:10" is (2 * 60 + 3) * 75 + 10 = 9235 sectors.
    sectors = (std::uint64_t(m) * 60 + s) * kSectorsPerSecond + f;
    return true;
}

} // namespace sv::cd::sheet
