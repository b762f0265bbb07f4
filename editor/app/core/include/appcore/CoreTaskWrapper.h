#pragma once
// Presents a background job of the engine (or of an export filter) as a task,
// so the document and the progress dialog drive it like any other.
#include <string>

#include "appcore/AudioTask.h"
#include "com/unknown.h"
#include "engine/core_task.h"

class CCoreTaskWrapper : public IAudioTask {
public:
    // Holds a reference to `job` (null makes a task that never starts).
    explicit CCoreTaskWrapper(ICoreTask* job) : m_pTask(job) {}
    CCoreTaskWrapper(const CCoreTaskWrapper&) = delete;
    CCoreTaskWrapper& operator=(const CCoreTaskWrapper&) = delete;
    // A job still running is aborted before the reference is released: an
    // owner that gives up leaves no work behind.
    ~CCoreTaskWrapper() override;

    // True only when the job's Start answered S_OK (S_FALSE is not started).
    bool Start() override;
    void Abort() override;
    // True exactly when the job answers VARIANT_TRUE.
    bool IsRunning() const override;
    // The job's fraction done; 0 when it gives none.
    float GetProgress() const override;
    // The job's description as UTF-8; the job's text is freed here.
    std::string GetDescription() const override;

    ICoreTask* GetCoreTask() const { return m_pTask; }

private:
    CComPtr<ICoreTask> m_pTask;
};
