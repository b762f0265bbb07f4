/*
 * Turns the document's regions into CD tracks or audio files, with the restoration effects
 * applied. The burn page prepares one task per region and hands them to the burner, while the file
 * page renders and saves its tracks one after another. Both rest on CCleaningRenderTask, which
 * either copies the section or streams it through the effects into a temporary store, then lets a
 * subclass start a second job on the result. That task moves from one stage to the next inside
 * IsRunning, so its owner has to keep polling it.
 */
#include "effectscleaning/ExportPages.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <wx/ctrlsub.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "appcore/MarkerWalk.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "appservices/app_paths.h"
#include "appservices/filter_registry.h"
#include "cdproject/CDBurner.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "controls/buttons.h"
#include "effectsbatch/BatchWizDoc.h"
#include "effectscleaning/CleaningStrings.h"
#include "effectscleaning/CleaningWizDoc.h"
#include "effectsgraph/DXFilterTask.h"
#include "engine/engine_guids.h"
#include "engine/format_converter.h"
#include "framework/msgbox.h"
#include "options/FolderDialog.h"
#include "win32/bstr.h"
#include "win32/profile.h"

#include "PageControls.h"

namespace {

// Share of a CD track's progress the render takes; the WAV writer the rest.
constexpr float kRenderShare = 0.8f;
// A rendered track that already has this rate and channel count goes straight to the WAV writer;
// others pass through the converter.
constexpr int kCDRate = 44100;
constexpr SHORT kCDChannels = 2;
constexpr SHORT kCDBits = 16;

CDBurnRunner& BurnRunner()
{
    static CDBurnRunner runner;
    return runner;
}

// The list controls inherit wxItemContainer beside their window class, hence the cross-cast. Null
// when the control is missing or holds no items.
wxItemContainer* Items(const CWnd* w, UINT id) { return dynamic_cast<wxItemContainer*>(w->GetDlgItem(int(id))); }

} // namespace

// ---- tracks and names ------------------------------------------------------------

std::vector<CCleaningTrack> CollectTracks(IUnknown* audio, bool exactRegions)
{
    // Audio without an anchor collection simply has no tracks, which callers see as an empty list.
    std::vector<CCleaningTrack> tracks;
    auto markers = CComPtr<IUnknown>(audio).As<IAnchorCollection>();
    if (!markers)
        return tracks;
    for (const CRegionInfo& region : ListRegions(markers)) {
        // Burning asks for exact regions and drops markers of other types; saving to files keeps
        // them.
        if (exactRegions && region.type != CLSID_RegionAnchor)
            continue;
        // A negative length is raised to 0, so a region at 500 with length -1 becomes the empty
        // section 500..500 and never one that ends before it starts.
        tracks.push_back({CSection(region.start, region.start + std::max<std::int64_t>(0, region.length)),
                          wxString::FromUTF8(region.name)});
    }
    return tracks;
}

CString UniqueTrackPath(const CString& folder, const CString& name, const CString& extension,
                        const std::vector<CString>& taken)
{
    const CString dotExt = extension.empty() ? CString() : "." + extension;
    // A name is used up if a file or a folder has it, or if it is in the caller's list of paths
    // already given out.
    const auto used = [&](const CString& path) {
        return wxFileExists(path) || wxDirExists(path) || std::find(taken.begin(), taken.end(), path) != taken.end();
    };
    CString path = folder + "/" + name + dotExt;
    // Numbering starts at 2 because the plain name counts as the first: with Song.wav and Song
    // (2).wav present, the answer is Song (3).wav.
    for (int n = 2; used(path); ++n)
        path = wxString::Format("%s/%s (%d)%s", folder, name, n, dotExt);
    return path;
}

// True for an empty list as well, so a track without effects takes the direct copy. An effect that
// has no IBypass, or fails to answer, counts as active, which costs a render but cannot lose its
// work.
bool AllBypassed(const std::list<IUnknown*>& transforms)
{
    for (IUnknown* t : transforms) {
        auto bypass = CComPtr<IUnknown>(t).As<IBypass>();
        VARIANT_BOOL on = VARIANT_FALSE;
        if (!bypass || FAILED(bypass->GetBypass(&on)) || !on)
            return false;
    }
    return true;
}

