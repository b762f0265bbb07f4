/*
 * Lets the user preview and extract audio tracks from a CD and name them from CD-Text, a CDDB
 * server or by hand. ReadDisc fills m_tracks, which the list, the preview and the extraction draw
 * on. CCDReadTask reads the drive and feeds a sink; preview and extraction both use it, one at a
 * time, since they share the open device. The dialog does not wait for a job: it sets flags such
 * as m_bExtractPending, and OnTimer takes the next step once the running job has ended. A lookup
 * runs on a detached thread and is collected by a second timer.
 */
#include "cdproject/CDExtraction.h"

#include <algorithm>
#include <thread>

#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "appcore/TimeString.h"
#include "appshell/SonavelleApp.h"
#include "cdproject/CDDrives.h"
#include "cdproject/Id3Genres.h"
#include "com/com.h"
#include "common/ConvertInt16ToFloat.h"
#include "enginedevices/audio_devices.h"
#include "win32/profile.h"
#include "framework/msgbox.h"
#include "options/FreeDBSettings.h"
#include "win32/safearray.h"

#include "TrackListRows.h"

using sv::cd::kSectorBytes;
using sv::cd::kSectorFrames;

namespace {

constexpr UINT IDS_TITLE = 537;
constexpr UINT IDS_TRACK_TYPE = 379;
constexpr UINT IDS_DURATION = 256;
constexpr UINT IDS_BEGIN = 250;
constexpr UINT IDS_END = 253;
constexpr UINT IDS_TRACK_N = 378;
constexpr UINT IDS_AUDIO = 381;
constexpr UINT IDS_DATA = 383;
constexpr UINT IDS_PREVIEW = 385;
constexpr UINT IDS_STOP = 386;
constexpr UINT IDS_ASK_CDDB = 539;
constexpr UINT IDS_CDDB_FAILED = 559;
constexpr UINT IDS_NOT_AUDIO = 560;
constexpr UINT IDS_READ_FAILED = 36601;
constexpr UINT IDS_STORE_FAILED = 48750;
constexpr UINT IDS_LOOKING_UP = 36604;
constexpr UINT IDS_IDLE = 36605;

std::string TimeText(std::int64_t samples)
{
    CTimeString t;
    t.SetParameters(CTimeString::ModeHmsMs, 44100, 1, 1);
    t.Format(samples);
    return t.GetText();
}

} // namespace

// --- CCDReadTask ------------------------------------------------------------

void CCDReadTask::Init(IAudioSink* sink, sv::cd::ICDDevice* drive, const std::vector<CCDTrackInfo>& tracks)
{
    // The job works on its own copy of the tracks, so renaming one in the dialog does not disturb
    // a run. The drive is borrowed and must outlive the job, while the sink is held by reference
    // count.
    m_tracks = tracks;
    m_pDrive = drive;
    m_pSink = CComPtr<IAudioSink>(sink);
    m_nTotal = 0;
    // Progress is counted in sectors. A CD sector holds 588 sample frames, so a track of 441000
    // samples adds 750.
    for (const CCDTrackInfo& t : m_tracks)
        m_nTotal += std::uint32_t(t.m_range.GetLength() / kSectorFrames);
    m_nDone = 0;
    m_nCurrent = 0;
    m_nFailedTrack = -1;
    m_bSinkFailed = false;
}

CCDTrackInfo CCDReadTask::GetCurrentTrack() const
{
    // The dialog asks this while Run advances the index. After the last track the index equals the
    // track count, and an empty track is returned instead of an element past the end.
    const int i = m_nCurrent.load();
    return i >= 0 && size_t(i) < m_tracks.size() ? m_tracks[size_t(i)] : CCDTrackInfo();
}

