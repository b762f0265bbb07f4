/*
 * Converts a batch of audio sources: a tree of entries is flattened into jobs with target paths,
 * which then run one at a time in one or two passes each. StartProcessing checks the settings,
 * builds the job list and starts the first pass. The caller then keeps calling ProcessStep, which
 * starts the next pass or job once the running task has ended, until it returns false. The jobs
 * are plain pointers into the tree, so the entries must stay in place during a run. The first
 * failure ends the whole batch.
 */
#include "effectsbatch/BatchWizDoc.h"

#include <wx/app.h>

#include "effectsbatch/BatchPages.h"
#include "effectsbatch/BatchStrings.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"

// ---- entries -----------------------------------------------------------------

CBatchTreeEntry::CBatchTreeEntry(const CString& name) : m_strName(name), m_bFolder(true) {}

CBatchTreeEntry::CBatchTreeEntry(IAudioSource* source, const CString& name) : m_pSource(source), m_strName(name) {}

// Built through the folder constructor, so the folder flag has to be cleared afterwards. The
// display name is what follows the last slash: "/music/a.wav" has it at index 6 and gives "a.wav".
// A path without a slash is used whole.
std::unique_ptr<CBatchTreeEntry> CBatchTreeEntry::MakeFile(const CString& path)
{
    auto entry = std::make_unique<CBatchTreeEntry>(CString());
    entry->m_bFolder = false;
    entry->m_strPath = path;
    const int slash = path.Find('/', true);
    entry->m_strName = slash == wxNOT_FOUND ? path : path.Mid(size_t(slash) + 1);
    return entry;
}

// Explicit resets fix the order whatever the order of the member declarations: the children go
// first, then this entry's store, then its source.
CBatchTreeEntry::~CBatchTreeEntry()
{
    m_children.clear();
    m_pTempStorage = nullptr;
    m_pSource = nullptr;
}

// ---- document ----------------------------------------------------------------

CBatchWizDoc::CBatchWizDoc() : m_root(CString()), m_engine(CBatchEngine::Default()) {}

// The alive flag is cleared first, so an end notification still waiting in the event queue does
// nothing when it is delivered. Tasks are released before the export filter and the effect chain.
CBatchWizDoc::~CBatchWizDoc()
{
    *m_alive = false;
    UnwatchTask();
    // A job still running uses the chain's effects and the stores: stop it
    // before any of them goes.
    if (m_pTask) m_pTask->Abort();
    if (m_pPreviewTask) m_pPreviewTask->Abort();
    m_jobs.clear();
    m_pCurrentJob = nullptr;
    m_pTask = nullptr;
    m_pJobExport = nullptr;
    m_pPreviewTask = nullptr;
    m_pExportFilter = nullptr;
    m_chain.RemoveAll();
}

BOOL CBatchWizDoc::CreatePages(CWizardPageList& pages, CWizardMgr* pMgr)
{
    pages.push_back(new CBatchSourcePage(this, pMgr));
    pages.push_back(new CBatchTargetPage(this, pMgr));
    pMgr->AddStep(CBatchSourcePage::IDD, LoadFrameworkString(BatchStr::SourceFiles));
    pMgr->AddStep(CBatchTargetPage::IDD, LoadFrameworkString(BatchStr::TargetFiles));
    return TRUE;
}