// ---- rendering ------------------------------------------------------------------

CCleaningRenderTask::CCleaningRenderTask(IUnknown* audio, const std::list<IUnknown*>& transforms, const CSection& range)
    : m_pAudio(audio), m_range(range)
{
    for (IUnknown* t : transforms)
        m_transforms.emplace_back(t);
}

CCleaningRenderTask::~CCleaningRenderTask()
{
    // The graph streams through the effects and the store: it stops first.
    if (m_pRender) {
        m_pRender->Abort();
        m_pRender.reset();
    }
}

std::string CCleaningRenderTask::GetDescription() const
{
    return LoadFrameworkString(CleanStr::CleaningAudio).utf8_string();
}

// Answers true on each path, even on failure: Finish(false) ends the task on the spot, and the
// caller learns of it from the task's success flag.
bool CCleaningRenderTask::Start()
{
    std::list<IUnknown*> plain;
    for (const auto& t : m_transforms)
        plain.push_back(t.Get());
    // Decided here and not in the constructor, so a bypass switched in between still counts.
    m_bDirect = AllBypassed(plain);
    auto source = m_pAudio.As<IAudioSource>();
    LONG rate = 0;
    SHORT channels = 0;
    // An empty section is allowed through; only one that ends before it starts is refused.
    if (!source || FAILED(source->GetFormat(&rate, &channels)) || m_range.GetLength() < 0) {
        Finish(false);
        return true;
    }
    if (m_bDirect) {
        // Every effect passes its input on unchanged: the track is the
        // document's audio as it stands, taken by reference.
        CComPtr<IAudioData> copy;
        auto data = m_pAudio.As<IAudioData>();
        if (!data || FAILED(CoCreateInstance(CLSID_AudioData, copy)) || !copy ||
            FAILED(data->CopyTo(copy, m_range.m_nStart, m_range.m_nEnd))) {
            Finish(false);
            return true;
        }
        m_pResult = copy.As<IAudioSource>();
        // No graph runs on this path, so the second stage starts from within Start. True from
        // OnRendered means a job is now under way that IsRunning has to poll; false means nothing
        // is left to wait for.
        if (OnRendered())
            m_bFollowOn = true;
        else
            Finish(true);
        return true;
    }
    // The store takes the source's own format, so the render does not change rate or channels; a
    // subclass that needs another format converts afterwards.
    if (FAILED(CoCreateInstance(CLSID_TempStorage, m_pStore)) || !m_pStore || FAILED(m_pStore->SetFormat(rate, channels))) {
        Finish(false);
        return true;
    }
    // The effects are told their section and start afresh now, not when the
    // task was made: tasks that share them run one after the other.
    for (const auto& t : m_transforms) {
        if (auto effect = t.As<IAudioTransform>()) {
            effect->SetFormat(rate, channels);
            effect->SetSection(m_range.m_nStart, m_range.m_nEnd);
            effect->Reset();
        }
    }
    m_pRender = std::make_unique<CDXFilterTask>(GetDescription(), m_pAudio, m_pStore.As<IAudioSink>(), DWORD(-1), m_range);
    for (const auto& t : m_transforms)
        m_pRender->AddTransform(t);
    // Raised before the graph starts, so that IsRunning watches the render from its first poll.
    m_bRendering = true;
    m_pRender->Start();
    return true;
}

// Const because IsRunning, itself const, ends the task through it. Clearing both stage flags makes
// later polls answer false.
void CCleaningRenderTask::Finish(bool ok) const
{
    m_bRendering = false;
    m_bFollowOn = false;
    m_bSucceeded = ok;
}