// Reads the tracks in order and wraps each in Begin and End on the sink. The return value is 0
// whatever happens; the outcome is left in m_nFailedTrack, an index into m_tracks or -1, and in
// m_bSinkFailed, which tells a failed write from a failed read. An abort by itself sets neither.
int CCDReadTask::Run()
{
    CoInitialize();
    // Sectors are fetched from the drive a second at a time (one call per
    // chunk costs far less than one per sector) and handed on one by one.
    // A chunk that cannot be read is read again sector by sector, so the
    // sectors before the bad one still reach the sink.
    constexpr std::uint32_t kReadChunk = 75;
    std::vector<std::uint8_t> chunk(std::size_t(kReadChunk) * kSectorBytes);
    // One array of 1176 floats, 588 frames in two channels, is reused for each Write, so a sink
    // that wants to keep the audio must copy it before returning.
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, kSectorFrames * 2);
    auto handOn = [&](const std::int16_t* samples) {
        float* data = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        ConvertInt16ToFloat(int(kSectorFrames * 2), samples, data);
        SafeArrayUnaccessData(block);
        return m_pSink->Write(block);
    };
    m_nCurrent = 0;
    m_nDone = 0;
    bool stop = !block || !m_pDrive || !m_pSink;
    for (size_t i = 0; i < m_tracks.size() && !stop; ++i) {
        // Ranges are whole sectors counted in samples, with the end excluded: 88200 to 132300
        // gives sectors 150 up to but not including 225.
        const std::int64_t first = m_tracks[i].m_range.m_nStart / kSectorFrames;
        const std::int64_t last = m_tracks[i].m_range.m_nEnd / kSectorFrames;
        m_pSink->Begin();
        for (std::int64_t s = first; s < last && !stop;) {
            // Leaves just this track's sector loop: End is still called for the track, and the
            // check after the loop stops the run.
            if (IsAbortRequested())
                break;
            auto n = std::uint32_t(std::min<std::int64_t>(kReadChunk, last - s));
            if (!m_pDrive->ReadSectors(std::uint32_t(s), n, chunk.data())) {
                // Up to the first sector that fails on its own.
                std::uint32_t good = 0;
                while (good < n && !IsAbortRequested() &&
                       m_pDrive->ReadSectors(std::uint32_t(s) + good, 1, chunk.data() + good * kSectorBytes))
                    ++good;
                // If the 13th sector of a chunk is bad, good ends at 12, those 12 are handed on
                // and the run stops. If each single read succeeds, good equals n and the run goes
                // on normally.
                if (good < n) {
                    // A sector that cannot be read (or an abort) ends the run.
                    if (!IsAbortRequested())
                        m_nFailedTrack = int(i);
                    n = good;
                    stop = true;
                }
            }
            std::uint32_t handed = 0;
            for (; handed < n; ++handed) {
                if (IsAbortRequested()) {
                    stop = true;
                    break;
                }
                if (FAILED(handOn(
                        reinterpret_cast<const std::int16_t*>(chunk.data() + std::size_t(handed) * kSectorBytes)))) {
                    // A sink that cannot keep the audio ends the run too.
                    if (!IsAbortRequested()) {
                        m_bSinkFailed = true;
                        m_nFailedTrack = int(i);
                    }
                    stop = true;
                    break;
                }
            }
            s += handed;
            m_nDone += handed;
            if (m_nTotal)
                SetProgress(float(m_nDone.load()) / float(m_nTotal));
        }
        if (IsAbortRequested())
            stop = true;
        // End closes the track even after a failure or an abort. Its own failure is recorded only
        // if nothing failed earlier, so the first cause is the one reported.
        if (FAILED(m_pSink->End()) && !IsAbortRequested() && m_nFailedTrack < 0) {
            m_bSinkFailed = true;
            m_nFailedTrack = int(i);
            stop = true;
        }
        if (!stop)
            ++m_nCurrent;
    }
    if (block)
        SafeArrayDestroy(block);
    CoUninitialize();
    return 0;
}

// --- CChooseAlbumDlg, CRenameTrackDlg ----------------------------------------

BOOL CChooseAlbumDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* albums = dynamic_cast<wxListBox*>(GetDlgItem(IDC_ALBUMS))) {
        for (const auto& r : m_records)
            albums->Append(wxString::FromUTF8(r.title));
        if (m_nSelected >= 0 && size_t(m_nSelected) < m_records.size())
            albums->SetSelection(m_nSelected);
        albums->Bind(wxEVT_LISTBOX, [this, albums](wxCommandEvent&) {
            m_nSelected = albums->GetSelection();
            ShowTracks();
        });
    }
    // SetSelection sends no event, so the tracks of the preselected album are filled in here.
    ShowTracks();
    return TRUE;
}

void CChooseAlbumDlg::ShowTracks()
{
    auto* tracks = dynamic_cast<wxListBox*>(GetDlgItem(IDC_TRACKS));
    if (!tracks)
        return;
    tracks->Clear();
    if (m_nSelected >= 0 && size_t(m_nSelected) < m_records.size())
        for (const std::string& t : m_records[size_t(m_nSelected)].trackTitles)
            tracks->Append(wxString::FromUTF8(t));
}

BOOL CRenameTrackDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TITLE, wxString::FromUTF8(m_strTitle));
    return TRUE;
}

void CRenameTrackDlg::OnOK()
{
    m_strTitle = GetDlgItemText(IDC_TITLE).utf8_string();
    EndDialog(IDOK);
}

