#pragma once
// CAudioDoc: the document of every audio window. It owns the engine audio
// object with the samples, format and markers (m_pAudio), a temporary
// storage that receives decoded files and task results (m_pTempStorage),
// the undo and redo history, the one running task with the markers
// remembered at its start, the tag texts, tempo, meter and key, and the
// noise profile.
//
// One rule guards the audio while a task runs (IsBusy): the task reads the
// audio and writes into the temporary storage on its own thread, so every
// operation of the document that changes audio, markers or the storage
// (insert, fill, undo, redo, another task) refuses, and views disable their
// editing commands. Esc (command 32812) asks the task to abort.
//
// All members run on the user-interface thread.
#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "appcore/AudioTask.h"
#include "appcore/Section.h"
#include "appcore/TimeString.h"
#include "appdoc/DocHints.h"
#include "appdoc/EditingState.h"
#include "appui/wizard.h"
#include "common/ExportFilter.h"
#include "com/unknown.h"
#include "common/SafeArrayBuffer.h"
#include "effecttasks/NoiseAnalysisTask.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/anchors.h"
#include "engine/audio_data.h"
#include "engine/temp_storage.h"

class CCleaningWizSettings;
class wxMenu;
class CAudioDocEventSink;

// Thrown by the constructor when an engine object the document cannot live
// without could not be made; the user has been told why.
class CAudioDocCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CAudioDoc : public CWizardDoc, public CNoiseProfileOwner {
public:
    // The cancel command (Esc) that asks the running task to abort.
    static constexpr UINT ID_CANCEL_TASK = 32812;

    // Creates the audio object (message 353 and CAudioDocCreateError when it
    // cannot be made), hands it the playback device, connects the undo
    // sink, and creates the temporary storage: when that fails, message 141,
    // the system's temporary folder becomes "Directories"/"Temporary" and a
    // second attempt is made; when that fails too, a message and
    // CAudioDocCreateError: a document never lives without its storage.
    CAudioDoc();
    // A running task is aborted and waited for before anything it uses goes.
    ~CAudioDoc() override;
    // A new document, or null when the constructor failed (already reported).
    static CAudioDoc* CreateOrNull();

    // --- Creation, open and insert ---------------------------------------
    // A wizard document keeps string 226 whatever it is given.
    void SetTitle(const wxString& title) override;
    // Hint 2, then the framework's new-document step.
    BOOL OnNewDocument() override;
    // Decodes the file through its import filter under the progress dialog.
    // Unsupported, unreadable, more than two channels: message 501, FALSE.
    // A failed decoding shows the job's reason and FALSE; a cancelled one
    // answers FALSE without a message. In each case the document holds
    // nothing of the file. The undo list stays empty.
    BOOL OnOpenDocument(const wxString& path) override;
    // While a task runs the frame stays open (the task uses the document).
    // A modified document that came from a multitrack clip asks whether the
    // clip takes the new audio (message 580: Yes writes back and closes, No
    // closes without further question, Cancel keeps the frame); any other
    // goes on with the framework's closing, which asks SaveModified.
    BOOL CanCloseFrame(CFrameWnd* pFrame) override;

    // --- Saving and closing ------------------------------------------------
    // Writes the document (no audio object: the document takes the path as
    // its own once the file is complete) or only `pAudio` (with the
    // document's tags and tempo; name, path and modified flag untouched)
    // through `pFilter`, or the filter the extension chooses. The export job
    // runs under the progress dialog; only a job that finished with success
    // counts: a failed one reports message 242, a cancelled one nothing, and
    // both leave the document (and, the filter writing atomically, any old
    // file) as it was. Shows the lossy and labels warnings unless switched
    // off. FALSE on every failure.
    virtual BOOL SaveToFile(const wxString& path, IExportFilter* pFilter, IAudioData* pAudio);
    // The save dialog (proposing the path or title without its extension,
    // in "General"/"LastAudioDir" with entry "General"/"LastSaveFilter"),
    // then SaveToFile. Both profile values are written after OK whatever
    // the save's outcome. FALSE when cancelled or failed.
    BOOL DoSaveAs(IAudioData* pAudio);
    // Save: the path when there is one, else DoSaveAs.
    BOOL DoFileSave() override;
    // A wizard always asks message 289 (Yes closes, No keeps); a modified
    // document asks "Save changes to %1?": Yes saves and keeps the document
    // when that fails, No drops the changes, Cancel keeps it.
    BOOL SaveModified() override;
    // Puts the audio into the multitrack clip the document came from and
    // stretches the clip's range in the track by the change in length, as
    // one step of the session's history. FALSE without a usable link.
    BOOL WriteBackToSession();
    // Decodes the file and inserts it at `position` as one undo step named
    // "Insert Audio File". Audio of another rate or channel count is
    // converted to the document's format first (an empty document takes the
    // file's format instead); the file's markers (or,
    // with bMarkInserted, one region over the inserted audio named after the
    // file) are placed relative to the insertion point. FALSE while busy,
    // and on the same failures as opening, the document unchanged.
    BOOL InsertAudioFile(const wxString& path, std::int64_t position, BOOL bMarkInserted);
    // Fills the document from a source without an undo step; FALSE only
    // while busy.
    BOOL LoadFromSource(IAudioSource* pSource);

