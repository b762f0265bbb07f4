#pragma once
// The batch processing wizard's document: a tree of sources (files, folders
// of the user's making, extracted CD tracks), one effect chain, a target type
// (export filter), format and folder; and the processing that turns every
// source into a file of the target type in a mirrored folder tree.
//
// Processing runs as engine jobs, one or two passes per source: a file is
// converted in one pass (import filter -> format converter -> export filter)
// when it has no effects or only effects that give back as many frames as
// they are given (they then run inside the converter's stream). Effects that
// may change the length need the length known before an export starts, so
// pass 0 renders the source through them into a temporary storage at the
// target format and pass 1 exports that store, which is released right
// after, so a batch holds at most one decoded source on disk. A CD track is
// held in a temporary store already: it is exported directly when neither
// effects nor a format change are asked for, else it takes the same roads
// with its store's source as producer.
//
// Target names: a file source loses its extension ("a.b.wav" gives
// "a.b.mp3"); CD titles and folder names keep their dots ("Mr. Blue" gives
// "Mr. Blue.mp3"). Every name made into a path part loses separators, ".."
// and control characters first; an empty result becomes "Track n" (CD
// tracks) or "Folder". Two jobs that map to one target (compared without
// regard to case) are told apart by " (2)", " (3)" before the extension.
// Every target is checked to lie inside the target folder.
//
// The document, its tree and its processing belong to the user-interface
// thread; the engine runs the jobs on threads of their own and the document
// polls them (ProcessStep). While a run or a preview holds the chain's
// effects, nothing else processes through them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appui/wizard.h"
#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "effectschain/TransformChain.h"
#include "engine/audio_stream.h"
#include "engine/core_task.h"
#include "engine/temp_storage.h"
#include "engine/format_converter.h"
#include "enginefilters/filter_interfaces.h"

struct CBatchWatchContext;

class CBatchTreeEntry {
public:
    // A folder of that name.
    explicit CBatchTreeEntry(const CString& name);
    // A file (full path); the name is the text after the last '/'.
    static std::unique_ptr<CBatchTreeEntry> MakeFile(const CString& path);
    // A CD track held in a temporary store, with its title as name.
    CBatchTreeEntry(IAudioSource* source, const CString& name);
    ~CBatchTreeEntry();
    CBatchTreeEntry(const CBatchTreeEntry&) = delete;
    CBatchTreeEntry& operator=(const CBatchTreeEntry&) = delete;

    bool IsCDTrack() const { return m_pSource != nullptr; }

    std::vector<std::unique_ptr<CBatchTreeEntry>> m_children;
    CComPtr<IAudioSource> m_pSource;
    CString m_strPath;
    CString m_strName;
    bool m_bFolder = false;
    CString m_strTargetPath;
    int m_nSampleRate = 44100;
    short m_nChannels = 2;
    short m_nBitsPerSample = 16;
    int m_nPasses = 1;
    CString m_strTitle, m_strArtist, m_strAlbum, m_strGenre, m_strYear;
    CComPtr<ITempStorage> m_pTempStorage;
    // The tree control's item of the entry (a wxTreeItemId's id); null while not shown.
    void* m_hItem = nullptr;
    // Number of the CD track among the tracks added together (1-based), for
    // the "Track n" name of an empty title.
    int m_nTrack = 0;
};

// The engine objects the document builds its jobs from; tests hand in
// recording fakes. Defaults: CoCreateInstance, the installation's filter
// lists and the application's playback device.
struct CBatchEngine {
    std::function<HRESULT(const CLSID& clsid, const IID& iid, void** object)> create;
    std::function<CComPtr<IImportFilter>(const std::string& path)> findImportFilter;
    std::function<CComPtr<IExportFilter>(const std::string& extension)> findExportFilter;
    std::function<CComPtr<IUnknown>()> playbackDevice;
    static CBatchEngine Default();
};

// One CD track record of the extraction dialog, as the wizard keeps it (its
// own name: the CD module's CCDTrackInfo is a different layout in the same
// program).
struct CBatchCDTrack {
    CString strTitle;
    bool bExtract = true;
    bool bData = false;
    LONGLONG start = 0, end = 0;
};