// --- CExtractionDlg ----------------------------------------------------------

CExtractionDlg::CExtractionDlg(IAudioSink* sink, CWnd* pParent)
    : CBaseDialog(IDD, pParent), m_pEngine(CreateCDEngine()), m_pSink(sink)
{
}

CExtractionDlg::~CExtractionDlg()
{
    // Jobs first: they use the drive and the sink.
    m_readTask.reset();
    m_previewTask.reset();
    // A lookup still running is abandoned: its requests may wait for a
    // stalled server for many seconds.
    m_lookup.reset();
    m_pDevice.reset();
    if (m_pEngine)
        m_pEngine->Shutdown();
}

BOOL CExtractionDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES))) {
        // An image that cannot be read is still listed, under its file's
        // name, and says why when chosen.
        for (int i = 0; i < m_pEngine->GetDeviceCount(); ++i) {
            // Devices that fail to open are listed too, so a row number equals the device index;
            // OnDriveChanged passes it straight to OpenDevice.
            auto device = m_pEngine->OpenDevice(i);
            drives->Append(wxString::FromUTF8(device ? device->GetName() : m_pEngine->GetDeviceName(i)));
        }
        if (drives->GetCount() > 0)
            drives->SetSelection(0);
    }
    m_pDevice = m_pEngine->GetDeviceCount() > 0 ? m_pEngine->OpenDevice(0) : nullptr;
    AddNotify(IDC_DRIVES, CBN_SELCHANGE, [this] { OnDriveChanged(); });

    if (auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRACKS))) {
        list->SetWindowStyleFlag(wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
        const std::pair<wxString, int> columns[] = {
            {"#", 20},
            {LoadFrameworkString(IDS_TITLE), 200},
            {LoadFrameworkString(IDS_TRACK_TYPE), 80},
            {LoadFrameworkString(IDS_DURATION), 80},
            {LoadFrameworkString(IDS_BEGIN), 80},
            {LoadFrameworkString(IDS_END), 80},
        };
        // Numbers and times get at least the room of their widest text in
        // the list's font.
        const int timeWidth = list->GetTextExtent("00:00:00:000").x + 16;
        const int numberWidth = list->GetTextExtent("99").x + 12;
        for (const auto& [text, width] : columns) {
            const int column = list->GetColumnCount();
            // Column 0 needs room for the number and columns 3 to 5 for times. If the time text
            // measures 90 pixels, least is 106 and replaces the 80 given above; the title and type
            // columns keep their widths.
            const int least = column == 0 ? numberWidth : column >= 3 ? timeWidth : 0;
            list->AppendColumn(text, wxLIST_FORMAT_LEFT, std::max(width, least));
        }
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { RenameTrack(); });
    }
    if (auto* genre = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE)))
        for (const char* name : Id3GenreNames())
            genre->Append(wxString::FromUTF8(name));
    // Builds a handler that copies an edit field into its member. The member is captured by
    // reference, which holds as long as the dialog exists; m_bUpdating blocks the copy while
    // ShowAlbum itself sets the fields.
    auto copyBack = [this](int id, std::string& field) {
        return [this, id, &field] {
            if (!m_bUpdating)
                field = GetDlgItemText(id).utf8_string();
        };
    };
    AddNotify(IDC_ALBUM, EN_CHANGE, copyBack(IDC_ALBUM, m_strAlbum));
    AddNotify(IDC_ARTIST, EN_CHANGE, copyBack(IDC_ARTIST, m_strArtist));
    AddNotify(IDC_YEAR, EN_CHANGE, copyBack(IDC_YEAR, m_strYear));
    AddNotify(IDC_GENRE, EN_CHANGE, copyBack(IDC_GENRE, m_strGenre));
    AddNotify(IDC_GENRE, CBN_SELCHANGE, [this] {
        if (auto* genre = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE)); genre && !m_bUpdating)
            m_strGenre = genre->GetStringSelection().utf8_string();
    });
    AddCommand(IDC_PREVIEW, [this] { OnPreview(); });

    ReadDisc();
    ShowOpenError();
    UpdateButtons();
    return TRUE;
}

bool CExtractionDlg::IsBusy() const
{
    // m_bExtracting covers the gap between the end of the read job and the timer tick that notices
    // it.
    return (m_readTask && m_readTask->IsRunning()) || (m_previewTask && m_previewTask->IsRunning()) || m_bExtracting;
}