// Only asks the current stage to stop. The stage flags stay up until IsRunning sees the stage end,
// and m_bAborted then turns even a render that had just completed into a failure.
void CCleaningRenderTask::Abort()
{
    m_bAborted = true;
    if (m_pRender)
        m_pRender->Abort();
    if (m_bFollowOn)
        AbortFollowOn();
}

// Besides answering, this drives the task: when the render ends it checks the result, starts the
// follow-on job and goes on answering true until that job is done. A rendered track's second stage
// therefore never begins unless somebody polls.
bool CCleaningRenderTask::IsRunning() const
{
    auto* self = const_cast<CCleaningRenderTask*>(this);
    if (m_bRendering) {
        if (m_pRender->IsRunning())
            return true;
        CSection done;
        // The graph must have covered the whole section. With 0..441000 asked for and 0..300000
        // rendered, the ranges differ and the task fails instead of passing on a shortened track.
        const bool ok = !m_bAborted && m_pRender->GetResultRange(done) && done == m_range && m_pStore &&
                        m_pStore->GetSource(&self->m_pResult) == S_OK && m_pResult;
        m_bRendering = false;
        if (!ok) {
            self->m_pResult = nullptr;
            Finish(false);
            return false;
        }
        if (self->OnRendered()) {
            m_bFollowOn = true;
            return true;
        }
        Finish(true);
        return false;
    }
    if (m_bFollowOn) {
        if (PollFollowOn())
            return true;
        // m_bSucceeded is not touched here: PollFollowOn has already set it from the job's result.
        m_bFollowOn = false;
    }
    return false;
}

float CCleaningRenderTask::GetProgress() const
{
    // Also true after a successful end, so the bar stays full once the follow-on flag has dropped.
    const bool follows = m_bFollowOn || (!m_bRendering && m_bSucceeded);
    const float render = m_bRendering && m_pRender ? m_pRender->GetProgress() : (m_bDirect || follows ? 1.0f : 0.0f);
    if (!follows)
        return m_bDirect ? 0.0f : render * kRenderShare;
    // The render fills the first 0.8 and the follow-on the rest: half a render gives 0.4, half a
    // follow-on 0.8 + 0.2 * 0.5 = 0.9. A direct copy has no render to show, so its follow-on spans
    // the whole bar and stands at 0.5 halfway.
    const float base = m_bDirect ? 0.0f : kRenderShare;
    return base + (1.0f - base) * (m_bFollowOn ? FollowOnProgress() : 1.0f);
}

// ---- CD tracks --------------------------------------------------------------------

CCleaningTrackTask::CCleaningTrackTask(IUnknown* audio, const std::list<IUnknown*>& transforms, const CSection& range,
                                       IExportFilter* writer, std::string path)
    : CCleaningRenderTask(audio, transforms, range), m_pWriter(writer), m_strPath(std::move(path))
{
}

CCleaningTrackTask::~CCleaningTrackTask()
{
    // Runs before the base destructor, so the job is told to stop while the result it reads is
    // still held.
    if (m_pJob)
        m_pJob->Abort();
}