class CBatchWizDoc : public CWizardDoc {
public:
    CBatchWizDoc();
    ~CBatchWizDoc() override;

    BOOL CreatePages(CWizardPageList& pages, CWizardMgr* pMgr) override;
    BOOL SaveModified() override;

    // Builds the queue and starts the first job; false when nothing started
    // (the reason was shown, except for an empty tree).
    bool StartProcessing();
    // Advances the processing; false when it has stopped (finished, or a job
    // failed: then IsFinished stays false).
    bool ProcessStep(float& totalProgress, float& fileProgress, CString& fileName);
    // Empties the queue, aborts the running job and waits for it, releases
    // the job's intermediate store.
    void CancelProcessing();
    // The jobs below parent (the root when null) into jobs, with target
    // paths and pass counts. With check: folders are made and the user is
    // asked about existing targets; without, nothing is made or asked.
    bool BuildJobList(std::vector<CBatchTreeEntry*>& jobs, CBatchTreeEntry* parent, const CString& folder, bool check);
    // The passes the entry needs with the current chain and format choice.
    int PassCount(const CBatchTreeEntry& entry) const;
    // True when every ticked effect keeps the stream's length (none ticked
    // counts too): the effects may then run inside the conversion.
    bool EffectsKeepLength() const;

    // The engine pipeline of one pass of a job (not started); null with the
    // reason in *reason when it cannot be built.
    virtual CComPtr<ICoreTask> CreateJobTask(CBatchTreeEntry& job, int pass, HRESULT* reason = nullptr);
    HRESULT StartPreview(CBatchTreeEntry* entry);
    bool IsPreviewRunning();
    HRESULT StopPreview();

    // Adds CD track entries from the extraction's store and records (the
    // store's contents in track order) after insertAfter in parent.
    void AddCDTracks(std::vector<CBatchCDTrack>& records, const std::function<CComPtr<IAudioSource>()>& nextSource,
                     CBatchTreeEntry* parent, CBatchTreeEntry* insertAfter, const CString& album,
                     const CString& artist, const CString& genre, const CString& year);

    bool IsFinished() const { return m_bFinished; }
    bool IsProcessing() const { return m_pTask != nullptr; }
    // Called (on the UI thread, through the toolkit's queue) as soon as the
    // running pass's job has ended, so the next pass need not wait for a poll.
    void SetPassEndedHandler(std::function<void()> handler) { m_passEnded = std::move(handler); }
    // The reason of the last failure shown (for tests).
    HRESULT GetLastFailure() const { return m_hrLastFailure; }
    CBatchTreeEntry* GetCurrentJob() const { return m_pCurrentJob; }

    CBatchTreeEntry m_root;
    CTransformChain m_chain;
    CComPtr<IExportFilter> m_pExportFilter;
    CComPtr<ICoreTask> m_pPreviewTask;
    bool m_bFinished = false;
    CBatchTreeEntry* m_pCurrentJob = nullptr;
    std::vector<CBatchTreeEntry*> m_jobs;
    int m_nPass = 0;
    CComPtr<ICoreTask> m_pTask;
    int m_nTotalJobs = 0;
    CString m_strExtension;
    CString m_strTargetFolder;
    bool m_bKeepFormat = true;
    int m_nSampleRate = 44100;
    short m_nChannels = 2;
    short m_nBitsPerSample = 16;
    short m_nDither = 0;
    CBatchEngine m_engine;

private:
    bool StartPass();
    void ShowJobFailure(CBatchTreeEntry* job, HRESULT reason);
    void WatchTask(ICoreTask* task);
    void UnwatchTask();
    static void OnTaskEnded(void* context);
    CComPtr<ICoreTask> BuildOnePass(CBatchTreeEntry& job, HRESULT& hr);
    CComPtr<ICoreTask> BuildRenderToStore(CBatchTreeEntry& job, HRESULT& hr);
    CComPtr<ICoreTask> BuildExportFromStore(CBatchTreeEntry& job, HRESULT& hr);
    CComPtr<ICoreTask> BuildDirectExport(CBatchTreeEntry& job, HRESULT& hr);
    CComPtr<ICoreTask> BuildConvertTrack(CBatchTreeEntry& job, HRESULT& hr);
    HRESULT AddConverterEffects(IFormatConverter* converter, LONGLONG sectionEnd);
    CComPtr<IExportFilter> NewExportFilter();
    // The job's format: the CD's (44.1 kHz, stereo, 16 bits) or the one chosen
    // on the target page.
    void SetJobFormat(CBatchTreeEntry& job, bool cdFormat) const;
    // The import filter for the job's file; null (hr E_FAIL) when none takes it.
    CComPtr<IImportFilter> FindJobImport(const CBatchTreeEntry& job, HRESULT& hr);
    // Opens the job's file with import into sink and reads its format (when
    // kept) and tags.
    HRESULT OpenJobFile(IImportFilter* import, CBatchTreeEntry& job, IAudioSink* sink);
    // Opens exporter on the job's target over source with the job's tags and
    // sample size; it becomes the job's writer (m_pJobExport).
    HRESULT OpenJobExport(IExportFilter* exporter, CBatchTreeEntry& job, IAudioSource* source);

