/*
 * Plays a CD writer whose disc is a cue sheet and a binary image in one folder, with a small text
 * file describing the medium. WriteLeadIn() checks medium and session and opens a temporary image,
 * WriteSectors() appends to it, and EndWrite() composes the cue sheet and renames both files into
 * place. The cue sheet's existence marks the disc as written, so it arrives last and Erase()
 * removes it first. m_fd and m_tempBin hold the unfinished image; Discard() drops it on a restart,
 * a failed finish or destruction.
 */
#include "image_recorder_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "win32/fd_io.h"
#include "win32/save_temp.h"

namespace sv::cd {
namespace {

std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Formats a sector count as minutes, seconds and sectors: at 75 sectors a second, 7385 becomes
// 01:38:35.
std::string Msf(std::uint32_t sectors)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", sectors / (60 * kSectorsPerSecond),
                  sectors / kSectorsPerSecond % 60, sectors % kSectorsPerSecond);
    return text;
}

// A file of the folder created exclusively under a random name beside
// `target`; its path goes to `path`.
// A save temporary in the image folder: a burn killed half-way leaves one
// (an image of hundreds of megabytes), which the next burn or erase, and the
// next start, remove.
int CreateBeside(const std::string& target, std::string& path)
{
    const std::size_t slash = target.rfind('/');
    // A target without a slash lies in the current folder, and one directly under the root keeps
    // "/" as its folder. Without a slash, slash + 1 wraps to 0 below, so the whole target is taken
    // as the file name.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
    RemoveAbandonedSaveTempFiles(folder);
    ExclusiveTempFile temp = CreateSaveTempFile(folder, "." + target.substr(slash + 1) + ".");
    path = temp.path;
    return temp.fd;
}

} // namespace

std::string ImageRecorderCuePath(const std::string& folder) { return Join(folder, "Image Recorder.cue"); }
std::string ImageRecorderBinPath(const std::string& folder) { return Join(folder, "Image Recorder.bin"); }

ImageRecorderMedium ReadImageRecorderMedium(const std::string& folder)
{
    ImageRecorderMedium medium;
    std::ifstream in(Join(folder, "Image Recorder.medium"));
    if (!in)
        return medium;
    std::string word;
    // A first word other than "none" or "cdr" leaves the default kind.
    if (in >> word) {
        if (word == "none")
            medium.kind = ImageRecorderMedium::Kind::None;
        else if (word == "cdr")
            medium.kind = ImageRecorderMedium::Kind::CDR;
    }
    while (in >> word) {
        // rfind from position 0 matches only at the start of the word, so "capacity=1000" stores
        // 1000. A value without leading digits gives 0, and words that match no key are ignored.
        auto number = [&](const char* key, std::uint32_t& value) {
            const std::string prefix = std::string(key) + "=";
            if (word.rfind(prefix, 0) == 0)
                value = std::uint32_t(std::strtoul(word.c_str() + prefix.size(), nullptr, 10));
        };
        number("capacity", medium.capacitySectors);
        number("failwrite", medium.failAfterSectors);
        if (word == "refuse-erase")
            medium.refuseErase = true;
    }
    return medium;
}

bool WriteImageRecorderMedium(const std::string& folder, const ImageRecorderMedium& medium)
{
    std::ofstream out(Join(folder, "Image Recorder.medium"), std::ios::trunc);
    out << (medium.kind == ImageRecorderMedium::Kind::None  ? "none"
            : medium.kind == ImageRecorderMedium::Kind::CDR ? "cdr"
                                                            : "cdrw")
        << " capacity=" << medium.capacitySectors;
    // A limit of 0 means no scripted failure, so it is left out.
    if (medium.failAfterSectors)
        out << " failwrite=" << medium.failAfterSectors;
    if (medium.refuseErase)
        out << " refuse-erase";
    out << "\n";
    return bool(out);
}

CImageRecorderDrive::CImageRecorderDrive(std::string folder) : m_folder(std::move(folder)) {}

CImageRecorderDrive::~CImageRecorderDrive() { Discard(); }

std::vector<int> CImageRecorderDrive::GetWriteSpeeds()
{
    // What a fast burner offers; the recorder writes as fast as the disk.
    return {7056, 5645, 4234, 2822, 1411, 706};
}

bool CImageRecorderDrive::IsWritten() const { return Exists(ImageRecorderCuePath(m_folder)); }

std::uint32_t CImageRecorderDrive::GetFreeBlocks()
{
    // The medium file is read afresh on each call, so an edit to it takes effect while the drive
    // is open.
    const ImageRecorderMedium medium = ReadImageRecorderMedium(m_folder);
    if (medium.kind == ImageRecorderMedium::Kind::None || IsWritten())
        return 0;
    return medium.capacitySectors;
}

bool CImageRecorderDrive::IsMediumReady()
{
    return ReadImageRecorderMedium(m_folder).kind != ImageRecorderMedium::Kind::None;
}

bool CImageRecorderDrive::WriteLeadIn(const CDSession& session)
{
    // Drops an unfinished image from an earlier write before m_fd and m_tempBin are reused.
    Discard();
    m_medium = ReadImageRecorderMedium(m_folder);
    // Zero covers both a missing disc and one already written.
    const std::uint32_t free = GetFreeBlocks();
    if (free == 0)
        return Fail(3, "There is no blank disc in the Image Recorder.");
    if (session.tracks.empty() || session.tracks.size() > 99)
        return Fail(4, "A disc holds 1 to 99 tracks.");
    if (session.GetSectorCount() > free)
        return Fail(5, "The session does not fit on the disc.");
    m_fd = CreateBeside(ImageRecorderBinPath(m_folder), m_tempBin);
    if (m_fd < 0)
        return Fail(6, std::string("The image could not be created: ") + std::strerror(errno));
    m_session = session;
    m_committed = 0;
    // As on a pressed disc, up to 150 sectors of the first pregap lie before
    // LBA 0, outside the image: track 1 of a disc with the usual 2-second
    // pause starts at LBA 0.
    m_skip = std::min<std::uint32_t>(150, session.tracks[0].index1 - session.tracks[0].start);
    return true;
}