    // Format and length of the audio, asked of the engine at every call.
    int GetSampleRate() const;
    short GetChannelCount() const;
    std::int64_t GetLength() const;
    // Mode from the profile, the document's rate (1 when not positive), its
    // meter, and rate x 60 / tempo samples per beat (1 when that is not
    // positive or the tempo is not).
    void InitTimeString(CTimeString& ts) const;
    // What the processing tasks need of the document.
    CTaskDocument GetTaskDocument() const;
    IAudioData* GetAudioData() const { return m_pAudio; }

    // --- Undo and redo -----------------------------------------------------
    // The engine's FireStoreUndo: marks the document modified, stores a
    // snapshot of `data` under `name` as the newest undo step and empties
    // the redo list. When no snapshot can be made (the temporary storage is
    // full) nothing changes and the step is marked as failed for
    // BeginUndoableEdit.
    void OnStoreUndo(BSTR name, IUnknown* data);
    // Opens an edit step with undo on the document's audio. When its undo
    // snapshot cannot be made the step is closed again, the user is told
    // (string 48101) and the answer is false: the caller makes no change,
    // since an edit without its undo step could not be taken back.
    bool BeginUndoableEdit(const std::string& name);
    // Closes the step BeginUndoableEdit opened. With `changed` false (the
    // edit failed or changed nothing) its undo step goes away and the
    // modified flag and the redo list are as they were before it.
    void EndUndoableEdit(bool changed);
    // steps < 0 undoes -steps steps, steps > 0 redoes; a count beyond the
    // list is cut to its size. Hint 0 afterwards; the modified flag stays.
    // FALSE while busy.
    BOOL UndoRedo(int steps);

    // The nearest rising zero crossing of the first channel (a sample below
    // 0 followed by one at or above 0; the frame of the latter): reach <= 0
    // looks back up to -reach frames from the position, at or before it;
    // reach > 0 looks forward up to reach frames, at or after it. The
    // position itself when there is none.
    std::int64_t FindZeroCrossing(std::int64_t position, int reach);
    // Step names, oldest first, appended to `names`.
    void GetUndoNames(CStringList& names) const;
    void GetRedoNames(CStringList& names) const;
    size_t GetUndoCount() const { return m_undoList.size(); }
    size_t GetRedoCount() const { return m_redoList.size(); }

    // --- The document's task ----------------------------------------------
    // Takes ownership of the task in every case. Refused (FALSE, the task
    // deleted unstarted) while another task is set. Otherwise the markers
    // are remembered, the stale content of the storage dropped, the task
    // started and hint 3 sent; answers the task's Start.
    BOOL StartTask(IAudioTask* pTask);
    // Completes a stopped task: its post-step, then (when it gives a result
    // range and did not fail) the range is replaced by the storage's
    // content in one undo step named after the task with the markers
    // remapped (hint 5 with the new range); the task is deleted; hint 0.
    void OnTaskFinished();
    enum class TaskPoll { NoTask, Running, Completed };
    // What a view's 100 ms timer calls: NoTask (stop polling), Running (also
    // while a completion is under way), or Completed when the task had
    // stopped and was completed just now. With several views the first
    // poll completes the task and the others then find none.
    TaskPoll PollTask();
    // Asks a running task to abort (command 32812); nothing without one.
    void CancelTask();
    bool IsBusy() const { return m_pTask != nullptr; }
    IAudioTask* GetTask() const { return m_pTask.get(); }

