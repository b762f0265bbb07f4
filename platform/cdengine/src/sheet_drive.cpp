/*
 * Serves a disc image as a drive by mapping sector addresses onto the segments of a parsed sheet.
 * OpenImage() reads the sheet, and the constructor records where each segment begins, counted in
 * 4-byte stereo frames. ReadSectors() finds the segment that holds the first frame and walks
 * forward, letting ReadSegment() fill each stretch from a file or with silence. FileFor() opens
 * files on first use and keeps their descriptors until the destructor closes them.
 */
#include "sheet_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sv::cd {

CSheetDrive::CSheetDrive(DiscSheet sheet, std::string name) : m_sheet(std::move(sheet)), m_name(std::move(name))
{
    // A running sum, so m_starts is in ascending order as the binary search in ReadSectors()
    // needs. Segments of 1000 and 500 frames start at 0 and 1000.
    std::uint64_t pos = 0;
    for (const SheetSegment& s : m_sheet.segments) {
        m_starts.push_back(pos);
        pos += s.frames;
    }
}

CSheetDrive::~CSheetDrive()
{
    for (const auto& [path, fd] : m_files)
        if (fd >= 0)
            close(fd);
}

std::unique_ptr<CSheetDrive> CSheetDrive::OpenImage(const std::string& path, const std::string& name,
                                                    std::string& error)
{
    DiscSheet sheet;
    if (!ReadDiscSheet(path, sheet, error))
        return nullptr;
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<CSheetDrive>(new CSheetDrive(std::move(sheet), name));
}

bool CSheetDrive::ReadTOC(TocBlock& toc)
{
    toc.fill(0);
    // One entry is held back for the lead-out, so a longer track list is cut short.
    const std::size_t n = std::min(m_sheet.tracks.size(), kTocEntries - 1);
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const SheetTrack& t = m_sheet.tracks[i];
        PutTocEntry(toc, i, t.data ? 0x14 : 0x10, std::uint8_t(t.number), t.lba);
    }
    PutTocEntry(toc, n, 0x10, 0xAA, m_sheet.leadOut);
    // The length leaves out its own two bytes: 2 for the first and last track numbers plus 8 per
    // entry. Twelve tracks and the lead-out give 2 + 8 * 13 = 106.
    const std::size_t length = 2 + 8 * (n + 1);
    toc[0] = std::uint8_t(length >> 8);
    toc[1] = std::uint8_t(length);
    toc[2] = std::uint8_t(m_sheet.tracks.front().number);
    toc[3] = std::uint8_t(m_sheet.tracks[n - 1].number);
    return true;
}

bool CSheetDrive::GetCDText(CCDText& text)
{
    text = m_sheet.text;
    return !text.IsEmpty();
}

int CSheetDrive::FileFor(const std::string& path)
{
    if (auto it = m_files.find(path); it != m_files.end())
        return it->second;
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A file that went away fails this read; the next one tries again.
    if (fd >= 0)
        m_files[path] = fd;
    return fd;
}

bool CSheetDrive::ReadSegment(const SheetSegment& segment, std::uint64_t first, std::uint64_t frames,
                              std::uint8_t* out)
{
    // Starting from zeros means that silent segments, short data sectors and data past the file's
    // end need no filling later.
    std::memset(out, 0, frames * 4);
    if (segment.path.empty())
        return true;
    const int fd = FileFor(segment.path);
    if (fd < 0)
        return false;
    // Piece by piece within the file's sectors; a data sector smaller than
    // an audio one leaves the rest of it silent.
    std::uint64_t done = 0;
    while (done < frames) {
        const std::uint64_t f = first + done;
        // The position is split by the file's sectors, not the disc's: at 588 frames a sector,
        // frame 600 of the segment is frame 12 of sector 1, 48 bytes in.
        const std::uint64_t sector = f / kSectorFrames;
        const std::uint64_t within = f % kSectorFrames;
        std::uint64_t n = std::min<std::uint64_t>(frames - done, kSectorFrames - within);
        if (segment.sectorBytes == kSectorBytes)
            n = frames - done; // contiguous in the file
        const std::uint64_t skip = within * 4;
        // A 2048-byte sector supplies 2048 bytes and leaves 304 of the 2352 silent. From a sector
        // larger than 2352 bytes only the first 2352 are used, and the next sector's offset steps
        // over the rest.
        const std::uint64_t bytes =
            skip >= segment.sectorBytes ? 0 : std::min<std::uint64_t>(n * 4, segment.sectorBytes == kSectorBytes
                                                                                  ? n * 4
                                                                                  : segment.sectorBytes - skip);
        std::uint64_t at = segment.offset + sector * segment.sectorBytes + skip;
        std::uint8_t* dst = out + done * 4;
        std::uint64_t got = 0;
        while (got < bytes) {
            const ssize_t r = pread(fd, dst + got, std::size_t(bytes - got), off_t(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r == 0)
                break; // past the file's end: silence, as the sheet pads it
            got += std::uint64_t(r);
        }
        done += n;
    }
    if (segment.bigEndian)
        for (std::uint64_t i = 0; i + 1 < frames * 4; i += 2)
            std::swap(out[i], out[i + 1]);
    return true;
}

bool CSheetDrive::ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out)
{
    // Widened to 64 bits so that a large lba plus count cannot wrap past the check.
    if (std::uint64_t(lba) + count > m_sheet.leadOut)
        return false;
    std::uint64_t frame = std::uint64_t(lba) * kSectorFrames;
    const std::uint64_t end = frame + std::uint64_t(count) * kSectorFrames;
    // upper_bound finds the first segment that starts after the frame, so the one before it holds
    // the frame. With starts 0 and 1000, sector 1 covers frames 588 to 1175: 412 frames come from
    // the first segment and 176 from the second.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), frame);
    std::size_t i = it == m_starts.begin() ? 0 : std::size_t(it - m_starts.begin()) - 1;
    while (frame < end) {
        if (i >= m_sheet.segments.size()) {
            // After the last stretch, up to the lead-out: padding.
            std::memset(out, 0, (end - frame) * 4);
            return true;
        }
        const SheetSegment& s = m_sheet.segments[i];
        const std::uint64_t inSegment = frame - m_starts[i];
        const std::uint64_t n = std::min(end - frame, s.frames - inSegment);
        if (!ReadSegment(s, inSegment, n, out))
            return false;
        out += n * 4;
        frame += n;
        ++i;
    }
    return true;
}

} // namespace sv::cd