void CExtractionDlg::OnDriveChanged()
{
    auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES));
    // The jobs use the open drive: a change while one runs is ignored.
    if (IsBusy() || m_lookup) {
        return;
    }
    // The old device is let go before another one is opened. An index of -1, when nothing is
    // selected, leaves the dialog without a device and ReadDisc with an empty list.
    m_pDevice.reset();
    const int index = drives ? drives->GetSelection() : -1;
    m_pDevice = index >= 0 ? m_pEngine->OpenDevice(index) : nullptr;
    ReadDisc();
    ShowOpenError();
    UpdateButtons();
}

void CExtractionDlg::ShowOpenError()
{
    const std::string error = m_pDevice ? std::string() : m_pEngine->GetLastOpenError();
    SetDlgItemText(IDC_STATUS, error.empty() ? LoadFrameworkString(IDS_IDLE) : wxString::FromUTF8(error));
}

void CExtractionDlg::ReadDisc()
{
    wxBusyCursor wait;
    m_strAlbum.clear();
    m_strArtist.clear();
    m_strGenre.clear();
    m_strYear.clear();
    m_tracks.clear();
    bool complete = false;
    const bool read = ReadTOCAndText(complete);
    RefillList();
    // The question is put only for a disc whose contents were read but whose CD-Text did not name
    // every track.
    if (!read || complete)
        return;
    // The question is a plain message box over the dialog: while the dialog
    // is still being built (the first read) it is asked once the dialog is
    // on screen, so the box is placed and sized like every other one.
    if (m_hWnd && m_hWnd->IsShown()) {
        AskForAlbumInformation();
        return;
    }
    m_bAskPending = true;
    wxWindowRef alive(m_hWnd);
    m_hWnd->CallAfter([this, alive] {
        // The queued call may run after the window is gone, so the weak reference is tested before
        // a member of the dialog is touched.
        if (!alive)
            return;
        // Not asked for a dialog that was closed before it came to this.
        if (m_bAskPending && alive->IsShown())
            AskForAlbumInformation();
        m_bAskPending = false;
    });
}

void CExtractionDlg::AskForAlbumInformation()
{
    // A question asked directly cancels a queued one, so the user is not asked twice.
    m_bAskPending = false;
    if (AfxMessageBox(IDS_ASK_CDDB, MB_YESNO | MB_ICONQUESTION) == IDYES)
        LookUpCDDB();
}

// Returns whether the table of contents was read; bComplete tells whether CD-Text gave a title for
// every track. The address of the next entry ends each track, so the entry after the last track,
// the lead-out, is read too.
bool CExtractionDlg::ReadTOCAndText(bool& bComplete)
{
    bComplete = false;
    m_toc.fill(0);
    if (!m_pDevice || !m_pDevice->ReadTOC(m_toc))
        return false;
    sv::cd::CCDText text;
    bComplete = m_pDevice->GetCDText(text);
    const size_t n = sv::cd::GetTocTrackCount(m_toc);
    for (size_t i = 0; i < n; ++i) {
        const sv::cd::TOCTRACK entry = sv::cd::GetTocEntry(m_toc, i);
        const sv::cd::TOCTRACK next = sv::cd::GetTocEntry(m_toc, i + 1);
        CCDTrackInfo info;
        info.m_nTrackNumber = entry.trackNumber;
        // CD-Text is filed by the disc's own track numbers.
        if (bComplete)
            info.m_strTitle = text.GetItem(0x80, entry.trackNumber);
        // The first missing title clears bComplete, and later tracks no longer consult CD-Text: if
        // track 2 of 3 has none, track 1 keeps its title while 2 and 3 get numbered names.
        if (info.m_strTitle.empty()) {
            info.m_strTitle = FormatCDString(IDS_TRACK_N, int(entry.trackNumber)).utf8_string();
            bComplete = false;
        }
        info.m_bData = entry.IsData();
        info.m_range = CSection(std::int64_t(entry.GetLba()) * kSectorFrames,
                                std::int64_t(next.GetLba()) * kSectorFrames);
        // A next entry with a lower address gives an empty range, so lengths are not negative.
        if (info.m_range.m_nEnd < info.m_range.m_nStart)
            info.m_range.m_nEnd = info.m_range.m_nStart;
        m_tracks.push_back(info);
    }
    if (bComplete) {
        // Item number 0 stands for the whole disc; 0x80, 0x81 and 0x87 are the CD-Text codes for
        // title, performer and genre. The year is left empty.
        m_strAlbum = text.GetItem(0x80, 0);
        m_strArtist = text.GetItem(0x81, 0);
        m_strGenre = text.GetItem(0x87, 0);
    }
    return true;
}