bool CImageRecorderDrive::WriteSectors(const std::uint8_t* sectors, std::uint32_t n)
{
    // The whole batch is refused before a byte goes out: with a limit of 100 and 90 sectors
    // committed, a batch of 20 fails and m_committed stays at 90.
    if (m_medium.failAfterSectors && m_committed + n > m_medium.failAfterSectors)
        return Fail(8, "The disc could not be written (scripted failure).");
    // Sectors in the skipped pregap are not written. With m_skip at 150 and 140 committed, a batch
    // of 20 drops its first 10 sectors and writes the other 10.
    const std::uint32_t skipped = m_committed < m_skip ? std::min(n, m_skip - m_committed) : 0;
    const std::uint8_t* p = sectors + std::size_t(skipped) * kSectorBytes;
    if (!WriteFully(m_fd, p, std::size_t(n - skipped) * kSectorBytes))
        return Fail(9, std::string("The image could not be written: ") + std::strerror(errno));
    // Skipped sectors count too, because EndWrite() compares this with the session's full length.
    m_committed += n;
    return true;
}

bool CImageRecorderDrive::EndWrite()
{
    if (m_fd < 0)
        return Fail(7, "No write was begun.");
    if (m_committed != m_session.GetSectorCount()) {
        Discard();
        return Fail(10, "The session was not written completely.");
    }
    if (fsync(m_fd) != 0 || close(m_fd) != 0) {
        m_fd = -1;
        Discard();
        return Fail(9, "The image could not be written.");
    }
    // The descriptor is closed by now; resetting it keeps Discard() from closing the same number
    // again.
    m_fd = -1;

    std::ostringstream cue;
    cue << "REM Written by the Image Recorder\n";
    cue << "FILE \"Image Recorder.bin\" BINARY\n";
    int number = 1;
    for (const CDSessionTrack& t : m_session.tracks) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n", number++);
        cue << line;
        // Sheet times count from the start of the image, so m_skip comes off and a start inside
        // the skipped part becomes 0. A first track with start 0 and index 1 at 182 has m_skip
        // 150, giving INDEX 00 at 00:00:00 and INDEX 01 at 00:00:32. With index 1 at 150 no pause
        // is left and INDEX 00 is omitted.
        const std::uint32_t start = t.start > m_skip ? t.start - m_skip : 0;
        if (t.index1 - m_skip > start)
            cue << "    INDEX 00 " << Msf(start) << "\n";
        cue << "    INDEX 01 " << Msf(t.index1 - m_skip) << "\n";
        int index = 2;
        for (std::uint32_t x : t.indexes) {
            std::snprintf(line, sizeof line, "    INDEX %02d ", index++);
            cue << line << Msf(x - m_skip) << "\n";
        }
    }
    std::string tempCue;
    const int cueFd = CreateBeside(ImageRecorderCuePath(m_folder), tempCue);
    const std::string text = cue.str();
    bool ok = cueFd >= 0 && write(cueFd, text.data(), text.size()) == ssize_t(text.size());
    // close() stands before ok so that it runs even after a failed or short write.
    if (cueFd >= 0)
        ok = close(cueFd) == 0 && ok;
    // The image file first: the cue sheet's arrival marks the disc written.
    ok = ok && std::rename(m_tempBin.c_str(), ImageRecorderBinPath(m_folder).c_str()) == 0;
    ok = ok && std::rename(tempCue.c_str(), ImageRecorderCuePath(m_folder).c_str()) == 0;
    // If only the second rename failed, the image already has its final name, but without a cue
    // sheet IsWritten() still reports a blank disc.
    if (!ok) {
        if (!tempCue.empty())
            std::remove(tempCue.c_str());
        Discard();
        return Fail(9, "The image could not be written.");
    }
    // The temporary name no longer exists after the rename, so Discard() has nothing left to
    // remove.
    m_tempBin.clear();
    return true;
}

void CImageRecorderDrive::FixMedium() { Discard(); }

// Resets both members, so repeated calls do nothing more.
void CImageRecorderDrive::Discard()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_tempBin.empty())
        std::remove(m_tempBin.c_str());
    m_tempBin.clear();
}

bool CImageRecorderDrive::Erase(bool)
{
    m_progress = 0.0;
    const ImageRecorderMedium medium = ReadImageRecorderMedium(m_folder);
    if (medium.kind == ImageRecorderMedium::Kind::None)
        return Fail(3, "There is no disc in the Image Recorder.");
    if (medium.kind != ImageRecorderMedium::Kind::CDRW || medium.refuseErase)
        return Fail(11, "The disc in the Image Recorder cannot be erased.");
    // The cue sheet goes first: an erase interrupted here leaves a disc that counts as blank, not
    // a sheet that names a missing image.
    std::remove(ImageRecorderCuePath(m_folder).c_str());
    std::remove(ImageRecorderBinPath(m_folder).c_str());
    // Erasing also clears what burns killed half-way left.
    RemoveAbandonedSaveTempFiles(m_folder);
    m_progress = 100.0;
    return true;
}

} // namespace sv::cd