// Starts the WAV job on the finished audio. Each failure empties the output file before answering
// false, so that no usable-looking track is left behind.
bool CCleaningTrackTask::OnRendered()
{
    LONG rate = 0;
    SHORT channels = 0;
    if (!m_pWriter || !m_pResult || FAILED(m_pResult->GetFormat(&rate, &channels))) {
        Spoil();
        return false;
    }
    // Set ahead of Open on both branches, so the writer knows its sample size before it is given a
    // source.
    m_pWriter->SetBitsPerSample(kCDBits);
    if (rate == kCDRate && channels == kCDChannels) {
        if (FAILED(m_pWriter->Open(CComBSTR(m_strPath), m_pResult))) {
            Spoil();
            return false;
        }
        // Without a conversion the writer is its own job, polled through the same ICoreTask
        // interface as the converter below.
        m_pJob = CComPtr<IExportFilter>(m_pWriter).As<ICoreTask>();
    } else {
        // A document of another format reaches the disc's format through
        // the converter, which runs the writer's job itself.
        CComPtr<IFormatConverter> converter;
        // The chain is tied in both directions: the converter learns its source and the writer
        // first, then the writer opens with the converter as its source. The conditions run left
        // to right and stop at the first failure.
        if (FAILED(CoCreateInstance(CLSID_FormatConverter, converter)) || !converter ||
            FAILED(converter->SetSampleFormat(DITHER_SHAPE, kCDBits)) ||
            FAILED(converter->InitFromSource(m_pResult, m_pWriter, kCDRate, kCDChannels)) ||
            FAILED(m_pWriter->Open(CComBSTR(m_strPath), converter.As<IAudioSource>().Get()))) {
            Spoil();
            return false;
        }
        m_pJob = converter.As<ICoreTask>();
    }
    if (!m_pJob || FAILED(m_pJob->Start())) {
        // Dropped so that neither the destructor nor a later abort reaches a job that never
        // started.
        m_pJob = nullptr;
        Spoil();
        return false;
    }
    return true;
}

bool CCleaningTrackTask::PollFollowOn() const
{
    VARIANT_BOOL running = VARIANT_FALSE;
    if (m_pJob)
        m_pJob->IsRunning(&running);
    if (running)
        return true;
    // Starts as a failure, so a missing job or an unanswered query is not taken for success. Only
    // S_OK passes, and not after an abort, even if the job managed to finish.
    HRESULT result = E_FAIL;
    if (m_pJob)
        m_pJob->GetResult(&result);
    m_bSucceeded = result == S_OK && !m_bAborted;
    if (!m_bSucceeded)
        Spoil();
    return false;
}

float CCleaningTrackTask::FollowOnProgress() const
{
    float f = 0.0f;
    if (m_pJob)
        m_pJob->GetProgress(&f);
    return f;
}

void CCleaningTrackTask::AbortFollowOn()
{
    if (m_pJob)
        m_pJob->Abort();
}

void CCleaningTrackTask::Spoil() const
{
    // A file without a complete WAV is refused by the burner, which names
    // the track: no empty or partial track reaches a disc.
    if (m_strPath.empty())
        return;
    // Truncates and does not delete, so the path in the burn list still names a file, now of
    // length 0. Without O_CREAT a missing file stays missing, and O_NOFOLLOW makes the call fail
    // on a symbolic link instead of emptying its target.
    const int fd = ::open(m_strPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// ---- output page ----------------------------------------------------------------

CDBurnRunner SetCleaningBurnRunner(CDBurnRunner runner)
{
    // BurnTracks prefers an installed runner to the burner dialog. The previous one is handed back
    // so that it can be restored.
    return std::exchange(BurnRunner(), std::move(runner));
}

CExportPage::CExportPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc) {}

BOOL CExportPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    SetSkinButtonBitmap(IDC_BURN, CleanBmp::BurnCD);
    SetSkinButtonBitmap(IDC_SAVE, CleanBmp::SaveFiles);
    SetButtonCaption(*this, IDC_BURN, CleanStr::BurnCD);
    SetButtonCaption(*this, IDC_SAVE, CleanStr::SaveFiles);
    if (wxWindow* title = GetDlgItem(int(IDC_TITLE)))
        title->SetFont(*GetTitleFont());
    BindControlClicks(*this, {{IDC_SAVE, [this] { m_pMgr->GoToPage(CleaningPage::FileExport); }},
                              {IDC_BURN, [this] { BurnTracks(); }}});
    EnablePrevious();
    m_pMgr->UpdateButtons();
    return TRUE;
}

void CExportPage::OnPrevious() { m_pMgr->GoToPage(CleaningPage::Restoration); }

std::unique_ptr<CCleaningTrackTask> CExportPage::CreateTrackTask(IExportFilter* writer, const std::string& path,
                                                                 CCleaningWizSettings* settings, const CSection& range)
{
    // Static, so that both arms of the conditional below are lasting lists and neither is copied;
    // the task then takes its own references to the effects.
    static const std::list<IUnknown*> none;
    return std::make_unique<CCleaningTrackTask>(m_pAudioDoc ? m_pAudioDoc->GetAudioData() : nullptr,
                                                settings ? settings->m_transforms : none, range, writer, path);
}