void CExtractionDlg::RefillList()
{
    if (auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRACKS))) {
        // The marked row is noted before the rows are deleted; -1 becomes 0, so a new list gets
        // its mark on the first row.
        const int marked = std::max(GetMarkedRow(), 0);
        list->DeleteAllItems();
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            const CCDTrackInfo& t = m_tracks[i];
            const long row = list->InsertItem(long(i), wxString::Format("%d", t.m_nTrackNumber));
            list->SetItem(row, 1, wxString::FromUTF8(t.m_strTitle));
            list->SetItem(row, 2, LoadFrameworkString(t.m_bData ? IDS_DATA : IDS_AUDIO));
            list->SetItem(row, 3, wxString::FromUTF8(TimeText(t.m_range.GetLength())));
            list->SetItem(row, 4, wxString::FromUTF8(TimeText(t.m_range.m_nStart)));
            list->SetItem(row, 5, wxString::FromUTF8(TimeText(t.m_range.m_nEnd)));
        }
        if (size_t(marked) < m_tracks.size() && GetSelectedRows().empty() && list->GetItemCount() > 0 &&
            !m_tracks.empty()) {
            // The mark comes back without selecting: Extract waits for a click.
            list->SetItemState(marked, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        }
    }
    ShowAlbum();
}

void CExtractionDlg::ShowAlbum()
{
    // Setting a field can fire its change handler, which would write back into the member being
    // shown; the flag holds that off.
    m_bUpdating = true;
    SetDlgItemText(IDC_ALBUM, wxString::FromUTF8(m_strAlbum));
    SetDlgItemText(IDC_ARTIST, wxString::FromUTF8(m_strArtist));
    SetDlgItemText(IDC_GENRE, wxString::FromUTF8(m_strGenre));
    SetDlgItemText(IDC_YEAR, wxString::FromUTF8(m_strYear));
    m_bUpdating = false;
}

int CExtractionDlg::GetMarkedRow() const { return MarkedListRow(dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRACKS))); }

std::vector<int> CExtractionDlg::GetSelectedRows() const
{
    return SelectedListRows(dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRACKS)));
}

void CExtractionDlg::UpdateButtons()
{
    const int row = GetMarkedRow();
    const bool audio = row >= 0 && size_t(row) < m_tracks.size() && !m_tracks[size_t(row)].m_bData;
    const bool idle = !m_bExtracting && !m_bExtractPending && !m_bCancelling;
    // m_nPendingPreview keeps a row that already waits for its turn from being started again by
    // the next list event.
    if (m_bPreviewing && audio && idle && row != m_nPendingPreview) {
        // A click on another audio row while previewing switches to it.
        const CCDTrackInfo current = m_previewTask ? m_previewTask->GetCurrentTrack() : CCDTrackInfo();
        // The job knows its track but not the row, so the sample range identifies it.
        if (!(current.m_range == m_tracks[size_t(row)].m_range))
            StartPreview(row);
    }
    if (wxWindow* preview = GetDlgItem(IDC_PREVIEW))
        preview->Enable(idle && (m_bPreviewing || audio));
    if (wxWindow* extract = GetDlgItem(IDOK))
        extract->Enable(idle && audio && !m_lookup);
    if (wxWindow* drives = GetDlgItem(IDC_DRIVES))
        drives->Enable(idle && !m_lookup);
}

void CExtractionDlg::OnPreview()
{
    wxBusyCursor wait;
    if (m_bPreviewing) {
        StopPreview();
        return;
    }
    const int row = GetMarkedRow();
    if (row >= 0 && size_t(row) < m_tracks.size() && !m_tracks[size_t(row)].m_bData)
        StartPreview(row);
}

void CExtractionDlg::StartPreview(int row)
{
    CSonavelleApp* app = GetSonavelleApp();
    if (!app || !app->m_pPlaybackDevice || !m_pDevice)
        return;
    if (m_previewTask && m_previewTask->IsRunning()) {
        // The old preview still holds the drive: the new one starts when
        // timer 100 sees it ended.
        m_previewTask->Abort();
        m_nPendingPreview = row;
        SetTimer(kJobTimer, 50);
        return;
    }
    m_nPendingPreview = -1;
    app->m_pPlaybackDevice->SetFormat(44100, 2, 16);
    auto sink = app->m_pPlaybackDevice.As<IAudioSink>();
    if (!sink)
        return;
    sink->SetFormat(44100, 2);
    m_previewTask = std::make_unique<CCDReadTask>();
    m_previewTask->Init(sink, m_pDevice.get(), {m_tracks[size_t(row)]});
    if (!m_previewTask->Start())
        return;
    SetDlgItemText(IDC_PREVIEW, LoadFrameworkString(IDS_STOP));
    m_bPreviewing = true;
    SetTimer(kJobTimer, 50);
}

