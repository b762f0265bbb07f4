#pragma once
// CD writing: CCDBurnerDlg (dialog 273 "CD Burner") stages every track as a
// temporary 44.1 kHz 16-bit stereo WAV file, one job after the other (timer
// 100), then a burn thread writes one or more copies disc-at-once: lead-in,
// the tracks with their pauses and index marks, lead-out.
//
// Rules the dialog keeps:
// - The disc's table of contents and the sectors written come from one
//   count: the frames of each staged file, read from its RIFF chunks (the
//   "data" chunk wherever it stands), and the file must be 44.1 kHz, 16-bit,
//   stereo PCM. A track that cannot be staged, whose staging failed or whose
//   file is not so stops the burn before anything is written, and the message
//   names it.
// - The free-space check counts pauses and rounds every part up to whole
//   sectors, as writing does.
// - The burn thread touches no window: status texts, bars, messages, the
//   wait for a disc and the end of the dialog go to the UI thread through a
//   mailbox that timer 101 empties. The dialog joins the thread before it
//   lets go of the engine.
// - A cancelled copy ends the dialog with IDCANCEL; no further copy starts.
// - Temporary files of staged and of still queued tracks are deleted when
//   the dialog object goes.
// - CD-Text and the media catalogue number are prepared (SetCDText) but not
//   written; check box 1225 stays hidden.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appcore/AudioTask.h"
#include "appui/base_dialog.h"
#include "cdengine/cd_engine.h"
#include "cdproject/CDTextInfo.h"
#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "engine/audio_stream.h"

class CTrackEntry {
public:
    CTrackEntry() { m_indexes.fill(-1); }
    CTrackEntry(CTrackEntry&&) = default;
    CTrackEntry& operator=(CTrackEntry&&) = default;
    ~CTrackEntry();

    std::unique_ptr<IAudioTask> m_pTask; // writes the temporary file; gone once staged
    std::string m_strPath;               // the temporary WAV file (UTF-8)
    CComPtr<IExportFilter> m_pWriter;
    std::int32_t m_nLength = 0; // samples at 44,100 Hz
    std::int32_t m_nPause = 0;  // samples of silence before the track
    std::array<std::int32_t, 99> m_indexes; // from the start of the audio; -1 after the last
    std::FILE* m_pFile = nullptr;           // open while a copy is written
    std::string m_strName;                  // the track's name in messages
    // Set from the staged file's chunks before burning.
    std::uint64_t m_nDataOffset = 0;
    std::uint32_t m_nFrames = 0;
    std::uint64_t m_nBytesLeft = 0; // of the data chunk, while a copy is written

    // Deletes the temporary file (once).
    void DeleteFile();
};

// The staged file's PCM: offset of the "data" chunk's bytes and its frames.
// False, with the reason, unless the file is RIFF/WAVE PCM at 44.1 kHz,
// 16-bit, stereo.
bool ReadStagedWav(const std::string& path, std::uint64_t& dataOffset, std::uint32_t& frames, std::string& error);

// "%dX" (string 392) for a writing speed in KB/s: trunc((kbps + 88.2) / 176.4).
int SpeedFactor(int kbps);

// The disc-at-once layout of staged tracks, in sectors from the session's
// start: each track's pause (rounded up), then its frames (rounded up), its
// index marks rounded up to the sector after index 1, each at least a sector
// after the one before (marks that would reach the track's end are left out).
struct CStagedLayoutTrack {
    std::int64_t frames = 0;
    std::int32_t pause = 0;
    std::vector<std::int32_t> indexes;
};
sv::cd::CDSession BuildBurnSession(const std::vector<CStagedLayoutTrack>& tracks);
// Sectors the tracks take with their pauses, each part rounded up.
std::uint32_t SectorsNeeded(const std::vector<CStagedLayoutTrack>& tracks);

class CCDBurnerDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 273;
    enum : int {
        IDC_DRIVES = 1016,
        IDC_SPEEDS = 1018,
        IDC_COPIES = 1115,
        IDC_CDTEXT = 1225,
        IDC_STAGING = 1022,
        IDC_BURNING = 1017,
        IDC_STATUS = 1020,
    };
    static constexpr UINT_PTR kStagingTimer = 100;
    static constexpr UINT_PTR kMailboxTimer = 101;
    static constexpr int kMaxCopies = 50;

    explicit CCDBurnerDlg(CWnd* pParent = nullptr);
    ~CCDBurnerDlg() override;

    // Queue the staging of a track; false, with nothing queued, when it
    // cannot be staged (no import filter, unreadable file, ...).
    bool AddTrackFromFile(const std::string& path, std::int32_t length, std::int32_t pause,
                          const std::int32_t* indexes, const std::string& name);
    bool AddTrackFromAudio(IAudioSource* source, std::int32_t pause, const std::int32_t* indexes,
                           const std::string& name);
    void AddStagingEntry(CTrackEntry entry);
    // CD-Text for the disc (track -1) or a track; kept, not written.
    bool SetCDText(int track, const CCDTextInfo& info);

    BOOL OnInitDialog() override;
    void OnOK() override; // Burn
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void ListSpeeds();

    bool IsBurning() const { return m_bBurning.load(); }
    // Copies asked for by the last Burn, 1 to 50.
    int GetCopies() const { return m_nCopies; }
    const sv::cd::CCDText& GetCDText() const { return m_cdText; }
    const std::string& GetMCN() const { return m_strMCN; }

private:
    struct Mailbox {
        std::mutex lock;
        std::condition_variable changed;
        UINT status = 0;
        int burnPercent = 0;
        std::deque<wxString> messages;
        bool waitRequested = false;
        int waitAnswer = 0;
        bool finished = false;
        int result = IDCANCEL;
    };

    void StageNext();
    bool CheckStagedFiles();
    void StopStaging();
    void BurnThread();
    // 0: written; -1: cancelled; -2: a sector write failed (message 428
    // posted); otherwise the drive's error code.
    int WriteCopy(std::string& reason);
    bool WriteSectors(sv::cd::ICDDevice& device, std::uint32_t count, CTrackEntry* entry, std::uint32_t& written,
                      std::uint32_t total);
    bool WaitForMediumFromThread();
    void Post(UINT status);
    void PostMessageText(const wxString& text);
    void PostPercent(int percent);
    void FinishThread(int result);
    std::vector<CStagedLayoutTrack> Layout(bool staged) const;

    std::unique_ptr<sv::cd::IEngine> m_pEngine;
    sv::cd::CCDText m_cdText;
    int m_nDevice = 0;
    int m_nSpeed = 0;
    std::string m_strMCN;
    std::deque<CTrackEntry> m_queue;
    std::vector<CTrackEntry> m_staged;
    std::int64_t m_nTotalLength = 0;
    std::int64_t m_nStagedLength = 0;
    int m_nCopies = 1;
    std::atomic<bool> m_bBurning{false};
    std::atomic<bool> m_bCancel{false};
    std::thread m_thread;
    Mailbox m_mail;
    bool m_bInMailbox = false;
    // Alive while the dialog is: a staging job's end, queued to the UI
    // thread, looks at it before touching the dialog.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Looks at the staging queue as timer 100 does, once the front job's
    // thread has ended (queued again until then).
    void OnStagingEnded();
};