// Works all or nothing: either each region gets an entry, or the list comes back empty with false.
// A document with no regions gives an empty list and true.
bool CExportPage::BuildStagingList(std::vector<CTrackEntry>& entries)
{
    if (!m_pAudioDoc)
        return false;
    CComPtr<IAudioData> audio(m_pAudioDoc->GetAudioData());
    for (const CCleaningTrack& track : CollectTracks(audio, true)) {
        CComPtr<IExportFilter> writer;
        const std::string path = AppPaths::MakeUniqueFileName({}, "wav");
        if (FAILED(CoCreateInstance(CLSID_WavExportFilter, writer)) || !writer || path.empty()) {
            // This path is not in an entry yet, so it is removed by hand; the loop after it
            // deletes the files of the entries already made.
            if (!path.empty())
                std::remove(path.c_str());
            for (CTrackEntry& e : entries)
                e.DeleteFile();
            entries.clear();
            AfxMessageBox(wxString::Format(LoadFrameworkString(CleanStr::TrackFailed), track.name),
                          MB_OK | MB_ICONERROR);
            return false;
        }
        CTrackEntry entry;
        // Creating the task renders nothing. Its effects are shared with the other tracks' tasks,
        // so these must run one at a time.
        entry.m_pTask = CreateTrackTask(writer, path, m_pAudioDoc->m_pWizardSettings, track.range);
        entry.m_strPath = path;
        entry.m_pWriter = writer;
        entry.m_nLength = std::int32_t(track.range.GetLength());
        entry.m_strName = track.name.utf8_string();
        entries.push_back(std::move(entry));
    }
    return true;
}

INT_PTR CExportPage::BurnTracks()
{
    std::vector<CTrackEntry> entries;
    // BuildStagingList has already told the user what went wrong, so the failure is passed on as a
    // plain cancel.
    if (!BuildStagingList(entries))
        return IDCANCEL;
    if (BurnRunner())
        return BurnRunner()(entries);
    CCDBurnerDlg dlg(this);
    // The entries are moved into the dialog, which leaves only empty shells here to clear.
    for (CTrackEntry& e : entries)
        dlg.AddStagingEntry(std::move(e));
    entries.clear();
    return dlg.DoModal();
}

// ---- file export page -------------------------------------------------------------

CFileExportPage::CFileExportPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc) {}

CFileExportPage::~CFileExportPage() { m_pExportFilter = nullptr; }

BOOL CFileExportPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    EnablePrevious();
    EnableNext(true);
    m_pMgr->UpdateButtons();
    if (wxWindow* title = GetDlgItem(int(IDC_TITLE)))
        title->SetFont(*GetTitleFont());
    const wxArrayString parts = wxSplit(wxString::FromUTF8(BuildExportFilterString()), '|', '\0');
    if (auto* types = Items(this, IDC_TYPE)) {
        // The string alternates description and pattern, so the step is 2 and only descriptions
        // are listed. The bound i + 1 ignores an unpaired last part, such as the empty one after a
        // closing bar.
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            if (!parts[i].empty())
                types->Append(parts[i]);
        // The stored choice counts from 1: a value of 3 selects index 2. Anything outside the
        // list, for instance after a filter has gone, falls back to the first type.
        const int last = int(GetProfileInt("General", "LastSaveFilter", 1)) - 1;
        if (types->GetCount() > 0)
            types->SetSelection(last >= 0 && unsigned(last) < types->GetCount() ? last : 0);
    }
    SetDlgItemText(IDC_FOLDER, wxString::FromUTF8(AppPaths::GetMyMusicFolder()));
    SetDlgItemText(IDC_ALBUM, LoadFrameworkString(CleanStr::MyAlbum));
    // Selecting an item from code raises no change event, so the filter is fetched here by hand,
    // after the selection is in place.
    OnFileTypeChanged();
    SetSkinButtonBitmap(IDC_BROWSE, CleanBmp::Browse);
    SetSkinButtonBitmap(IDC_OPTIONS, CleanBmp::Options);
    SetButtonCaption(*this, IDC_BROWSE, CleanStr::Browse);
    SetButtonCaption(*this, IDC_OPTIONS, CleanStr::Options);
    AddNotify(IDC_TYPE, CBN_SELCHANGE, [this] { OnFileTypeChanged(); });
    BindControlClicks(*this, {{IDC_BROWSE, [this] { OnBrowse(); }}, {IDC_OPTIONS, [this] { OnOptions(); }}});
    return TRUE;
}