void CExtractionDlg::StopPreview()
{
    // Abort just asks the job to stop. It may still be reading when this method returns, so OnOK
    // and OnCancel test IsRunning before they go on.
    if (m_previewTask)
        m_previewTask->Abort();
    m_nPendingPreview = -1;
    if (CSonavelleApp* app = GetSonavelleApp(); m_bPreviewing && app && app->m_pPlaybackDevice)
        app->m_pPlaybackDevice->Stop();
    SetDlgItemText(IDC_PREVIEW, LoadFrameworkString(IDS_PREVIEW));
    // Cleared before UpdateButtons, which would otherwise take the marked row as a request to
    // switch the preview.
    m_bPreviewing = false;
    UpdateButtons();
}

void CExtractionDlg::OnOK()
{
    if (m_bExtracting || m_bExtractPending || m_bCancelling)
        return;
    StopPreview();
    // What the album fields show is what the caller gets.
    m_strAlbum = GetDlgItemText(IDC_ALBUM).utf8_string();
    m_strArtist = GetDlgItemText(IDC_ARTIST).utf8_string();
    m_strGenre = GetDlgItemText(IDC_GENRE).utf8_string();
    m_strYear = GetDlgItemText(IDC_YEAR).utf8_string();
    // Disabled after StopPreview, since its call to UpdateButtons may have enabled them again.
    if (wxWindow* w = GetDlgItem(IDC_PREVIEW))
        w->Enable(false);
    if (wxWindow* w = GetDlgItem(IDOK))
        w->Enable(false);
    // m_readRows maps the job's track indexes back to rows: with rows 1, 3 and 4 selected and 3 a
    // data track, it holds 1 and 4, and the job's index 1 is row 4. FinishExtraction relies on
    // this.
    m_readRows.clear();
    for (int row : GetSelectedRows()) {
        CCDTrackInfo& t = m_tracks[size_t(row)];
        if (t.m_bData) {
            AfxMessageBox(FormatCDString(IDS_NOT_AUDIO, wxString::FromUTF8(t.m_strTitle)), MB_OK);
            continue;
        }
        t.m_bExtract = true;
        m_readRows.push_back(row);
    }
    m_bExtractPending = true;
    if (m_previewTask && m_previewTask->IsRunning())
        SetTimer(kJobTimer, 50); // the extraction starts once the preview let go of the drive
    else
        StartExtraction();
}

void CExtractionDlg::StartExtraction()
{
    m_bExtractPending = false;
    m_pSink->SetFormat(44100, 2);
    std::vector<CCDTrackInfo> list;
    for (int row : m_readRows)
        list.push_back(m_tracks[size_t(row)]);
    m_readTask = std::make_unique<CCDReadTask>();
    m_readTask->Init(m_pSink, m_pDevice.get(), list);
    m_bExtracting = true;
    if (wxWindow* drives = GetDlgItem(IDC_DRIVES))
        drives->Enable(false);
    if (!m_readTask->Start()) {
        m_bExtracting = false;
        EndDialog(IDOK);
        return;
    }
    SetTimer(kJobTimer, 50);
}

// Called by OnTimer after the read job has ended. A cancel takes precedence over a failure and
// closes without a message.
void CExtractionDlg::FinishExtraction()
{
    m_bExtracting = false;
    const int failed = m_readTask ? m_readTask->GetFailedTrack() : -1;
    if (m_bCancelling) {
        EndDialog(IDCANCEL);
        return;
    }
    // With m_readRows of 1, 4 and 6 and a failed index of 1, row 4 is named in the message and row
    // 6 loses its flag.
    if (failed >= 0) {
        // The shortened track keeps its flag; those after it were not read.
        for (size_t i = size_t(failed) + 1; i < m_readRows.size(); ++i)
            m_tracks[size_t(m_readRows[i])].m_bExtract = false;
        AfxMessageBox(FormatCDString(m_readTask->HasSinkFailed() ? IDS_STORE_FAILED : IDS_READ_FAILED,
                                     wxString::FromUTF8(m_tracks[size_t(m_readRows[size_t(failed)])].m_strTitle)),
                      MB_OK | MB_ICONERROR);
    }
    EndDialog(IDOK);
}

