#pragma once
// Common frame of the processing tasks: COM on the worker, success kept apart
// from abort, and the wait for the worker before a result is looked at.
#include <atomic>
#include <string>

#include "appcore/BaseTask.h"
#include "com/unknown.h"
#include "engine/audio_data.h"
#include "engine/temp_storage.h"

// What a task that edits a document itself needs of the document: its audio
// and its temporary storage.
struct CTaskDocument {
    CComPtr<IAudioData> pAudio;
    CComPtr<ITempStorage> pTempStorage;
};

class CProcessingTask : public CBaseTask {
public:
    // Forgets the result of an earlier run, then starts the worker.
    bool Start() override;

    // True once a run has gone through to its end: not aborted, no stream
    // failed. Waits for a running worker first.
    bool Succeeded();

protected:
    CProcessingTask() = default;

    // The work of one run on the worker thread, COM entered. True when it
    // went through; a failed open, read or write answers false.
    virtual bool Process() = 0;

private:
    int Run() final;

    std::atomic<bool> m_bSucceeded{false};
};

// Text of a string-table entry of the tasks.
std::string TaskString(unsigned id);