// Takes the first extension out of a type's description: "MP3 (*.mp3;*.mp2)" is cut at the
// semicolon and gives mp3, "Wave (*.wav)" at the bracket and gives wav. Without "*." the answer is
// empty.
CString CFileExportPage::GetExtensionOf(const CString& text)
{
    const int at = text.Find("*.");
    if (at == wxNOT_FOUND)
        return {};
    CString ext = text.Mid(std::size_t(at) + 2);
    const int semicolon = ext.Find(';');
    if (semicolon != wxNOT_FOUND)
        return ext.Left(std::size_t(semicolon));
    const int paren = ext.Find(')');
    return paren != wxNOT_FOUND ? ext.Left(std::size_t(paren)) : ext;
}

CString CFileExportPage::GetExtension() const
{
    auto* types = Items(this, IDC_TYPE);
    const int n = types ? types->GetSelection() : -1;
    return n >= 0 ? GetExtensionOf(types->GetString(unsigned(n))) : CString();
}

void CFileExportPage::OnFileTypeChanged()
{
    // Cleared first, so a type without an extension leaves no filter from the previous choice
    // behind, and OnOptions then does nothing.
    m_pExportFilter = nullptr;
    const CString ext = GetExtension();
    if (!ext.empty())
        m_pExportFilter = FindExportFilter(ext.utf8_string());
}

void CFileExportPage::OnOptions()
{
    if (!m_pExportFilter)
        return;
    const CComBSTR ext(GetExtension().utf8_string());
    // Stays false if the filter does not answer, which leads to the message and not to a settings
    // window.
    VARIANT_BOOL has = VARIANT_FALSE;
    m_pExportFilter->HasSettings(ext, &has);
    if (!has)
        AfxMessageBox(LoadFrameworkString(CleanStr::NoSettings), MB_OK);
    else
        m_pExportFilter->ShowSettings(ext, m_hWnd);
}

void CFileExportPage::OnBrowse()
{
    CFolderDialog dlg(GetDlgItemText(IDC_FOLDER));
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(IDC_FOLDER, dlg.GetFolderPath());
}

void CFileExportPage::OnPrevious() { m_pMgr->GoToPage(CleaningPage::Output); }