    // Appends copies of all markers of `audio` to the remembered markers.
    void SaveAnchors(IUnknown* audio);
    // Replaces the markers of `audio` by the remembered copies (which are
    // used up), mapped through the replaced range and its new length.
    void RestoreAnchors(IUnknown* audio, const CSection& changed, std::int64_t newLength);
    size_t GetSavedAnchorCount() const { return m_savedAnchors.size(); }

    // --- Effects ---------------------------------------------------------------
    // Each creates the effect, shows the effect dialog over the range and, on
    // OK, starts the task that processes the range (one undo step named
    // after the effect). Built-in effects by class id (message 353 when the
    // class cannot be made); noise reduction with the document's noise
    // profile, which is handed over and destroyed once the task has started;
    // graph-filter plug-ins by class id text through the filter task; VST
    // plug-ins by path. TRUE when the command was carried out or refused
    // after a message, FALSE when a plug-in could not be made or loaded.
    BOOL ApplyTransform(const CLSID& clsid, const CSection& range, DWORD channelMask);
    BOOL ApplyNoiseReduction(const CSection& range, DWORD channelMask);
    BOOL ApplyDirectXPlugIn(const std::string& clsidText, const CSection& range, DWORD channelMask);
    BOOL ApplyVSTPlugIn(const std::string& path, const CSection& range, DWORD channelMask);
    // Rebuilds the plug-in entries (commands 5000 + n) from the user's
    // "Plug Ins" tree into `menu`, a separator first when there are any.
    void RebuildPlugInMenu(wxMenu* menu);
    // Command 5000 + n: the entry n of the last rebuild; ids past the entries
    // do nothing (FALSE).
    BOOL OnPlugInCommand(UINT nID, const CSection& range, DWORD channelMask);
    // Data of the plug-in entries, in command order.
    std::vector<std::string> m_plugInCommands;
    int m_nPlugInCount = 0;

    // --- Document commands ------------------------------------------------
    // While a task runs every one of them refuses (FALSE or false) and
    // changes nothing. Task commands start their task over the range and
    // the channel mask; its result replaces the range as one undo step.
    BOOL Reverse(const CSection& range, DWORD channelMask);
    BOOL RemoveDCOffset(const CSection& range, DWORD channelMask);
    // The normalize dialog, then the task; FALSE when cancelled.
    BOOL Normalize(DWORD channelMask, const CSection& range);
    // The task alone, to a linear target level.
    BOOL StartNormalize(DWORD channelMask, const CSection& range, float targetLevel, bool rms);
    // Measures the noise profile of the range into m_noiseProfile: the
    // average spectrum of the selected channels (command 1602), or the
    // noise floor of the whole section (automatic, command 32868), after
    // which the noise reduction command (1604) follows.
    BOOL AnalyzeNoise(const CSection& range, DWORD channelMask, bool automatic);
    // The finished analysis' profile replaces the document's; an automatic
    // analysis posts 1604 to the main window, a manual one shows the
    // "Noise Analysis Completed" notice unless switched off.
    void TakeNoiseProfile(const std::vector<float>& profile, bool automatic) override;
    // Whether the click filter that rebuilds short gaps is installed.
    static bool CanInterpolate();
    // Rebuilds the selected frames of the masked channels from the audio
    // around them (a window ten times the selection, cut to the document)
    // as one undo step "Interpolate"; the length and the markers stay.
    // False, the document unchanged, without the click filter's
    // interpolator, for a selection that is empty or leaves the audio, and
    // when reading or storing fails.
    bool Interpolate(const CSection& selection, DWORD channelMask);
    // Cross-fades the ends of the loop [s, e) over percent % of its length
    // (at most the audio before s and after e): the audio before e fades
    // into what precedes s, the audio after e in from what follows s;
    // equal power fades with square roots. Opens no edit step of its own:
    // the caller's step holds it. False when nothing was faded.
    bool CrossfadeLoop(int percent, bool equalPower, const CSection& loop);
    // The property sheet of tags, tempo, meter, key and sampler data
    // (command 32860); OK stores them, marks the document modified and
    // sends hint 1. No undo step.
    void OnProperties();
    // The conversion dialog, then the task (command 1407).
    void OnConvertFormat();
    BOOL StartConvertFormat(long rate, short channels, short bits, long ditherMode);

