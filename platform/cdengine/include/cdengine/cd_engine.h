#pragma once
// The CD engine: the drives of the machine and of an image folder, their
// tables of contents, CD-Text and audio sectors, and writing and erasing.
//
// Drives come in this order: the machine's drives (read through libcdio with
// paranoia; writers written and erased through libburn), then, when an image
// folder is given, one drive per ".cue"/".toc" image in it (sorted by file
// name, read by our own sheet reader, disc_sheet.h) and last the "Image
// Recorder", a writer that burns a disc as "Image Recorder.cue" + "Image
// Recorder.bin" in that folder (image_recorder.h scripts its medium).
//
// Units: sectors are CD frames of 2,352 bytes (588 stereo 16-bit frames,
// little-endian, left first); addresses are LBAs as a drive reports them
// (LBA 0 is the start of the program area, 00:02:00 absolute).
//
// Threads: an engine and the devices it opened may be used from any one
// thread at a time, except that GetProgress may be called from another
// thread while Erase runs.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sv::cd {

inline constexpr std::uint32_t kSectorBytes = 2352;
inline constexpr std::uint32_t kSectorFrames = 588;
inline constexpr std::uint32_t kSectorsPerSecond = 75;

// The table of contents as an MMC READ TOC (format 0) response: bytes 0-1
// data length (big-endian), byte 2 first track, byte 3 last track, then
// 8-byte entries from byte 4, the lead-out (track 0xAA) after the last track.
inline constexpr std::size_t kTocBytes = 1364;
inline constexpr std::size_t kTocEntries = (kTocBytes - 4) / 8;
using TocBlock = std::array<std::uint8_t, kTocBytes>;

struct TOCTRACK {
    std::uint8_t reserved;
    std::uint8_t adrControl; // ADR in the high nibble, control in the low one
    std::uint8_t trackNumber;
    std::uint8_t reserved2;
    std::uint8_t lba[4]; // big-endian

    bool IsData() const { return (adrControl & 0x04) != 0; }
    bool IsAudio() const { return !IsData(); }
    std::uint32_t GetLba() const
    {
        return std::uint32_t(lba[0]) << 24 | std::uint32_t(lba[1]) << 16 | std::uint32_t(lba[2]) << 8 | lba[3];
    }
};
static_assert(sizeof(TOCTRACK) == 8);

// Entry i of a TOC block (i below kTocEntries).
inline TOCTRACK GetTocEntry(const TocBlock& toc, std::size_t i)
{
    TOCTRACK t{};
    const std::uint8_t* p = toc.data() + 4 + 8 * i;
    t.reserved = p[0];
    t.adrControl = p[1];
    t.trackNumber = p[2];
    t.reserved2 = p[3];
    for (int b = 0; b < 4; ++b)
        t.lba[b] = p[4 + b];
    return t;
}

// Number of track entries a block lists (last - first + 1), never more than
// fit in the block with the lead-out after them; 0 for a block whose last
// track is below its first.
inline std::size_t GetTocTrackCount(const TocBlock& toc)
{
    if (toc[3] < toc[2])
        return 0;
    const std::size_t n = std::size_t(toc[3]) - toc[2] + 1;
    return n < kTocEntries ? n : kTocEntries - 1;
}

// CD-Text items by pack type (0x80 title, 0x81 performer, 0x82 songwriter,
// 0x83 composer, 0x84 arranger, 0x85 message, 0x86 disc ID, 0x87 genre,
// 0x8E UPC/ISRC) and track number (0 the disc). Texts are UTF-8.
class CCDText {
public:
    std::string GetItem(int packType, int trackNumber) const
    {
        auto it = m_items.find({packType, trackNumber});
        return it == m_items.end() ? std::string() : it->second;
    }
    void SetItem(int packType, int trackNumber, std::string text) { m_items[{packType, trackNumber}] = std::move(text); }
    bool IsEmpty() const { return m_items.empty(); }

private:
    std::map<std::pair<int, int>, std::string> m_items;
};

