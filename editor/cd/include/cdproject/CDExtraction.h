#pragma once
// CD audio extraction: CExtractionDlg (dialog 394 "CD Track Extraction")
// lists a drive's tracks with their CD-Text or CDDB titles, previews one and
// copies the chosen ones sector by sector into the caller's sink, one
// IAudioSink::Begin/End per track, in disc order; CCDReadTask does the
// reading on a worker thread. CChooseAlbumDlg (356) picks one of several
// CDDB matches; CRenameTrackDlg (358) edits a title.
//
// Nothing here waits on the UI thread: Cancel asks the job to stop and
// timer 100 closes the dialog once it has; the CDDB lookup runs on a worker
// polled by timer 101. Drive selection is ignored while a job runs.
//
// An unreadable sector ends the extraction: the track being read is ended
// in the sink with what was read and keeps its extract flag, the tracks not
// read lose theirs, a message names the track, and the dialog closes with
// IDOK.
#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "appcore/BaseTask.h"
#include "appcore/Section.h"
#include "appui/base_dialog.h"
#include "cddb/cddb.h"
#include "cdengine/cd_engine.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"

class CCDTrackInfo {
public:
    std::string m_strTitle; // UTF-8
    bool m_bExtract = false;
    bool m_bData = false;
    CSection m_range; // samples at 44,100 Hz, 588 a sector
    int m_nTrackNumber = 0; // the TOC's track number
};

class CCDReadTask : public CBaseTask {
public:
    CCDReadTask() = default;
    ~CCDReadTask() override { StopWorker(); }

    // Copies the list and keeps the drive (which must outlive the job) and
    // the sink. Not while running.
    void Init(IAudioSink* sink, sv::cd::ICDDevice* drive, const std::vector<CCDTrackInfo>& tracks);
    std::string GetDescription() const override { return {}; }
    // The entry being read: the copy at the current index, or an empty entry
    // past the list.
    CCDTrackInfo GetCurrentTrack() const;
    // Index into the list of the track whose sector could not be read, or
    // whose audio the sink could not keep, or -1.
    int GetFailedTrack() const { return m_nFailedTrack.load(); }
    // The failed track's audio was read but the sink refused it (a full
    // temporary folder).
    bool HasSinkFailed() const { return m_bSinkFailed.load(); }
    std::uint32_t GetSectorsDone() const { return m_nDone.load(); }

protected:
    int Run() override;

private:
    sv::cd::ICDDevice* m_pDrive = nullptr;
    std::vector<CCDTrackInfo> m_tracks;
    CComPtr<IAudioSink> m_pSink;
    std::uint32_t m_nTotal = 0;
    std::atomic<std::uint32_t> m_nDone{0};
    std::atomic<int> m_nCurrent{0};
    std::atomic<int> m_nFailedTrack{-1};
    std::atomic<bool> m_bSinkFailed{false};
};

class CChooseAlbumDlg : public CDialog {
public:
    static constexpr UINT IDD = 356;
    enum : int { IDC_ALBUMS = 1139, IDC_TRACKS = 1008 };
    explicit CChooseAlbumDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    void AddRecord(const sv::cddb::CCDDBRecord& record) { m_records.push_back(record); }
    BOOL OnInitDialog() override;
    int m_nSelected = 0;

private:
    void ShowTracks();
    std::vector<sv::cddb::CCDDBRecord> m_records;
};

class CRenameTrackDlg : public CDialog {
public:
    static constexpr UINT IDD = 358;
    enum : int { IDC_TITLE = 1257 };
    explicit CRenameTrackDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::string m_strTitle;
};

class CExtractionDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 394;
    enum : int {
        IDC_DRIVES = 1009,
        IDC_TRACKS = 1008,
        IDC_ALBUM = 1255,
        IDC_ARTIST = 1121,
        IDC_GENRE = 1124,
        IDC_YEAR = 1123,
        IDC_PREVIEW = 1014,
        IDC_PROGRESS = 1045,
        IDC_STATUS = 1046,
    };
    static constexpr UINT_PTR kJobTimer = 100;
    static constexpr UINT_PTR kLookupTimer = 101;

    explicit CExtractionDlg(IAudioSink* sink, CWnd* pParent = nullptr);
    ~CExtractionDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;     // Extract
    void OnCancel() override; // stop and close
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Starts the CDDB lookup on a worker with the profile's "CDDB" settings
    // and the drive's TOC; false when it could not start (no TOC). The result
    // is taken over when timer 101 sees the worker done (album choice,
    // titles, message 559 on failure).
    bool LookUpCDDB();
    // From the FreeDB question (asked once the dialog is shown) or
    // LookUpCDDB until the result was taken over.
    bool IsLookingUp() const { return m_bAskPending || m_lookup != nullptr || m_bTakingLookup; }
    void RenameTrack();
    void OnDriveChanged();
    void OnPreview();
    bool IsBusy() const;

    // After IDOK: every track of the disc, the extracted ones flagged.
    std::vector<CCDTrackInfo> m_tracks;
    std::string m_strAlbum, m_strArtist, m_strGenre, m_strYear;

private:
    struct LookupResult {
        std::vector<sv::cddb::CCDDBRecord> records;
        std::string error;
    };
    // A lookup's worker and the dialog share this; the dialog never waits
    // on it. A dialog that closes first lets go of its share, and the
    // worker (which uses nothing of the dialog's) ends on its own.
    struct LookupState {
        std::mutex lock;
        bool done = false;
        LookupResult result;
    };
    static LookupResult RunLookup(sv::cddb::CCDDBSite site, int port, sv::cddb::CCDDBSite proxy,
                                  std::string proxyUser, std::string proxyPassword,
                                  std::vector<sv::cddb::CCDDBTrackPosition> positions);
    void TakeLookup(LookupResult result);
    // Reads the chosen drive's TOC and CD-Text; a disc without album
    // information asks whether to look it up (message 539).
    void ReadDisc();
    void AskForAlbumInformation();
    // Static 1046 says why the chosen drive could not be opened (an image
    // whose sheet cannot be read), "Idle" otherwise.
    void ShowOpenError();
    bool ReadTOCAndText(bool& bComplete);
    void RefillList();
    void ShowAlbum();
    int GetMarkedRow() const;
    std::vector<int> GetSelectedRows() const;
    void UpdateButtons();
    void StartPreview(int row);
    void StopPreview();
    void StartExtraction();
    void FinishExtraction();

    std::unique_ptr<sv::cd::IEngine> m_pEngine;
    std::unique_ptr<sv::cd::ICDDevice> m_pDevice;
    CComPtr<IAudioSink> m_pSink;
    sv::cd::TocBlock m_toc{};
    bool m_bPreviewing = false;
    std::unique_ptr<CCDReadTask> m_previewTask;
    std::unique_ptr<CCDReadTask> m_readTask;
    std::vector<int> m_readRows; // rows of m_tracks in the read list, in order
    int m_nPendingPreview = -1;  // row to preview once the old preview ended
    bool m_bExtractPending = false;
    bool m_bExtracting = false;
    bool m_bCancelling = false;
    bool m_bUpdating = false;
    bool m_bTakingLookup = false;
    bool m_bAskPending = false; // the first read's question waits for the dialog to show
    std::shared_ptr<LookupState> m_lookup;
};
