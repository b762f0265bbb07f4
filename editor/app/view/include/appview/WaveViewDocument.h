#pragma once
// What the wave view and the marker pane need of an audio document. The audio
// document answers it; tests answer it with a small document of their own.
#include <memory>
#include <string>
#include <vector>

#include "appcore/AudioTask.h"
#include "appcore/Section.h"
#include "appcore/Tempo.h"
#include "appcore/TimeString.h"
#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/ProcessingTask.h"
#include "effecttasks/ReverseTask.h"
#include "engine/audio_data.h"
#include "win32/guid.h"
#include "win32/bstr.h"
#include "win32/types.h"

class CWaveViewDocument {
public:
    virtual ~CWaveViewDocument() = default;

    // The document's engine audio object (not a new reference), or null.
    virtual IAudioData* GetViewAudio() const = 0;
    // The running task, or null when none runs.
    virtual IAudioTask* GetViewTask() const = 0;
    // Tempo in beats per minute and beats per bar, for the ruler's bar and
    // beat format.
    virtual float GetViewTempo() const = 0;
    virtual int GetViewMeterBeats() const = 0;
    virtual LONG GetViewSampleRate() const = 0;
    virtual int GetViewChannelCount() const = 0;
    // A time formatter set up for this document (mode, rate, beat length).
    virtual void InitViewTimeString(CTimeString& ts) const = 0;
    enum class TaskPoll { NoTask, Running, Completed };
    // The 100 ms poll: NoTask, Running (also while another poll is still
    // completing it), or Completed when the task had stopped and has been
    // completed just now (result, undo step, hints).
    virtual TaskPoll PollViewTask() = 0;
    // While a task runs the document's audio and markers must not change.
    virtual bool IsViewDocumentBusy() const { return GetViewTask() != nullptr; }

    // --- Editing. The defaults serve documents that run no tasks and keep
    // no history: every task is refused and undo does nothing.
    // Takes the task and starts it as the document's one task (markers
    // remembered, hint 3); false, the task destroyed unstarted, when a task
    // already runs or the document runs none.
    virtual bool StartViewTask(std::unique_ptr<IAudioTask>) { return false; }
    // The audio and temporary storage the tasks of this document work on.
    virtual CTaskDocument GetViewTaskDocument() const { return CTaskDocument{GetViewAudio(), nullptr}; }
    // Remembers the markers of `audio`, and puts them back mapped through
    // a range replaced by `newLength` frames.
    virtual void SaveViewAnchors(IUnknown*) {}
    virtual void RestoreViewAnchors(IUnknown*, const CSection&, std::int64_t) {}
    // Opens an edit step with undo named `name` (UTF-8) on `audio`, the
    // document's audio; false when its undo step could not be kept (the
    // document has told the user), and the caller then changes nothing.
    virtual bool BeginViewEdit(IAudioData* audio, const std::string& name)
    {
        CComBSTR text(name);
        return SUCCEEDED(audio->BeginEdit(1, text));
    }
    // Closes it; `changed` false drops the step again (nothing was changed).
    virtual void EndViewEdit(IAudioData* audio, bool changed) { audio->EndEdit(); }
    // steps < 0 undoes, > 0 redoes; false when refused.
    virtual bool UndoRedoView(int) { return false; }
    // Asks for a file and writes `copy` (an audio object of the caller's, not
    // the document's) to it; the document keeps its name, path and modified
    // flag. False when refused, cancelled or failed.
    virtual bool SaveViewCopy(IAudioData*) { return false; }
    // Inserts the audio of the file at `path` (UTF-8) at `position` as one undo step,
    // with the file's own markers. False when refused or failed.
    virtual bool InsertViewAudioFile(const std::string&, std::int64_t) { return false; }
    // The nearest rising zero crossing of the first channel within `reach`
    // frames (back when reach <= 0, forward otherwise); the position when none.
    virtual std::int64_t FindViewZeroCrossing(std::int64_t position, int) const { return position; }
    // --- Effects: the effect dialog over the range, then a task. The
    // defaults refuse (false).
    virtual bool ApplyViewTransform(const CLSID&, const CSection&, DWORD) { return false; }
    virtual bool ApplyViewNoiseReduction(const CSection&, DWORD) { return false; }
    virtual bool OnViewPlugInCommand(UINT, const CSection&, DWORD) { return false; }
    // --- Document commands over the selection and the channel mask. The
    // defaults: reverse and DC offset as tasks of this document, the others
    // refused (false).
    virtual bool ReverseView(const CSection& range, DWORD mask)
    {
        const CTaskDocument td = GetViewTaskDocument();
        return StartViewTask(std::make_unique<CReverseTask>(td.pAudio, td.pTempStorage.As<IAudioSink>(), range, mask));
    }
    virtual bool RemoveViewDCOffset(const CSection& range, DWORD mask)
    {
        const CTaskDocument td = GetViewTaskDocument();
        return StartViewTask(std::make_unique<CDCOffsetTask>(td.pAudio, td.pTempStorage.As<IAudioSink>(), range, mask));
    }
    // The normalize dialog, then its task.
    virtual bool NormalizeView(const CSection&, DWORD) { return false; }
    // The noise profile of the range (automatic: the noise floor, then the
    // noise reduction command).
    virtual bool AnalyzeViewNoise(const CSection&, DWORD, bool) { return false; }
    // Whether short selections can be rebuilt, and the rebuild.
    virtual bool CanInterpolateView() const { return false; }
    virtual bool InterpolateView(const CSection&, DWORD) { return false; }
    // Cross-fades the ends of the loop `range` inside the open edit step
    // (percent of the loop; type 0 constant amplitude, 1 constant power).
    virtual bool CrossfadeViewLoop(int, int, const CSection&) { return false; }
    // Step names, oldest first.
    virtual std::vector<std::string> GetViewUndoNames() const { return {}; }
    virtual std::vector<std::string> GetViewRedoNames() const { return {}; }
};
