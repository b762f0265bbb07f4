#pragma once
// What the wave view and the marker pane need of an audio document. The audio
// document answers it; tests answer it with a small document of their own.
#include "appcore/AudioTask.h"
#include "appcore/TimeString.h"
#include "engine/audio_data.h"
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
};

// Frames per beat for a rate and a tempo: rate x 60 / tempo truncated, and
// 1 when that is below 1 or the tempo is not a positive finite number.
std::int64_t SamplesPerBeat(std::int64_t rate, double tempo);