BOOL CBatchWizDoc::SaveModified()
{
    // Only the end of the last job sets this flag and a new start clears it, so the question is
    // also asked before anything has run and after a failed or cancelled batch.
    if (m_bFinished) return TRUE;
    return AfxMessageBox(LoadFrameworkString(BatchStr::CloseWizard), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int CBatchWizDoc::PassCount(const CBatchTreeEntry& entry) const
{
    // Unticked effects are not run, so they need no store either; effects
    // that keep the length run inside the one conversion pass.
    return EffectsKeepLength() ? 1 : 2;
}

bool CBatchWizDoc::EffectsKeepLength() const
{
    // A single enabled effect that changes the length is enough to require the second pass. An
    // empty chain, or one with every effect unticked, counts as keeping the length.
    for (std::size_t i = 0; i < m_chain.GetCount(); ++i) {
        const CTransformInfo* info = m_chain.GetAt(i);
        if (info && info->m_bEnabled && info->m_pTransform && !EffectKeepsLength(info->m_clsid)) return false;
    }
    return true;
}

// Walks the tree depth first and appends one job per file, mirroring the folders below the target
// folder. With check false it only works out paths and pass counts: no folder is made and no
// question asked. With check true, any refusal empties the list and returns false up through every
// level, so the caller never sees half a list.
bool CBatchWizDoc::BuildJobList(std::vector<CBatchTreeEntry*>& jobs, CBatchTreeEntry* parent, const CString& folder,
                                bool check)
{
    CBatchTreeEntry* from = parent ? parent : &m_root;
    for (auto& child : from->m_children) {
        CBatchTreeEntry* entry = child.get();
        if (entry->m_bFolder) {
            CString part = SafePathPart(entry->m_strName);
            // A name with nothing usable left would otherwise put the files into the parent
            // folder.
            if (part.empty()) part = LoadFrameworkString(BatchStr::DefaultFolderName);
            const CString sub = folder + "/" + part;
            // Made quietly; one that cannot be made fails its files' export.
            if (check) CreateDirectoryPath(sub);
            if (!BuildJobList(jobs, entry, sub, check)) return false;
            continue;
        }
        CString name = TargetFileName(*entry, m_strExtension);
        CString target = folder + "/" + name;
        // Two jobs for one target: the later one gets " (2)", " (3)"...
        // before the extension (compared without regard to case, as FAT
        // media do).
        auto taken = [&](const CString& t) {
            for (const CBatchTreeEntry* j : jobs)
                if (j->m_strTargetPath.CmpNoCase(t) == 0) return true;
            return false;
        };
        if (taken(target)) {
            const CString ext = m_strExtension.empty() ? CString() : "." + m_strExtension;
            // The stem drops as many characters as the dotted extension has: "song.wav" leaves
            // "song", and the second job becomes "song (2).wav". Only jobs of this list are
            // compared here; files already on disk are dealt with below.
            const CString stem = name.Left(name.length() - ext.length());
            for (int n = 2; taken(target); ++n) target = folder + "/" + stem + wxString::Format(" (%d)", n) + ext;
        }
        if (check) {
            if (!IsInsideFolder(target, m_strTargetFolder)) {
                AfxMessageBox(wxString::Format(LoadFrameworkString(BatchStr::OutsideTarget), target),
                              MB_OK | MB_ICONERROR);
                jobs.clear();
                return false;
            }
            // Writing over the file being read would destroy the source. CD tracks are exempt
            // because they are read from an audio source instead of a path.
            if (!entry->IsCDTrack() && IsSameFile(entry->m_strPath, target)) {
                AfxMessageBox(LoadFrameworkString(BatchStr::SameAsSource), MB_OK | MB_ICONERROR);
                jobs.clear();
                return false;
            }
            if (wxFileExists(target) || wxDirExists(target)) {
                if (AfxMessageBox(wxString::Format(LoadFrameworkString(BatchStr::Overwrite), target),
                                  MB_YESNO | MB_ICONERROR) != IDYES) {
                    jobs.clear();
                    return false;
                }
            }
        }
        entry->m_nPasses = PassCount(*entry);
        entry->m_strTargetPath = target;
        jobs.push_back(entry);
    }
    return true;
}

// False means nothing was started, whether a setting was refused, the user declined a question or
// the first pass failed. The checks that need no disk access come first, so no folder is created
// for a run that could not start anyway.
bool CBatchWizDoc::StartProcessing()
{
    m_jobs.clear();
    m_bFinished = false;
    m_hrLastFailure = S_OK;
    // The jobs and the preview share the effect objects.
    if (m_pPreviewTask) StopPreview();
    if (!m_bKeepFormat && (m_nSampleRate < kBatchMinRate || m_nSampleRate > kBatchMaxRate)) {
        AfxMessageBox(wxString::Format(LoadFrameworkString(BatchStr::BadRate), m_nSampleRate), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!m_strTargetFolder.StartsWith("/")) {
        AfxMessageBox(LoadFrameworkString(BatchStr::FolderNotAbsolute), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!m_pExportFilter) {
        AfxMessageBox(LoadFrameworkString(BatchStr::NoExportFilter), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!wxDirExists(m_strTargetFolder)) {
        if (AfxMessageBox(wxString::Format(LoadFrameworkString(BatchStr::CreateTarget), m_strTargetFolder),
                          MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        if (!CreateDirectoryPath(m_strTargetFolder)) {
            AfxMessageBox(LoadFrameworkString(BatchStr::CannotCreate), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    std::vector<CBatchTreeEntry*> jobs;
    if (!BuildJobList(jobs, &m_root, m_strTargetFolder, true)) return false;
    m_nTotalJobs = int(jobs.size());
    if (jobs.empty()) return false;
    // The running job is kept apart from the waiting ones: m_jobs holds only those still to come,
    // which is why the progress sum in ProcessStep adds one.
    m_jobs.assign(jobs.begin() + 1, jobs.end());
    m_pCurrentJob = jobs.front();
    m_nPass = 0;
    return StartPass();
}

// Starts pass m_nPass of the current job, which both callers set beforehand. A failure here
// abandons the remaining jobs as well.
bool CBatchWizDoc::StartPass()
{
    HRESULT reason = E_FAIL;
    m_pTask = CreateJobTask(*m_pCurrentJob, m_nPass, &reason);
    HRESULT hr = m_pTask ? S_OK : reason;
    if (m_pTask) {
        // Watched before it is started, so that even a very short pass cannot end before the
        // callback is in place.
        WatchTask(m_pTask.Get());
        hr = m_pTask->Start();
    }
    if (FAILED(hr)) {
        UnwatchTask();
        m_pTask = nullptr;
        m_pJobExport = nullptr;
        m_pCurrentJob->m_pTempStorage = nullptr;
        m_jobs.clear();
        // Shown only after the task and the queue are cleared, so a ProcessStep call arriving
        // while the box is open finds no task and returns false.
        ShowJobFailure(m_pCurrentJob, hr);
        return false;
    }
    return true;
}

void CBatchWizDoc::ShowJobFailure(CBatchTreeEntry* job, HRESULT reason)
{
    // ProcessStep treats every result but S_OK as a failure, so a success code such as S_FALSE can
    // arrive here; it is recorded as E_FAIL.
    m_hrLastFailure = FAILED(reason) ? reason : E_FAIL;
    CString text = wxString::Format(LoadFrameworkString(BatchStr::CannotLoad),
                                    job->IsCDTrack() ? job->m_strName : job->m_strPath);
    const char* why = EngineFilterErrorText(m_hrLastFailure);
    CString detail = why && *why ? wxString::FromUTF8(why) : wxString::Format("Error 0x%08X.", unsigned(m_hrLastFailure));
    AfxMessageBox(text + "\n" + detail, MB_OK | MB_ICONERROR);
}

// Meant to be called repeatedly. False means the batch is over, and m_bFinished tells a completed
// one from a failed or cancelled one. The output values are set only when it returns true.
bool CBatchWizDoc::ProcessStep(float& totalProgress, float& fileProgress, CString& fileName)
{
    if (!m_pTask) return false;
    VARIANT_BOOL running = VARIANT_FALSE;
    m_pTask->IsRunning(&running);
    if (!running) {
        HRESULT result = E_FAIL;
        m_pTask->GetResult(&result);
        UnwatchTask();
        m_pTask = nullptr;
        m_pJobExport = nullptr;
        CBatchTreeEntry* job = m_pCurrentJob;
        if (result != S_OK) {
            // The job's own export discarded its file; its store goes too.
            job->m_pTempStorage = nullptr;
            m_jobs.clear();
            ShowJobFailure(job, result);
            return false;
        }
        ++m_nPass;
        if (m_nPass >= job->m_nPasses) {
            // Exported: the intermediate store is no longer needed.
            job->m_pTempStorage = nullptr;
            m_nPass = 0;
            if (m_jobs.empty()) {
                m_bFinished = true;
                return false;
            }
            m_pCurrentJob = m_jobs.front();
            m_jobs.erase(m_jobs.begin());
        }
        if (!StartPass()) return false;
    }
    float p = 0.0f;
    m_pTask->GetProgress(&p);
    fileName = m_pCurrentJob->m_strName;
    // Each pass counts as an equal share of its file: halfway through the second of two passes
    // gives (1 + 0.5) / 2 = 0.75. For the total, with four jobs, two still waiting and the current
    // one half done, 1 - (3 - 0.5) / 4 = 0.375.
    fileProgress = (float(m_nPass) + p) / float(m_pCurrentJob->m_nPasses);
    totalProgress = m_nTotalJobs > 0 ? 1.0f - (float(m_jobs.size() + 1) - fileProgress) / float(m_nTotalJobs) : 1.0f;
    return true;
}

void CBatchWizDoc::CancelProcessing()
{
    m_jobs.clear();
    UnwatchTask();
    if (m_pTask) {
        // Abort waits for the job's thread: the export has discarded its
        // temporary file by the time the store below is released.
        m_pTask->Abort();
        m_pTask = nullptr;
    }
    m_pJobExport = nullptr;
    if (m_pCurrentJob) m_pCurrentJob->m_pTempStorage = nullptr;
}

// What the task's end callback receives. The task holds it as a raw pointer, so it has to live
// until the callback is removed.
struct CBatchWatchContext {
    std::weak_ptr<bool> alive;
    std::function<void()>* handler;
};

void CBatchWizDoc::OnTaskEnded(void* context)
{
    auto* c = static_cast<CBatchWatchContext*>(context);
    if (!wxTheApp) return;
    std::weak_ptr<bool> alive = c->alive;
    std::function<void()>* handler = c->handler;
    // The context may be gone by the time this runs, so its members are copied into the call. The
    // handler points into the document and is touched only after the alive flag has been checked.
    // Unwatching does not withdraw a call already queued, so the handler must cope with a pass
    // that has since been cancelled.
    wxTheApp->CallAfter([alive, handler] {
        if (auto a = alive.lock(); a && *a && *handler) (*handler)();
    });
}

void CBatchWizDoc::WatchTask(ICoreTask* task)
{
    UnwatchTask();
    // Without a handler, or with a task that offers no notification, nothing is watched and the
    // end is noticed only when ProcessStep is called.
    if (!m_passEnded || !task) return;
    m_pWatched = CComPtr<IUnknown>(task).As<ICoreTaskNotify>();
    if (!m_pWatched) return;
    m_watch = std::make_unique<CBatchWatchContext>(CBatchWatchContext{m_alive, &m_passEnded});
    m_pWatched->SetEndCallback(&CBatchWizDoc::OnTaskEnded, m_watch.get());
}

void CBatchWizDoc::UnwatchTask()
{
    // The callback is removed before the context it points to is freed.
    if (m_pWatched) m_pWatched->SetEndCallback(nullptr, nullptr);
    m_pWatched = nullptr;
    m_watch.reset();
}

// ---- CD tracks -----------------------------------------------------------------

void CBatchWizDoc::AddCDTracks(std::vector<CBatchCDTrack>& records, const std::function<CComPtr<IAudioSource>()>& nextSource,
                               CBatchTreeEntry* parent, CBatchTreeEntry* insertAfter, const CString& album,
                               const CString& artist, const CString& genre, const CString& year)
{
    if (!parent) parent = &m_root;
    CComPtr<IAudioSource> source = nextSource();
    int track = 0;
    while (source && !records.empty()) {
        CBatchCDTrack record = records.front();
        records.erase(records.begin());
        // Unticked records count too, so an entry keeps its position in the list: with the second
        // of three unticked, the entries get tracks 1 and 3. A skipped record uses up no source;
        // the one in hand goes to the next ticked record.
        ++track;
        if (!record.bExtract) continue;
        auto entry = std::make_unique<CBatchTreeEntry>(source.Get(), record.strTitle);
        entry->m_nTrack = track;
        entry->m_strTitle = record.strTitle;
        entry->m_strAlbum = album;
        entry->m_strArtist = artist;
        entry->m_strGenre = genre;
        entry->m_strYear = year;
        // Each entry goes directly after the insertion node, as every add does.
        InsertEntry(parent, insertAfter, std::move(entry));
        source = nextSource();
    }
}
