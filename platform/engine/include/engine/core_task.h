#pragma once
// A background job of the engine or of a filter.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct ICoreTask : IUnknown {
    static constexpr IID iid = IID_ICoreTask;

    // Starts the job on a thread of its own. S_OK only when it was started;
    // a job runs once, a second Start answers E_UNEXPECTED.
    virtual HRESULT Start() = 0;
    // Asks the job to stop and waits until its thread has ended, so the job's
    // inputs and outputs may be released right after. Harmless when the job
    // never ran or has ended. S_OK.
    virtual HRESULT Abort() = 0;
    // VARIANT_TRUE from a successful Start until the job's work has returned.
    virtual HRESULT IsRunning(VARIANT_BOOL* running) = 0;
    // Fraction done, 0 to 1.
    virtual HRESULT GetProgress(float* progress) = 0;
    // A text allocated for the caller, who frees it with SysFreeString.
    virtual HRESULT GetDescription(BSTR* text) = 0;
    // The outcome, so that a failed job is visible: S_FALSE in *result while
    // the job has not run to its end; afterwards S_OK when it completed,
    // E_ABORT when it was aborted, or the error that stopped it.
    virtual HRESULT GetResult(HRESULT* result) = 0;
};

// Tells a caller the moment a job has ended, so that the next job can start
// at once instead of at its next poll. The engine's own jobs answer it.
inline constexpr IID IID_ICoreTaskNotify = MakeGuid("{6C1F3D2E-8A47-4B9C-9E35-71D0A4C2B8F6}");
struct ICoreTaskNotify : IUnknown {
    static constexpr IID iid = IID_ICoreTaskNotify;
    // Called once, on the job's thread, after IsRunning has turned false and
    // the result is set; when the job has already ended, it is called at
    // once on the caller's thread. Null removes a callback that has not run.
    // The context must stay valid until the callback ran or was removed.
    virtual HRESULT SetEndCallback(void (*callback)(void* context), void* context) = 0;
};