// Renders one section behind a modal progress dialog and appends it to target. False covers both a
// cancel and a failure; the optional flag tells them apart, and SaveTracks stops on the first but
// goes on after the second.
bool CFileExportPage::RenderTrack(IAudioData* target, std::int64_t start, std::int64_t end, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    static const std::list<IUnknown*> none;
    const std::list<IUnknown*>& transforms = m_pAudioDoc && m_pAudioDoc->m_pWizardSettings
                                                 ? m_pAudioDoc->m_pWizardSettings->m_transforms
                                                 : none;
    CCleaningRenderTask task(m_pAudioDoc ? m_pAudioDoc->GetAudioData() : nullptr, transforms, CSection(start, end));
    if (RunModalTask(task) != IDOK) {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    CComPtr<IAudioSource> result = task.GetResult();
    if (!task.Succeeded() || !result || !target)
        return false;
    LONGLONG length = 0;
    result->GetLength(&length);
    target->BeginEdit(0, nullptr);
    const HRESULT hr = target->Append(result, 0, length);
    // Closes the edit whether or not Append worked, so target is not left in the middle of one.
    target->EndEdit();
    return SUCCEEDED(hr);
}

// Answers the number of files written, or -1 when the run stopped early because the folder could
// not be made or the user cancelled.
int CFileExportPage::SaveTracks()
{
    m_written.clear();
    if (!m_pAudioDoc)
        return 0;
    const CString folder = GetDlgItemText(IDC_FOLDER);
    CString album = SafePathPart(GetDlgItemText(IDC_ALBUM));
    // Without a usable album name the files would land directly in the chosen folder, so the
    // default name steps in.
    if (album.empty())
        album = LoadFrameworkString(CleanStr::MyAlbum);
    const CString albumFolder = folder + "/" + album;
    bool made = wxDirExists(albumFolder);
    if (!made) {
        // The failure is ours to tell, once: the toolkit's own log stays quiet.
        wxLogNull quiet;
        made = wxFileName::Mkdir(albumFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    if (!made) {
        AfxMessageBox(wxString::Format(LoadFrameworkString(CleanStr::FolderFailed), albumFolder), MB_OK | MB_ICONERROR);
        return -1;
    }
    const std::vector<CCleaningTrack> tracks = CollectTracks(m_pAudioDoc->GetAudioData(), false);
    const CString ext = GetExtension();
    // 16 bits hold unless the document reports its own depth.
    SHORT bits = 16;
    if (IAudioData* audio = m_pAudioDoc->GetAudioData())
        audio->GetBitsPerSample(&bits);
    int n = 0;
    for (const CCleaningTrack& track : tracks) {
        // Counts regions and not saved files, so an unnamed third region is numbered 3 even if the
        // second was skipped.
        ++n;
        CString name = SafePathPart(track.name);
        if (name.empty())
            name = wxString::Format(LoadFrameworkString(CleanStr::EmptyTrackName), n);
        const CString path = UniqueTrackPath(albumFolder, name, ext, m_written);
        // Checked on the finished path, after name, number and extension are joined, because that
        // is what will be written.
        if (!IsInsideFolder(path, albumFolder)) {
            AfxMessageBox(wxString::Format(LoadFrameworkString(CleanStr::OutsideAlbum), track.name),
                          MB_OK | MB_ICONERROR);
            continue;
        }
        CComPtr<IAudioData> object;
        if (FAILED(CoCreateInstance(CLSID_AudioData, object)) || !object)
            break;
        object->SetFormat(m_pAudioDoc->GetSampleRate(), m_pAudioDoc->GetChannelCount(), bits);
        bool cancelled = false;
        if (!RenderTrack(object, track.range.m_nStart, track.range.m_nEnd, &cancelled)) {
            // Cancelling one track ends the whole export; files saved before it stay on disk.
            if (cancelled)
                return -1;
            AfxMessageBox(wxString::Format(LoadFrameworkString(CleanStr::TrackFailed), track.name),
                          MB_OK | MB_ICONERROR);
            continue;
        }
        // An export filter writes one file: every file gets a fresh one (the
        // held one serves the type's settings).
        CComPtr<IExportFilter> filter = FindExportFilter(ext.utf8_string());
        if (m_pAudioDoc->SaveToFile(path, filter, object))
            m_written.push_back(path);
    }
    return int(m_written.size());
}

void CFileExportPage::OnNext()
{
    auto markers = CComPtr<IUnknown>(m_pAudioDoc ? m_pAudioDoc->GetAudioData() : nullptr).As<IAnchorCollection>();
    // A document without markers has no tracks to save, so the page stays where it is.
    ANCHORPOS head = 0;
    if (!markers || FAILED(markers->GetHeadPosition(&head)) || head == 0)
        return;
    // A negative answer keeps the page open, so the user can pick another folder or try again.
    if (SaveTracks() < 0)
        return;
    m_pMgr->GoToPage(CleaningPage::Output);
}
