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
