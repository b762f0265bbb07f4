/*
 * Reads the machine's drives through libcdio: the table of contents and CD-Text straight from the
 * device handle, audio through paranoia on top of it. The paranoia reader is set up on the first
 * ReadSectors call and then kept, together with the address it would deliver next, so consecutive
 * reads carry on without a seek. Read trouble reaches ReadSectors through a per-thread flag that
 * the paranoia callback sets.
 */
#include "cdio_drive.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sheet_support.h"

namespace sv::cd {
namespace {

// libcdio logs to stderr by default; a missing drive or a damaged disc is reported
// to our callers as a failed open or read instead.
void QuietLog(cdio_log_level_t, const char*) {}

void SilenceLibcdio()
{
    // The log handler is process-wide, so it is installed once, however many drives are opened or
    // listed and from whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

// CD-Text of a drive is Latin-1; libcdio converts what it can, and anything
// it handed on unconverted is taken as Latin-1 here.
std::string ToUtf8(const char* text)
{
    const std::string s = text ? text : "";
    return sheet::TextToUtf8(s, sheet::IsUtf8(s));
}

// The paranoia callback gets no pointer to the drive, so the flag is passed this way; being per
// thread, it keeps reads of two drives on different threads apart.
thread_local bool t_paranoiaFailed = false;

void ParanoiaCallback(long, paranoia_cb_mode_t mode)
{
    // A skip counts as a failure too, because paranoia would otherwise hand out a sector with
    // unverified samples as if it were good.
    if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP)
        t_paranoiaFailed = true;
}

} // namespace

CCdioDrive::CCdioDrive(CdIo_t* cdio, std::string name) : m_cdio(cdio), m_name(std::move(name))
{
}

CCdioDrive::~CCdioDrive()
{
    // Taken down in reverse order of creation, since each layer uses the one below. The cddap
    // close leaves the device handle alone, so cdio_destroy frees it exactly once.
    if (m_paranoia)
        cdio_paranoia_free(m_paranoia);
    if (m_drive)
        cdio_cddap_close_no_free_cdio(m_drive);
    if (m_cdio)
        cdio_destroy(m_cdio);
}

std::unique_ptr<CCdioDrive> CCdioDrive::OpenHardware(const std::string& device, std::string& error)
{
    SilenceLibcdio();
    CdIo_t* cdio = cdio_open(device.c_str(), DRIVER_DEVICE);
    if (!cdio) {
        error = "The drive " + device + " could not be opened.";
        return nullptr;
    }
    // The device path serves as the name when the drive does not tell its model.
    std::string name = device;
    cdio_hwinfo_t hw{};
    if (cdio_get_hwinfo(cdio, &hw)) {
        std::string model = std::string(hw.psz_vendor) + " " + hw.psz_model;
        while (!model.empty() && model.back() == ' ')
            model.pop_back();
        name = model + " (" + device + ")";
    }
    return std::unique_ptr<CCdioDrive>(new CCdioDrive(cdio, name));
}

std::vector<std::string> CCdioDrive::ListHardware()
{
    SilenceLibcdio();
    std::vector<std::string> out;
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    // The list ends with a null pointer and may itself be null when no drive is found.
    for (char** d = devices; d && *d; ++d)
        out.emplace_back(*d);
    if (devices)
        cdio_free_device_list(devices);
    return out;
}

bool CCdioDrive::ReadTOC(TocBlock& toc)
{
    toc.fill(0);
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    // One of the 170 entries is kept for the lead-out, so at most 169 tracks are listed.
    const std::size_t n = std::min<std::size_t>(count, kTocEntries - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const track_t t = track_t(first + i);
        // An LSN counts from the start of the program area, just like the LBAs of the TOC block,
        // so no 150-sector offset is applied.
        const lsn_t lsn = cdio_get_track_lsn(m_cdio, t);
        if (lsn == CDIO_INVALID_LSN)
            return false;
        const bool audio = cdio_get_track_format(m_cdio, t) == TRACK_FORMAT_AUDIO;
        // The high nibble is ADR 1; control bit 0x04 in 0x14 marks a data track and is what IsData
        // tests.
        PutTocEntry(toc, i, audio ? 0x10 : 0x14, std::uint8_t(t), std::uint32_t(lsn));
    }
    const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN)
        return false;
    PutTocEntry(toc, n, 0x10, 0xAA, std::uint32_t(leadOut));
    // The length leaves out its own two bytes: two tracks and the lead-out give 2 + 8 × 3 = 26.
    const std::size_t length = 2 + 8 * (n + 1);
    toc[0] = std::uint8_t(length >> 8);
    toc[1] = std::uint8_t(length);
    toc[2] = std::uint8_t(first);
    toc[3] = std::uint8_t(first + n - 1);
    return true;
}