    // --- Tracks and regions -------------------------------------------------
    // Appends the tracks of the audio ([first frame, end frame)) judged in
    // blocks of rate / 100 frames against `threshold` (linear), under the
    // progress dialog; cancelling finds none.
    void DetectTracks(std::list<CSection>& tracks, float minPauseSeconds, float minTrackSeconds, float threshold);
    // One undo step "Automatic Track Splitting": all markers replaced by a
    // region "Track<n>" per track. Empties the list.
    void SetTrackRegions(std::list<CSection>& tracks);
    // The track splitting dialog, then regions or a new window per track
    // (command 32862 with FALSE).
    void SplitTracks(BOOL bMarkersOnly);
    // Whether the audio holds a region marker (command 32904's rule).
    bool HasRegions() const;
    // The save regions dialog, then SaveRegions (command 32904).
    void OnSaveRegions();
    // Writes each region to folder/prefix + name.extension (names made safe,
    // "_2", "_3"... when the file exists) with the filter, one file after the
    // other so its settings hold for all, or, without one, the filter the
    // extension chooses; stops at the first failure. The number of files
    // written.
    int SaveRegions(const wxString& folder, const wxString& prefix, const wxString& extension, IExportFilter* filter);

    // --- Data ----------------------------------------------------------------
    bool m_bWizard = false;
    CComPtr<IUnknown> m_pSessionLink;
    CString m_strSaveFilter;
    CString m_strTagTitle, m_strTagArtist, m_strTagAlbum, m_strTagGenre, m_strTagYear;
    CComPtr<IAudioData> m_pAudio;
    CComPtr<ITempStorage> m_pTempStorage;
    CSafeArrayBuffer m_noiseProfile;
    short m_nMeterBeats = 4;
    short m_nMeterUnit = 4;
    std::int32_t m_nBeats = 0;
    float m_fTempo = 120.0f;
    short m_nKey = 0;
    // The cleaning wizard's settings; null in every other document.
    CCleaningWizSettings* m_pWizardSettings = nullptr;

private:
    struct Decoded;
    // Steps 2 to 5 of opening: filter, format checks, decoding. FALSE after
    // a message, or silently when cancelled.
    BOOL DecodeFile(const wxString& path, Decoded& out);
    void CopyFileMarkers(IUnknown* filter, std::int64_t offset, double scale);
    void ReadFileProperties(IUnknown* filter);
    // Shows what the import filter has to tell about the file it read (IImportNotice).
    void ShowImportNotice(IUnknown* filter);
    void ConnectUndoSink();
    void AddSaveCommands();
    void AddDocumentCommands();
    bool ApplyProperties(class CMetaTagPage& tags, class CTempoKeyPage& tempo);
    // Puts the remembered markers back with positions and lengths scaled
    // from one sample rate to another (after a format conversion).
    void RescaleAnchors(int rateBefore, int rateAfter);
    void DisconnectUndoSink();
    void DropStorageContent();
    // Sets the temporary storage to the audio's bits per sample, no dither
    // (32 when the audio tells none); OnTaskFinished sets 32 again.
    void KeepStorageAtDocumentBits();
    bool TaskFailed(IAudioTask* task) const;
    void Notify(LPARAM hint, CObject* object = nullptr) { UpdateAllViews(nullptr, hint, object); }

    std::list<std::unique_ptr<CEditingState>> m_undoList;
    std::list<std::unique_ptr<CEditingState>> m_redoList;
    // What the newest stored step replaced, until its edit is known to have
    // changed something: the redo list and the modified flag before it.
    std::list<std::unique_ptr<CEditingState>> m_redoBeforeStep;
    bool m_bModifiedBeforeStep = false;
    bool m_bStepStored = false;
    bool m_bStepFailed = false;
    std::list<CComPtr<IBaseAnchor>> m_savedAnchors;
    CComPtr<CAudioDocEventSink> m_pEventSink;
    DWORD m_dwEventCookie = 0;
    std::unique_ptr<IAudioTask> m_pTask;
    bool m_bCompleting = false;
};
