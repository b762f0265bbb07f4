// Track splitting and region export: tracks found from the audio's block
// peaks, marked as regions or opened as windows of their own, and every
// region written to a file of its own.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "appcore/BaseTask.h"
#include "appcore/MarkerWalk.h"
#include "appdialogs/SaveRegionsDlg.h"
#include "appdialogs/SmallDialogs.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocCommandServices.h"
#include "appdoc/DocumentServices.h"
#include "appdoc/SaveServices.h"
#include "appdoc/TrackSplitting.h"
#include "com/com.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/profile.h"

namespace {

constexpr UINT IDS_TRACK_SPLITTING = 172;
constexpr UINT IDS_TRACK_NAME = 173;
constexpr UINT IDS_NO_TARGET_FOLDER = 48501;
constexpr UINT ID_CONVERT_FORMAT = 1407;
constexpr UINT ID_PROPERTIES = 32860;
constexpr UINT ID_SPLIT_TRACKS = 32862;
constexpr UINT ID_SAVE_REGIONS = 32904;
// Blocks whose peaks are asked of the engine at once.
constexpr std::int64_t kPeakChunk = 256;

// The number replaces the "%d" in the resource text as plain text, so a translation may put it
// anywhere in the name.
wxString TrackName(int n)
{
    wxString name = LoadFrameworkString(IDS_TRACK_NAME);
    name.Replace("%d", wxString::Format("%d", n));
    return name;
}

// Feeds the level of every block of the audio to a track finder, on a
// worker so the progress dialog can show it and cancel it.
class CTrackDetectionTask final : public CBaseTask {
public:
    // The finder is held by reference and must outlive the task. DetectTracks declares it before
    // the task, so it is destroyed after it.
    CTrackDetectionTask(IAudioData* audio, int channels, std::int64_t blockFrames, std::int64_t blocks,
                        CTrackFinder& finder)
        : m_pAudio(audio), m_nChannels(channels), m_nBlockFrames(blockFrames), m_nBlocks(blocks), m_finder(finder)
    {
    }
    // The worker is stopped here because Run uses this class's members, which are gone by the time
    // the base destructor runs.
    ~CTrackDetectionTask() override { StopWorker(); }
    std::string GetDescription() const override { return LoadResString(IDS_TRACK_SPLITTING); }
    // True only after a run that fed every block without an abort; until then the finder has seen
    // just part of the audio.
    bool Completed() const { return m_bCompleted; }

private:
    // Reads the peaks in chunks, reduces each block to one level over all channels and feeds the
    // levels in block order. The return value is always 0, so the outcome is told by Completed
    // alone.
    int Run() override
    {
        m_bCompleted = false;
        // Remembered because only a successful initialisation may be balanced by CoUninitialize.
        const bool com = SUCCEEDED(CoInitialize());
        // Three floats for each channel of each block: 256 * 2 * 3 = 1536 for stereo. The last
        // chunk may use less of it.
        std::vector<float> peaks(std::size_t(kPeakChunk * m_nChannels * 3));
        bool ok = true;
        for (std::int64_t first = 0; first < m_nBlocks && ok; first += kPeakChunk) {
            if (IsAbortRequested()) {
                ok = false;
                break;
            }
            // The last chunk takes what is left: 600 blocks are read as 256, 256 and 88.
            const std::int64_t count = std::min(kPeakChunk, m_nBlocks - first);
            if (FAILED(m_pAudio->GetPeaks(first * m_nBlockFrames, (first + count) * m_nBlockFrames, LONG(count),
                                          peaks.data(), LONG(peaks.size())))) {
                ok = false;
                break;
            }
            for (std::int64_t b = 0; b < count; ++b) {
                float level = 0.0f;
                for (int c = 0; c < m_nChannels; ++c) {
                    // Values lie block by block, then channel by channel: block 2, channel 1 of
                    // stereo starts at (2 * 2 + 1) * 3 = 15.
                    const float* p = &peaks[std::size_t((b * m_nChannels + c) * 3)];
                    // The first value is negated so that a negative peak counts by its size: -0.8
                    // and 0.5 give the level 0.8. The loudest channel decides for the block.
                    level = std::max({level, p[1], -p[0]});
                }
                m_finder.Feed(level);
            }
            SetProgress(float(double(first + count) / double(m_nBlocks)));
        }
        if (com)
            CoUninitialize();
        // An abort that arrives after the last check in the loop still makes the run incomplete.
        m_bCompleted = ok && !IsAbortRequested();
        return 0;
    }

