#pragma once
// The interface of every long operation of the editor: opening and saving,
// effects, analyses, conversions. An owner starts a task once, polls it from
// the user-interface thread until IsRunning answers false, then calls
// OnFinished, then GetResultRange, and deletes it.
#include <functional>
#include <string>

#include "appcore/Section.h"

class IAudioTask {
public:
    virtual ~IAudioTask() = default;

    // Begins the work; true when it was started. A task that did not start
    // answers IsRunning with false, so a poller ends at its first poll.
    virtual bool Start() = 0;
    // Asks the work to stop and returns at once; the work stops at its next
    // check, so IsRunning may answer true for a while longer.
    virtual void Abort() = 0;
    // False before Start and once the work has ended.
    virtual bool IsRunning() const = 0;
    // Fraction done, 0 to 1. May be read while the work runs.
    virtual float GetProgress() const = 0;
    // UTF-8 text for progress displays; also the name of the undo step the
    // result becomes.
    virtual std::string GetDescription() const = 0;
    // True when the task left replacement audio for `range` in the
    // document's temporary storage. By default there is none and `range` is
    // left alone.
    virtual bool GetResultRange(CSection& range)
    {
        static_cast<void>(range);
        return false;
    }
    // Called once on the user-interface thread after IsRunning answered
    // false and before GetResultRange. Does nothing by default.
    virtual void OnFinished() {}
    // Asks for `notice` to be called once when the work has ended (IsRunning
    // answers false by then): on the worker thread, or at once on the
    // caller's when the work has already ended. For an owner that would
    // rather not wait for its next poll; `notice` only posts to the
    // user-interface thread. Another call replaces the notice, an empty one
    // withdraws it: once that call has returned the old notice is not called
    // (nor running). A task that cannot tell ignores the call, and its owner
    // finds the end by polling.
    virtual void SetEndNotice(std::function<void()> notice) { static_cast<void>(notice); }
};