void CExtractionDlg::OnCancel()
{
    // Set before StopPreview, whose UpdateButtons then keeps the buttons disabled; it also makes
    // OnTimer close the dialog instead of starting pending work.
    m_bCancelling = true;
    StopPreview();
    if (m_bExtracting) {
        // The timer closes the dialog once the job has stopped.
        m_readTask->Abort();
        return;
    }
    if ((m_previewTask && m_previewTask->IsRunning())) {
        SetTimer(kJobTimer, 50);
        return;
    }
    KillTimer(kJobTimer);
    EndDialog(IDCANCEL);
}

void CExtractionDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kLookupTimer) {
        bool done = false;
        LookupResult result;
        if (m_lookup) {
            // The lock is held just long enough to move the result out. It must be released before
            // the state is dropped below, because the mutex lives in it.
            std::lock_guard guard(m_lookup->lock);
            done = m_lookup->done;
            if (done)
                result = std::move(m_lookup->result);
        }
        if (done) {
            // The lookup is forgotten and its timer stopped before TakeLookup opens message boxes,
            // which keep timers running and could bring another tick in here.
            m_lookup.reset();
            KillTimer(kLookupTimer);
            m_bTakingLookup = true;
            SetDlgItemText(IDC_STATUS, LoadFrameworkString(IDS_IDLE));
            TakeLookup(std::move(result));
            m_bTakingLookup = false;
            UpdateButtons();
        }
        return;
    }
    if (nIDEvent != kJobTimer)
        return;
    // The order of the checks matters: a running job comes first, then a cancel, then a waiting
    // extraction, then a waiting preview. So a cancel beats work that was queued earlier.
    const bool previewRuns = m_previewTask && m_previewTask->IsRunning();
    if (m_bExtracting) {
        if (auto* gauge = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
            gauge->SetValue(int(m_readTask->GetProgress() * 100));
        SetDlgItemText(IDC_STATUS, wxString::FromUTF8(m_readTask->GetCurrentTrack().m_strTitle));
        if (!m_readTask->IsRunning()) {
            KillTimer(kJobTimer);
            FinishExtraction();
        }
        return;
    }
    if (previewRuns)
        return;
    if (m_bCancelling) {
        KillTimer(kJobTimer);
        EndDialog(IDCANCEL);
        return;
    }
    if (m_bExtractPending) {
        StartExtraction();
        return;
    }
    if (m_nPendingPreview >= 0) {
        StartPreview(m_nPendingPreview);
        return;
    }
    // A preview that played to its end.
    KillTimer(kJobTimer);
    if (m_bPreviewing) {
        SetDlgItemText(IDC_PREVIEW, LoadFrameworkString(IDS_PREVIEW));
        m_bPreviewing = false;
        UpdateButtons();
    }
}

BOOL CExtractionDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == WXK_F2) {
        RenameTrack();
        return TRUE;
    }
    return CBaseDialog::PreTranslateMessage(pMsg);
}

void CExtractionDlg::RenameTrack()
{
    const int row = GetMarkedRow();
    if (row < 0 || size_t(row) >= m_tracks.size())
        return;
    CRenameTrackDlg dlg(this);
    dlg.m_strTitle = m_tracks[size_t(row)].m_strTitle;
    if (dlg.DoModal() != IDOK)
        return;
    m_tracks[size_t(row)].m_strTitle = dlg.m_strTitle;
    RefillList();
    // RefillList deleted the rows and with them the selection, so the renamed row is selected
    // again; the select event also refreshes the buttons.
    if (auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_TRACKS))) {
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->SetFocus();
    }
}

// --- CDDB lookup -------------------------------------------------------------

