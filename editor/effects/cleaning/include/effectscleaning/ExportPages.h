#pragma once
// The cleaning wizard's outputs: the output page (112: burn the tracks on an
// audio CD, or go on to save them as files) and the file export page (405:
// folder, album name, file type; Next saves one file per track).
//
// A track is a region marker of the document. It is rendered from the
// document through the effects CCleaningWizSettings::m_transforms lists, in
// that order, into a store of its own; only a render that ran to its end
// is used, so a failed or cancelled render never leaves a file (or a CD
// track) behind. When every effect of the list is bypassed the track's
// audio is taken from the document as it stands (no samples are copied).
//
// Names: a region's name and the album name lose path separators, ".." and
// control characters before they become part of a path; an empty name
// becomes "Track n". Every file lies inside the album folder. Existing files
// are never overwritten: " (2)", " (3)"... come before the extension.
//
// User-interface thread only; renders stream on the graph's threads, the
// WAV writer on its job's thread.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "appcore/AudioTask.h"
#include "appcore/Section.h"
#include "appui/wizard.h"
#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "engine/audio_data.h"
#include "engine/core_task.h"
#include "engine/temp_storage.h"

class CAudioDoc;
class CCleaningWizSettings;
class CDXFilterTask;
class CTrackEntry;

// A region of the document as the outputs see it.
struct CCleaningTrack {
    CSection range;
    CString name;
};
// The region markers of the audio in collection order; with exactRegions
// only markers whose type is the plain region (not loops).
std::vector<CCleaningTrack> CollectTracks(IUnknown* audio, bool exactRegions);

// folder/name.ext, or folder/name (n).ext for the first n >= 2 that names
// no existing file, nor one of `taken` (compared exactly).
CString UniqueTrackPath(const CString& folder, const CString& name, const CString& extension,
                        const std::vector<CString>& taken = {});

// True when every transform is bypassed (IBypass answers true): the output
// equals the source.
bool AllBypassed(const std::list<IUnknown*>& transforms);

// Renders `range` of `audio` through `transforms` (in that order) into a
// fresh store at the audio's format. Each transform is told the range and
// reset when the render starts, not before, so renders that share effect
// objects may be prepared together and run one after the other.
// Polled from the user-interface thread; no thread of its own.
class CCleaningRenderTask : public IAudioTask {
public:
    CCleaningRenderTask(IUnknown* audio, const std::list<IUnknown*>& transforms, const CSection& range);
    ~CCleaningRenderTask() override;

    bool Start() override;
    void Abort() override;
    bool IsRunning() const override;
    float GetProgress() const override;
    std::string GetDescription() const override;

    // After the task ended: whether the render ran to its end, and its result.
    bool Succeeded() const { return m_bSucceeded; }
    CComPtr<IAudioSource> GetResult() const { return m_pResult; }

protected:
    // Called once the render succeeded (on the polling thread); answers
    // whether the task is still busy (a follow-on job was started).
    virtual bool OnRendered() { return false; }
    virtual bool PollFollowOn() const { return false; }
    virtual float FollowOnProgress() const { return 0.0f; }
    virtual void AbortFollowOn() {}

    CComPtr<IUnknown> m_pAudio;
    std::vector<CComPtr<IUnknown>> m_transforms;
    CSection m_range;
    CComPtr<ITempStorage> m_pStore;
    std::unique_ptr<CDXFilterTask> m_pRender;
    CComPtr<IAudioSource> m_pResult;
    mutable bool m_bRendering = false;
    mutable bool m_bFollowOn = false;
    mutable bool m_bSucceeded = false;
    bool m_bAborted = false;
    bool m_bDirect = false;

private:
    void Finish(bool ok) const;
};

// A CD track: the render, then the WAV writer into the temporary file
// (16 bit). A failed render or write deletes the file's contents, so the
// burner finds no valid file and names the track instead of burning it.
class CCleaningTrackTask : public CCleaningRenderTask {
public:
    CCleaningTrackTask(IUnknown* audio, const std::list<IUnknown*>& transforms, const CSection& range,
                       IExportFilter* writer, std::string path);
    ~CCleaningTrackTask() override;
    const std::string& GetPath() const { return m_strPath; }

protected:
    bool OnRendered() override;
    bool PollFollowOn() const override;
    float FollowOnProgress() const override;
    void AbortFollowOn() override;

private:
    void Spoil() const;
    CComPtr<IExportFilter> m_pWriter;
    CComPtr<ICoreTask> m_pJob;
    std::string m_strPath;
};

// How the output page hands its staged tracks to the burner: the CD burner
// dialog unless a test sets a runner. Answers the dialog's result.
using CDBurnRunner = std::function<INT_PTR(std::vector<CTrackEntry>& entries)>;
CDBurnRunner SetCleaningBurnRunner(CDBurnRunner runner);

class CExportPage : public CWizardPage {
public:
    static constexpr UINT IDD = 112;
    static constexpr UINT IDC_TITLE = 1168;
    static constexpr UINT IDC_BURN = 1152;
    static constexpr UINT IDC_SAVE = 1153;

    CExportPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    // Reached only through the restoration page's Next, which hands over
    // the effects: a click on the "Output" step keeps the current page.
    bool CanJumpTo() override { return false; }
    BOOL OnInitDialog() override;
    void OnPrevious() override;

    // The render task of one CD track into the writer's file.
    std::unique_ptr<CCleaningTrackTask> CreateTrackTask(IExportFilter* writer, const std::string& path,
                                                        CCleaningWizSettings* settings, const CSection& range);
    // Stages one temporary WAV file per region and runs the burner. The
    // result of the burner (IDCANCEL when nothing could be staged).
    INT_PTR BurnTracks();
    // The staging list BurnTracks hands over (exposed for tests).
    bool BuildStagingList(std::vector<CTrackEntry>& entries);

private:
    CAudioDoc* m_pAudioDoc;
};

class CFileExportPage : public CWizardPage {
public:
    static constexpr UINT IDD = 405;
    static constexpr UINT IDC_TITLE = 1168;
    static constexpr UINT IDC_FOLDER = 1129;
    static constexpr UINT IDC_BROWSE = 1130;
    static constexpr UINT IDC_TYPE = 1131;
    static constexpr UINT IDC_ALBUM = 1132;
    static constexpr UINT IDC_OPTIONS = 1133;

    CFileExportPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    ~CFileExportPage() override;
    BOOL OnInitDialog() override;
    void OnPrevious() override;
    void OnNext() override;

    void OnBrowse();
    void OnOptions();
    void OnFileTypeChanged();
    // The extension of the combo's current text (see GetExtensionOf).
    CString GetExtension() const;
    // The text after the first "*.", cut before the first ";", else before
    // the first ")"; empty without "*.".
    static CString GetExtensionOf(const CString& text);
    // Renders [start, end) into target (appended, no undo); false when the
    // render was cancelled (cancelled set) or failed, target then unchanged.
    bool RenderTrack(IAudioData* target, std::int64_t start, std::int64_t end, bool* cancelled = nullptr);
    // Saves every track; the number of files written. Stops at a cancel or
    // when the album folder cannot be made (reported once).
    int SaveTracks();

    CComPtr<IExportFilter> m_pExportFilter;
    // The paths written by the last SaveTracks, in order.
    std::vector<CString> m_written;

private:
    CAudioDoc* m_pAudioDoc;
};