    CComPtr<IAudioData> m_pAudio;
    int m_nChannels;
    std::int64_t m_nBlockFrames;
    std::int64_t m_nBlocks;
    // Written by the worker, so the caller may use it only once the task has ended.
    CTrackFinder& m_finder;
    // Atomic because the worker sets it and the document's thread reads it.
    std::atomic<bool> m_bCompleted{false};
};

} // namespace

void CAudioDoc::AddDocumentCommands()
{
    // Shared by the commands that need audio to work on; an empty document leaves them disabled.
    auto idle = [this](CCmdUI* ui) { ui->Enable(!IsBusy() && GetLength() > 0); };
    AddCommand(ID_CONVERT_FORMAT, [this] { OnConvertFormat(); });
    AddUpdateUI(ID_CONVERT_FORMAT, idle);
    AddCommand(ID_PROPERTIES, [this] {
        if (!IsBusy())
            OnProperties();
    });
    AddUpdateUI(ID_PROPERTIES, [this](CCmdUI* ui) { ui->Enable(!IsBusy()); });
    AddCommand(ID_SPLIT_TRACKS, [this] {
        if (!IsBusy())
            SplitTracks(FALSE);
    });
    AddUpdateUI(ID_SPLIT_TRACKS, idle);
    AddCommand(ID_SAVE_REGIONS, [this] {
        if (!IsBusy())
            OnSaveRegions();
    });
    AddUpdateUI(ID_SAVE_REGIONS, [this](CCmdUI* ui) { ui->Enable(!IsBusy() && HasRegions()); });
}

// Appends the tracks found to the list, in frames. The list stays as it was when the audio cannot
// be read or the task is cancelled.
void CAudioDoc::DetectTracks(std::list<CSection>& tracks, float minPauseSeconds, float minTrackSeconds, float threshold)
{
    if (!m_pAudio.As<IAudioSource>()) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        return;
    }
    const int rate = GetSampleRate();
    const int channels = GetChannelCount();
    if (rate <= 0 || channels <= 0)
        return;
    const std::int64_t bf = TrackBlockFrames(rate);
    // Seconds become whole blocks, rounded down: at 44100 Hz with blocks of 441 frames, 2 seconds
    // are 200 blocks.
    const auto pause = std::int64_t(double(rate) * minPauseSeconds / double(bf));
    const auto track = std::int64_t(double(rate) * minTrackSeconds / double(bf));
    // A remainder shorter than a block is not examined: 1000 frames in blocks of 300 give 3
    // blocks.
    const std::int64_t blocks = GetLength() / bf;
    CTrackFinder finder(pause, track, threshold);
    CTrackDetectionTask task(m_pAudio, channels, bf, blocks, finder);
    if (RunModalTask(task) != IDOK || !task.Completed())
        return;
    std::vector<CSection> found;
    finder.Finish(found);
    // The finder counts in blocks, so its limits are scaled back: blocks 3 to 10 of 441 frames
    // become frames 1323 to 4410.
    for (const CSection& t : found)
        tracks.emplace_back(t.m_nStart * bf, t.m_nEnd * bf);
}

// Replaces all markers by one region per track, as a single undo step, and uses up the list on the
// way.
void CAudioDoc::SetTrackRegions(std::list<CSection>& tracks)
{
    auto markers = m_pAudio.As<IAnchorCollection>();
    if (!markers) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        return;
    }
    if (IsBusy() || !BeginUndoableEdit(LoadResString(IDS_TRACK_SPLITTING)))
        return;
    // Must follow BeginUndoableEdit, whose snapshot is what brings the old markers back. Plain
    // markers go as well as regions.
    markers->RemoveAll();
    // The number advances even when a region cannot be created, so each name keeps to its track's
    // place in the list.
    for (int n = 1; !tracks.empty(); ++n) {
        const CSection t = tracks.front();
        tracks.pop_front();
        CComPtr<IRegionAnchor> region;
        if (FAILED(CreateDocumentObject(CLSID_RegionAnchor, region)) || !region)
            continue;
        region->SetPosition(t.m_nStart);
        region->SetLength(t.GetLength());
        region->SetName(CComBSTR(TrackName(n).utf8_string()));
        markers->Add(region, 0);
    }
    EndUndoableEdit(true);
    Notify(HINT_TASK_FINISHED);
}