bool CExtractionDlg::LookUpCDDB()
{
    if (m_lookup)
        return false;
    const size_t n = sv::cd::GetTocTrackCount(m_toc);
    if (n == 0) {
        AfxMessageBox(IDS_CDDB_FAILED, MB_OK | MB_ICONERROR);
        return false;
    }
    // Track positions from the chosen drive's TOC: LBA + 150 frames.
    std::vector<sv::cddb::CCDDBTrackPosition> positions;
    // Runs to n inclusive to add the lead-out: 10 tracks give 11 positions. The 150 frames are the
    // two seconds before address 0 on a CD.
    for (size_t i = 0; i <= n; ++i)
        positions.push_back(
            sv::cddb::CCDDBTrackPosition::FromFrames(std::int64_t(sv::cd::GetTocEntry(m_toc, i).GetLba()) + 150));

    // The options' reader takes the proxy password from the keyring (moving
    // an older clear one there first).
    const CFreeDBSettings settings = ReadFreeDBSettings();
    sv::cddb::CCDDBSite site;
    site.host = settings.server;
    site.port = settings.port;
    sv::cddb::CCDDBSite proxy;
    std::string user, password;
    // Without a proxy its host stays empty, which RunLookup takes as a direct connection.
    if (settings.useProxy) {
        proxy.host = settings.proxyServer;
        proxy.port = settings.proxyPort;
        user = settings.proxyUser;
        password = settings.proxyPassword;
    }
    // Dialog and thread share the state, so it lives until both have dropped it. The thread
    // captures no dialog pointer and may finish after the dialog is gone.
    auto state = std::make_shared<LookupState>();
    std::thread([state, site, proxy, user, password, positions] {
        LookupResult result = RunLookup(site, site.port, proxy, user, password, positions);
        // Taken after the network work, so OnTimer does not wait on a slow server.
        std::lock_guard guard(state->lock);
        state->result = std::move(result);
        state->done = true;
    }).detach();
    m_lookup = std::move(state);
    SetDlgItemText(IDC_STATUS, LoadFrameworkString(IDS_LOOKING_UP));
    SetTimer(kLookupTimer, 50);
    UpdateButtons();
    return true;
}

// Runs on the lookup thread and works on copies alone. It picks a server, queries it with the disc
// ID and reads a record for each match. Standard exceptions are turned into an error text, since
// one leaving a detached thread would end the program.
CExtractionDlg::LookupResult CExtractionDlg::RunLookup(sv::cddb::CCDDBSite site, int port,
                                                         sv::cddb::CCDDBSite proxy, std::string proxyUser,
                                                         std::string proxyPassword,
                                                         std::vector<sv::cddb::CCDDBTrackPosition> positions)
{
    LookupResult result;
    try {
        sv::cddb::CCDDB cddb;
        if (!proxy.host.empty())
            cddb.SetProxy(proxy.host, proxy.port, proxyUser, proxyPassword);
        // The configured server serves when its list is empty or fails.
        sv::cddb::CCDDBSite server = site;
        try {
            const std::vector<sv::cddb::CCDDBSite> sites = cddb.GetSites(site);
            if (!sites.empty()) {
                // The last site is the fallback, and the first one with the configured port wins:
                // for sites on ports 80, 8880 and 8880 and a configured 8880, the second is used.
                server = sites.back();
                for (const auto& s : sites)
                    if (s.port == port) {
                        server = s;
                        break;
                    }
            }
        } catch (const sv::cddb::CCDDBException&) {
        }
        const std::uint32_t id = sv::cddb::CCDDB::ComputeDiscID(positions);
        const std::vector<sv::cddb::CCDDBMatch> matches = cddb.Query(positions, server, id);
        for (const auto& m : matches)
            result.records.push_back(cddb.Read(server, m.category, m.discId));
    } catch (const std::exception& e) {
        // Records read before the failure are dropped, so a result with an error holds no partial
        // list.
        result.records.clear();
        result.error = e.what();
    }
    return result;
}

void CExtractionDlg::TakeLookup(LookupResult result)
{
    if (!result.error.empty() || result.records.empty()) {
        AfxMessageBox(IDS_CDDB_FAILED, MB_OK | MB_ICONERROR);
        return;
    }
    size_t chosen = 0;
    // A single match is taken without asking. Closing the chooser with Cancel, or with no row
    // selected, leaves the tracks and album fields as they were.
    if (result.records.size() > 1) {
        CChooseAlbumDlg dlg(this);
        for (const auto& r : result.records)
            dlg.AddRecord(r);
        if (dlg.DoModal() != IDOK)
            return;
        if (dlg.m_nSelected < 0 || size_t(dlg.m_nSelected) >= result.records.size())
            return;
        chosen = size_t(dlg.m_nSelected);
    }
    const sv::cddb::CCDDBRecord& record = result.records[chosen];
    m_strAlbum = record.title;
    m_strArtist = record.artist;
    m_strGenre = record.genre;
    m_strYear = std::to_string(record.year);
    bool tooMany = false;
    // Titles are matched by position on the disc. With 12 titles for 10 tracks, the first 10 are
    // applied and the message follows; with 8 titles, the last two tracks keep their names.
    for (size_t i = 0; i < record.trackTitles.size(); ++i) {
        if (i >= m_tracks.size()) {
            tooMany = true;
            break;
        }
        m_tracks[i].m_strTitle = record.trackTitles[i];
    }
    RefillList();
    if (tooMany)
        AfxMessageBox(IDS_CDDB_FAILED, MB_OK | MB_ICONERROR);
}
