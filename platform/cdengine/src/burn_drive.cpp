#include "burn_drive.h"

#include <libburn/libburn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "track_pipe.h"

using namespace burn;

namespace sv::cd {
namespace {

// How long a full pipe is waited on before the drive's state is looked at.
constexpr int kPipeWaitMs = 500;

// Guards g_users and also covers the start and end of the library, so a second user cannot slip in
// while it is half started or half ended.
std::mutex g_libraryLock;
int g_users = 0;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// The most severe message libburn queued since the last call, or `fallback`.
std::string LastMessage(const std::string& fallback)
{
    std::string text;
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0;
    int osErrno = 0;
    // Each message overwrites the one before, so the newest of at least SORRY severity is
    // returned. Draining the queue also keeps an old message from being reported for a later
    // failure.
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, message, &osErrno, severity) > 0)
        text = message;
    return text.empty() ? fallback : text;
}

} // namespace

bool CBurnLibrary::Acquire()
{
    std::lock_guard lock(g_libraryLock);
    if (g_users == 0) {
        if (!burn_initialize())
            return false;
        // Messages are queued for us to read, never printed.
        burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("cdengine: "));
    }
    // Counted only after a successful start, so a failed Acquire must not be paired with a
    // Release.
    ++g_users;
    return true;
}

void CBurnLibrary::Release()
{
    std::lock_guard lock(g_libraryLock);
    // The test for a positive count keeps a surplus Release from taking the counter below zero.
    if (g_users > 0 && --g_users == 0)
        burn_finish();
}

std::vector<std::string> CBurnDrive::ScanWriters()
{
    std::vector<std::string> out;
    if (!CBurnLibrary::Acquire())
        return out;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    int done = 0;
    // The scan runs in the background and returns 0 until it is finished, hence the polling.
    while ((done = burn_drive_scan(&infos, &count)) == 0)
        Pause();
    if (done > 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            const bool writes = infos[i].write_cdr || infos[i].write_cdrw;
            // The address is copied into a string, so it stays valid after the drive list is freed
            // and the library released.
            if (writes && burn_drive_get_adr(&infos[i], adr) > 0)
                out.emplace_back(adr);
        }
        burn_drive_info_free(infos);
    }
    CBurnLibrary::Release();
    return out;
}

std::unique_ptr<CBurnDrive> CBurnDrive::Open(const std::string& address, std::string& error)
{
    if (!CBurnLibrary::Acquire()) {
        error = "The CD writing library could not be started.";
        return nullptr;
    }
    // From here on the object owns one use of the library, and its destructor gives it back on
    // each way out.
    std::unique_ptr<CBurnDrive> drive(new CBurnDrive);
    // libburn takes a non-const char pointer, so the address goes in as a writable copy with its
    // own terminator.
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    if (burn_drive_scan_and_grab(&drive->m_info, adr.data(), 1) != 1 || !drive->m_info) {
        error = LastMessage("The drive " + address + " could not be opened.");
        return nullptr; // the destructor releases the library
    }
    drive->m_drive = drive->m_info->drive;
    drive->m_address = address;
    return drive;
}

CBurnDrive::~CBurnDrive()
{
    // Ends a running burn first, because the drive may only be released when idle. After a failed
    // Open there is nothing to cancel, and this only runs Cleanup on empty members. The library
    // goes last, as the calls before it still need it.
    FixMedium();
    if (m_drive)
        burn_drive_release(m_drive, 0);
    if (m_info)
        burn_drive_info_free(m_info);
    CBurnLibrary::Release();
}

std::string CBurnDrive::GetName() const
{
    std::string name = std::string(m_info->vendor) + " " + m_info->product;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name + " (" + m_address + ")";
}

// Role 1 is a real optical drive; the stdio pseudo-drives report other roles.
bool CBurnDrive::IsAudioCapable() const { return burn_drive_get_drive_role(m_drive) == 1; }

std::vector<int> CBurnDrive::GetWriteSpeeds()
{
    std::vector<int> out;
    burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(m_drive, &list) > 0) {
        // The same speed can be listed more than once, for instance for different media, so
        // repeats are dropped.
        for (burn_speed_descriptor* s = list; s; s = s->next)
            if (s->write_speed > 0 && std::find(out.begin(), out.end(), s->write_speed) == out.end())
                out.push_back(s->write_speed);
        burn_drive_free_speedlist(&list);
    }
    if (out.empty())
        if (const int max = burn_drive_get_write_speed(m_drive); max > 0)
            out.push_back(max);
    // Sorting through reverse iterators puts the fastest first: 1764, 7056, 3528 becomes 7056,
    // 3528, 1764.
    std::sort(out.rbegin(), out.rend());
    return out;
}