// One track of a disc-at-once session, in sectors from the start of the
// session: its pregap starts at `start`, index 1 at `index1`, further
// indexes (2, 3, ...) at `indexes`, and it ends before `end`.
struct CDSessionTrack {
    std::uint32_t start = 0;
    std::uint32_t index1 = 0;
    std::vector<std::uint32_t> indexes;
    std::uint32_t end = 0;
};
struct CDSession {
    std::vector<CDSessionTrack> tracks;
    // Sectors the session's tracks cover, pregaps included.
    std::uint32_t GetSectorCount() const { return tracks.empty() ? 0 : tracks.back().end; }
};

class ICDDevice {
public:
    virtual ~ICDDevice() = default;

    virtual std::string GetName() const = 0;
    virtual bool IsWriter() const = 0;

    // Reading. ReadTOC clears the block first; false without a readable disc.
    virtual bool ReadTOC(TocBlock& toc) = 0;
    // True when the disc carries CD-Text; `text` gets its items.
    virtual bool GetCDText(CCDText& text) = 0;
    // `count` audio sectors from `lba` into out (count × kSectorBytes bytes).
    // False when any of them cannot be read.
    virtual bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) = 0;

    // Writing. Speeds in KB/s (1,000 bytes), fastest first.
    virtual std::vector<int> GetWriteSpeeds() = 0;
    virtual bool SupportsCDText() = 0;
    // Sectors a blank, writable medium takes; 0 without one.
    virtual std::uint32_t GetFreeBlocks() = 0;
    // A medium is in the drive (written or not).
    virtual bool IsMediumReady() = 0;
    virtual bool IsBusy() = 0;
    virtual void SetWriteSpeed(int kbps) = 0;
    // Starts writing `session` disc-at-once (lead-in and TOC). Then the
    // session's sectors, pregaps included, go in order through
    // GetWriteBuffer/CommitWriteBuffer, and EndWrite closes the disc. False
    // (GetLastError, GetLastErrorText) when the disc cannot be written so.
    virtual bool WriteLeadIn(const CDSession& session) = 0;
    // Room for n sectors: first region of c1 sectors and second of c2
    // (c1 + c2 == n). Valid until CommitWriteBuffer.
    virtual bool GetWriteBuffer(std::uint32_t n, std::uint8_t** first, std::uint32_t* c1, std::uint8_t** second,
                                std::uint32_t* c2) = 0;
    virtual bool CommitWriteBuffer(std::uint32_t n) = 0;
    // Lead-out after every sector was committed; true when the disc was
    // written well.
    virtual bool EndWrite() = 0;
    // Gives up a write begun with WriteLeadIn (cancel or a failed sector):
    // what was written is closed as well as the medium allows.
    virtual void FixMedium() = 0;
    virtual int GetLastError() const = 0;
    virtual std::string GetLastErrorText() const = 0;

    // Blanks a rewritable medium; false when it was not blanked.
    virtual bool Erase(bool bQuick) = 0;
    // Percent done of a running Erase (any thread).
    virtual double GetProgress() const = 0;
};

struct EngineOptions {
    // Folder of ".cue"/".toc" images and of the Image Recorder; none when empty.
    std::string imageFolder;
    // List the machine's drives (libcdio and libburn scans).
    bool scanHardware = true;
    // libburn drive addresses to list as writers beside the scanned ones
    // ("stdio:/path" pseudo-drives, mostly for tests).
    std::vector<std::string> burnAddresses;
};

class IEngine {
public:
    virtual ~IEngine() = default;
    // Scans the drives. bImagesOnly leaves the machine's drives out. False
    // when the scan failed (nothing is listed then).
    virtual bool Initialize(bool bImagesOnly) = 0;
    virtual void Shutdown() = 0;
    virtual int GetDeviceCount() const = 0;
    // The drive at index, opened; null outside the list or when it cannot be
    // opened (GetLastOpenError says why).
    virtual std::unique_ptr<ICDDevice> OpenDevice(int index) = 0;
    // A name of the drive at index found without opening it: an image's
    // file name (also when the image cannot be read), a machine drive's
    // device path; empty outside the list. An opened drive's GetName may say
    // more (a machine drive's model).
    virtual std::string GetDeviceName(int index) const = 0;
    virtual std::string GetLastOpenError() const = 0;
};

std::unique_ptr<IEngine> CreateEngine(EngineOptions options);

// Name of the recorder drive, and the files it writes in the image folder.
inline constexpr const char* kImageRecorderName = "Image Recorder";

} // namespace sv::cd