    std::function<void()> m_passEnded;
    CComPtr<ICoreTaskNotify> m_pWatched;
    std::unique_ptr<CBatchWatchContext> m_watch;
    // Alive while the document is: queued callbacks check it before use.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    HRESULT m_hrLastFailure = S_OK;
    // The export filter of the pass under way (each job has its own object:
    // an export filter writes one file).
    CComPtr<IExportFilter> m_pJobExport;
};

// Whether the built-in effect of that class gives back exactly as many
// frames as it is given over a run (held-back frames come out at its Flush):
// level, dynamics, tone and restoration effects. Effects with tails, time
// and pitch effects, generators and every other class count as changing the
// length.
bool EffectKeepsLength(const CLSID& clsid);

// Path parts and target names (exposed for tests).
// A name fit to be one part of a path (SafeFileNamePart): no '/', '\\',
// control characters or ".." sequences, no blanks or dots at the ends; empty
// when nothing is left.
CString SafePathPart(const CString& name);
// The target file name of an entry (without folder): see the header comment.
CString TargetFileName(const CBatchTreeEntry& entry, const CString& extension);
// True when path lies inside folder (both absolute; "." and ".." resolved
// textually).
bool IsInsideFolder(const CString& path, const CString& folder);
// True when both paths name the same existing file (device and inode).
bool IsSameFile(const CString& a, const CString& b);
// Creates the folder and every missing folder above it (an absolute path).
bool CreateDirectoryPath(const CString& path);
// Whether a file path matches a pattern list ("*.wav;*.mp3"; "*.*" takes all).
bool MatchesFilter(const CString& patterns, const CString& path);
// Adds the matching files of folder (in name order, ignoring case; sub-
// folders as folder entries when asked; directory links are not followed)
// to parent, each directly after insertAfter when given, else appended.
void AddFolderContents(CBatchTreeEntry* insertAfter, CBatchTreeEntry* parent, const CString& folder,
                       const CString& patterns, bool includeSubfolders);
// Where a new entry goes for the selected entry (null: the root): the
// parent to add to and the entry to insert after (null: append).
void GetInsertionPoint(CBatchTreeEntry& root, CBatchTreeEntry* selected, CBatchTreeEntry*& parent,
                       CBatchTreeEntry*& insertAfter);
// Inserts entry into parent after insertAfter (appends when null).
CBatchTreeEntry* InsertEntry(CBatchTreeEntry* parent, CBatchTreeEntry* insertAfter,
                             std::unique_ptr<CBatchTreeEntry> entry);
// Finds the entry below root whose m_hItem is item; its parent in *parent.
CBatchTreeEntry* FindEntryByItem(CBatchTreeEntry& root, void* item, CBatchTreeEntry** parent);
CBatchTreeEntry* FindParentOf(CBatchTreeEntry& root, const CBatchTreeEntry* entry);

// Where folders are chosen (the target folder's Browse): the editor's folder
// chooser, starting at `path`. True with the chosen path.
bool ChooseBatchFolder(CString& path);
// The name for a new folder entry ("Create New Folder"); true on OK.
bool AskBatchFolderName(CWnd* parent, CString& name);