bool CBurnDrive::IsMediumReady()
{
    const burn_disc_status status = burn_disc_get_status(m_drive);
    // A written or unsuitable disc also counts as ready; whether it can be written is left to
    // GetFreeBlocks and WriteLeadIn.
    return status != BURN_DISC_EMPTY && status != BURN_DISC_UNREADY;
}

std::uint32_t CBurnDrive::GetFreeBlocks()
{
    if (burn_disc_get_status(m_drive) != BURN_DISC_BLANK)
        return 0;
    burn_write_opts* opts = burn_write_opts_new(m_drive);
    const off_t bytes = burn_disc_available_space(m_drive, opts);
    burn_write_opts_free(opts);
    // libburn reports space as if each block held 2,048 bytes, so dividing by that gives the
    // sector count whatever the sector type: 737,280,000 bytes are 360,000 sectors, or 80 minutes.
    return bytes > 0 ? std::uint32_t(bytes / 2048) : 0;
}

bool CBurnDrive::IsBusy() { return burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE; }

void CBurnDrive::SetWriteSpeed(int kbps) { burn_drive_set_speed(m_drive, 0, kbps); }

bool CBurnDrive::WriteLeadIn(const CDSession& session)
{
    FixMedium();
    // libburn's pseudo-drives write one data track of 2048-byte blocks: no
    // table of contents, pregaps or indexes, so no audio disc.
    if (!IsAudioCapable())
        return Fail(20, "The drive " + m_address + " writes data files only and cannot write an audio CD.");
    if (burn_disc_get_status(m_drive) != BURN_DISC_BLANK)
        return Fail(21, "The disc in the drive is not blank.");
    if (session.tracks.empty() || session.tracks.size() > 99)
        return Fail(4, "A disc holds 1 to 99 tracks.");

    // Kept as a copy because WriteSectors looks up track borders in it long after this call has
    // returned.
    m_session = session;
    m_disc = burn_disc_create();
    burn_session* s = burn_session_create();
    burn_disc_add_session(m_disc, s, BURN_POS_END);
    burn_session_free(s); // the disc holds its own reference
    for (const CDSessionTrack& t : session.tracks) {
        // Written without blocking: a drive that stops reading mid-track
        // must not hold the writing thread for ever (see CommitWriteBuffer).
        int fds[2];
        if (!OpenTrackPipe(fds)) {
            FixMedium();
            return Fail(22, std::string("No pipe for a track: ") + std::strerror(errno));
        }
        // Only the part from index 1 goes through the pipe. A track with index 1 at 150 and end at
        // 1150 announces 1,000 sectors, or 2,352,000 bytes, and WriteSectors must deliver exactly
        // that many.
        const off_t bytes = off_t(t.end - t.index1) * kSectorBytes;
        // The source owns the read end and closes it when it is freed.
        burn_source* source = burn_fd_source_new(fds[0], -1, bytes);
        burn_track* track = burn_track_create();
        burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
        burn_track_set_pregap_size(track, int(t.index1 - t.start), 0);
        int index = 2;
        // Further indexes are given relative to index 1: one at sector 2400 in a track whose index
        // 1 is at 150 becomes 2250.
        for (std::uint32_t x : t.indexes)
            burn_track_set_index(track, index++, x - t.index1, 0);
        burn_track_set_source(track, source);
        // The track holds its own reference to the source, so ours is dropped here, as is the
        // track's once the session has it.
        burn_source_free(source);
        burn_session_add_track(burn_disc_get_sessions(m_disc, nullptr)[0], track, BURN_POS_END);
        burn_track_free(track);
        // Pushed in track order, so m_pipes[t] belongs to m_session.tracks[t].
        m_pipes.push_back(fds[1]);
    }

    m_opts = burn_write_opts_new(m_drive);
    burn_write_opts_set_write_type(m_opts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
    burn_write_opts_set_underrun_proof(m_opts, 1);
    burn_write_opts_set_simulate(m_opts, 0);
    char reasons[BURN_REASONS_LEN] = {};
    // Checked before anything is burnt, so a layout the drive or medium refuses leaves the disc
    // untouched.
    if (burn_precheck_write(m_opts, m_disc, reasons, 0) <= 0) {
        FixMedium();
        return Fail(23, std::string("The disc cannot be written disc-at-once: ") + reasons);
    }
    burn_disc_write(m_opts, m_disc);
    m_position = 0;
    m_bWriting = true;
    return true;
}

bool CBurnDrive::WriteSectors(const std::uint8_t* sectors, std::uint32_t n)
{
    // Each sector goes to the pipe of the track it belongs to; pregap
    // sectors are silence that libburn writes itself.
    for (std::uint32_t i = 0; i < n; ++i, ++m_position) {
        std::size_t t = 0;
        // Finds the first track that ends after the position. With ends at 1000 and 2000, sector
        // 999 belongs to track 0 and sector 1000 to track 1.
        while (t < m_session.tracks.size() && m_position >= m_session.tracks[t].end)
            ++t;
        if (t == m_session.tracks.size())
            return Fail(10, "More sectors than the session holds.");
        if (m_position < m_session.tracks[t].index1)
            continue;
        // A full pipe waits for the drive to take data, and gives up once
        // its writer has stopped (a failed burn).
        const auto writerStopped = [this] { return burn_drive_get_status(m_drive, nullptr) == BURN_DRIVE_IDLE; };
        if (WriteTrackPipe(m_pipes[t], sectors + std::size_t(i) * kSectorBytes, kSectorBytes, kPipeWaitMs,
                           writerStopped) != TrackPipeWrite::Done)
            return Fail(24, LastMessage("The drive stopped taking data."));
        // Closing after the last sector tells libburn that the track's data is complete; the -1
        // keeps ClosePipes from closing the descriptor again.
        if (m_position + 1 == m_session.tracks[t].end) {
            close(m_pipes[t]);
            m_pipes[t] = -1;
        }
    }
    return true;
}

bool CBurnDrive::EndWrite()
{
    if (!m_bWriting)
        return Fail(7, "No write was begun.");
    // Closing the pipes lets the writing thread see the end of its data; only when the drive is
    // idle is its verdict final. The message is fetched before Cleanup.
    ClosePipes();
    WaitIdle();
    const bool ok = burn_drive_wrote_well(m_drive) > 0;
    const std::string reason = LastMessage("The disc was not written well.");
    Cleanup();
    return ok ? true : Fail(25, reason);
}

void CBurnDrive::FixMedium()
{
    if (m_bWriting) {
        // Cancel comes before closing the pipes, and closing before waiting: a thread blocked on
        // an empty pipe wakes at end of file instead of holding WaitIdle up.
        burn_drive_cancel(m_drive);
        ClosePipes();
        WaitIdle();
    }
    Cleanup();
}

void CBurnDrive::ClosePipes()
{
    for (int& fd : m_pipes)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

void CBurnDrive::WaitIdle()
{
    while (burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE)
        Pause();
}

void CBurnDrive::Cleanup()
{
    // Requires an idle drive. Pointers are nulled after freeing, so repeated calls, as from
    // EndWrite and then the destructor, do no harm.
    ClosePipes();
    m_pipes.clear();
    if (m_opts)
        burn_write_opts_free(m_opts);
    m_opts = nullptr;
    if (m_disc)
        burn_disc_free(m_disc);
    m_disc = nullptr;
    m_bWriting = false;
}

bool CBurnDrive::Erase(bool bQuick)
{
    m_progress = 0.0;
    if (!IsAudioCapable())
        return Fail(26, "The drive " + m_address + " cannot erase a disc.");
    if (!burn_disc_erasable(m_drive))
        return Fail(11, "The disc in the drive cannot be erased.");
    // Blanking runs in the background, so this thread polls the drive and publishes the percentage
    // for GetProgress.
    burn_disc_erase(m_drive, bQuick ? 1 : 0);
    burn_progress progress{};
    while (burn_drive_get_status(m_drive, &progress) != BURN_DRIVE_IDLE) {
        // The total can still be zero early on, which would divide by zero. Sector 90,000 of
        // 360,000 gives 25 percent.
        if (progress.sectors > 0)
            m_progress = 100.0 * progress.sector / progress.sectors;
        Pause();
    }
    // Set before the result is checked, so 100 means finished, not successful.
    m_progress = 100.0;
    // Success needs both the drive's own verdict and a medium that now reads as blank.
    if (burn_drive_wrote_well(m_drive) <= 0 || burn_disc_get_status(m_drive) != BURN_DISC_BLANK)
        return Fail(27, LastMessage("The disc was not erased."));
    return true;
}

} // namespace sv::cd