void CAudioDoc::SplitTracks(BOOL bMarkersOnly)
{
    if (IsBusy())
        return;
    CTrackSplittingDlg dlg(bMarkersOnly != FALSE);
    if (dlg.DoModal() != IDOK)
        return;
    // Decibels to a linear level, the scale the finder is fed in: -40 dB gives 10 to the power of
    // -2, which is 0.01.
    const float threshold = std::pow(10.0f, dlg.m_fThreshold * 0.05f);
    std::list<CSection> tracks;
    DetectTracks(tracks, dlg.m_fMinPause, dlg.m_fMinTrack, threshold);
    // A call for markers only overrides the output chosen in the dialog.
    if (bMarkersOnly || dlg.m_nOutput == 0) {
        SetTrackRegions(tracks);
        return;
    }
    int n = 1;
    for (const CSection& t : tracks) {
        CComPtr<IAudioData> copy;
        if (FAILED(CreateDocumentObject(CLSID_AudioData, copy)) || !copy) {
            AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
            return;
        }
        // Each window gets an audio object of its own, filled with the track's range from this
        // document.
        m_pAudio->CopyTo(copy, t.m_nStart, t.m_nEnd);
        OpenAudioObjectWindow(copy, TrackName(n++));
    }
}

bool CAudioDoc::HasRegions() const
{
    auto markers = m_pAudio.As<IAnchorCollection>();
    LONG regions = 0;
    // Counted by class, so a document with plain markers alone does not enable the region export.
    return markers && SUCCEEDED(markers->GetCount(CLSID_RegionAnchor, &regions)) && regions > 0;
}

void CAudioDoc::OnSaveRegions()
{
    auto markers = m_pAudio.As<IAnchorCollection>();
    ANCHORPOS head = 0;
    if (!markers || FAILED(markers->GetHeadPosition(&head)) || head == 0)
        return;
    CSaveRegionsDlg dlg(m_strSaveFilter);
    wxString prefix = GetTitle();
    // Only the last extension is cut: "Take.1.wav" leads to the prefix "Take.1 - ".
    if (const size_t dot = prefix.find_last_of('.'); dot != wxString::npos)
        prefix = prefix.substr(0, dot);
    dlg.m_strPrefix = prefix + " - ";
    if (dlg.DoModal() != IDOK)
        return;
    // The filter is the dialog's until it goes: keep a reference of our own.
    CComPtr<IExportFilter> filter = dlg.m_pExportFilter;
    if (dlg.m_strFolder.empty()) {
        AfxMessageBox(IDS_NO_TARGET_FOLDER, MB_OK | MB_ICONWARNING);
        return;
    }
    SaveRegions(dlg.m_strFolder, dlg.m_strPrefix, dlg.m_strExtension, filter);
}

// Returns the number of files written. The first failure or cancelled export ends the run, and the
// files written before it stay.
int CAudioDoc::SaveRegions(const wxString& folder, const wxString& prefix, const wxString& extension,
                           IExportFilter* filter)
{
    auto markers = m_pAudio.As<IAnchorCollection>();
    if (!markers || folder.empty())
        return 0;
    // The regions first: saving runs event loops, and the walk must not see
    // the collection change under it.
    const std::vector<CRegionInfo> regions = ListRegions(markers);
    const std::string folderPath = folder.utf8_string();
    auto exists = [](const std::string& path) {
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link also counts as a taken
        // name. The error code overload keeps a failed look-up from throwing.
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    };
    int written = 0;
    int number = 1;
    for (const CRegionInfo& r : regions) {
        // The number counts regions from 1 in list order, whether or not they have a name.
        const std::string safe = SafeRegionName(r.name, number++);
        const std::string path = RegionFilePath(folderPath, prefix.utf8_string(), safe, extension.utf8_string(), exists);
        CComPtr<IAudioData> copy;
        if (path.empty() || FAILED(CreateDocumentObject(CLSID_AudioData, copy)) || !copy) {
            // An empty path ends the export without this message, which is meant for an object
            // that could not be created.
            if (!path.empty())
                AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
            break;
        }
        m_pAudio->CopyTo(copy, r.start, r.start + r.length);
        // Every region goes through the caller's filter, one export after
        // the other, so the settings made in the dialog hold for all files.
        if (!SaveToFile(wxString::FromUTF8(path), filter, copy))
            break;
        ++written;
    }
    return written;
}