bool CCdioDrive::GetCDText(CCDText& text)
{
    text = CCDText();
    cdtext_t* cdtext = cdio_get_cdtext(m_cdio);
    if (!cdtext)
        return false;
    static constexpr struct {
        cdtext_field_t field;
        int pack;
    } kFields[] = {
        {CDTEXT_FIELD_TITLE, 0x80},    {CDTEXT_FIELD_PERFORMER, 0x81}, {CDTEXT_FIELD_SONGWRITER, 0x82},
        {CDTEXT_FIELD_COMPOSER, 0x83}, {CDTEXT_FIELD_ARRANGER, 0x84},  {CDTEXT_FIELD_MESSAGE, 0x85},
        {CDTEXT_FIELD_DISCID, 0x86},   {CDTEXT_FIELD_GENRE, 0x87},     {CDTEXT_FIELD_UPC_EAN, 0x8E},
        {CDTEXT_FIELD_ISRC, 0x8E},
    };
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    for (const auto& f : kFields) {
        // Item 0 is the disc and the rest are real track numbers. With first track 3 and two
        // tracks, t takes effect as 0, 3 and 4; without a valid track count only the disc is asked
        // for.
        for (int t = 0; t <= (count == CDIO_INVALID_TRACK ? 0 : int(first) + int(count) - 1); ++t) {
            if (t != 0 && t < first)
                continue;
            // The disc's UPC and the tracks' ISRCs share one pack type.
            if ((f.field == CDTEXT_FIELD_UPC_EAN && t != 0) || (f.field == CDTEXT_FIELD_ISRC && t == 0))
                continue;
            // Empty strings are not stored, so a disc whose fields are all blank counts as having
            // no CD-Text.
            if (const char* s = cdtext_get_const(cdtext, f.field, track_t(t)); s && *s)
                text.SetItem(f.pack, t, ToUtf8(s));
        }
    }
    return !text.IsEmpty();
}

bool CCdioDrive::ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out)
{
    // Drives are read through paranoia, which checks overlapping reads and
    // retries; a sector it cannot get fails the read.
    if (!m_paranoia) {
        m_drive = cdio_cddap_identify_cdio(m_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
        if (!m_drive || cdio_cddap_open(m_drive) != 0)
            return false;
        m_paranoia = cdio_paranoia_init(m_drive);
        if (!m_paranoia)
            return false;
        // Full checking with the never-skip bit cleared: paranoia then gives up on a bad sector
        // after its retries instead of trying without end.
        cdio_paranoia_modeset(m_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        // No real address matches this value, so the next read has to seek.
        m_nextLba = ~0u;
    }
    // Reading 26 sectors from 1000 leaves m_nextLba at 1026; a read that starts there goes on
    // without a seek and keeps paranoia's overlap data in use.
    if (lba != m_nextLba)
        cdio_paranoia_seek(m_paranoia, int32_t(lba), SEEK_SET);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Cleared for each sector, so trouble from an earlier read is not blamed on this one.
        t_paranoiaFailed = false;
        const int16_t* samples = cdio_paranoia_read_limited(m_paranoia, ParanoiaCallback, 20);
        if (!samples || t_paranoiaFailed) {
            // After a failure paranoia's position is no longer relied on, so the next call seeks.
            // Sectors before the failed one are already in the output, but the call as a whole
            // counts as failed.
            m_nextLba = ~0u;
            return false;
        }
        // Paranoia hands out host-order samples; sectors are little-endian.
        std::uint8_t* dst = out + std::size_t(i) * kSectorBytes;
        for (std::uint32_t k = 0; k < kSectorBytes / 2; ++k) {
            // Splitting by shifts gives the same bytes on any host: sample -2 is 0xFFFE and is
            // stored as FE FF.
            const auto v = std::uint16_t(samples[k]);
            dst[2 * k] = std::uint8_t(v);
            dst[2 * k + 1] = std::uint8_t(v >> 8);
        }
    }
    m_nextLba = lba + count;
    return true;
}

} // namespace sv::cd
