#pragma once
// Base of the engine's jobs: ICoreTask over one worker thread.
//
//   class CMyJob final : public CCoreTaskBase<CMyJob, IMyJob> {
//       HRESULT Run() override { ... while (!IsAborting()) { ...; SetProgress(f); } return S_OK; }
//   };
//
// Run executes once per Start on a worker thread that has entered COM (Rearm
// readies a job that has ended for another Start). Its return value
// becomes the job's result (E_ABORT is reported when the job was aborted and
// Run returned success). The worker holds a reference to the job while it
// runs, so a job released by its owner mid-run finishes first.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "com/com.h"
#include "com/out_value.h"
#include "engine/core_task.h"

template <class Derived, class... Extra>
class CCoreTaskBase : public CComObject<Derived, ICoreTask, ICoreTaskNotify, Extra...> {
public:
    HRESULT Start() override
    {
        std::lock_guard lock(threadMutex_);
        if (started_) return E_UNEXPECTED;
        started_ = true;
        aborting_ = false;
        running_ = true;
        this->AddRef(); // the worker's reference
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (...) {
            running_ = false;
            result_ = E_FAIL;
            this->Release();
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT Abort() override
    {
        aborting_ = true;
        std::lock_guard lock(threadMutex_);
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
        return S_OK;
    }

    HRESULT IsRunning(VARIANT_BOOL* running) override
    {
        return ReturnOut(running, running_ ? VARIANT_TRUE : VARIANT_FALSE);
    }

    HRESULT GetProgress(float* progress) override
    {
        return ReturnOut(progress, progress_.load());
    }

    HRESULT GetDescription(BSTR* text) override
    {
        if (!text) return E_POINTER;
        std::lock_guard lock(textMutex_);
        *text = SysAllocString(description_);
        return S_OK;
    }

    HRESULT SetEndCallback(void (*callback)(void* context), void* context) override
    {
        std::unique_lock lock(endMutex_);
        if (ended_ && callback) {
            lock.unlock();
            callback(context);
            return S_OK;
        }
        endCallback_ = callback;
        endContext_ = context;
        return S_OK;
    }

    HRESULT GetResult(HRESULT* result) override
    {
        return ReturnOut(result, running_ || !started_ ? S_FALSE : result_.load());
    }

protected:
    ~CCoreTaskBase() override
    {
        aborting_ = true;
        if (worker_.joinable()) {
            // The worker may drop the last reference itself.
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
    }

    virtual HRESULT Run() = 0;
    // Makes a job that has ended (or never started) ready to Start again,
    // for a job object that does one piece of work after another (an export
    // filter writing one file, then the next with the same settings). False,
    // changing nothing, while it runs or from its own worker.
    bool Rearm()
    {
        std::lock_guard lock(threadMutex_);
        if (running_) return false;
        if (worker_.joinable()) {
            if (worker_.get_id() == std::this_thread::get_id()) return false;
            worker_.join();
        }
        started_ = false;
        aborting_ = false;
        progress_ = 0.0f;
        result_ = S_FALSE;
        std::lock_guard endLock(endMutex_);
        ended_ = false;
        return true;
    }
    bool IsAborting() const { return aborting_.load(std::memory_order_relaxed); }
    void SetProgress(float fraction) { progress_ = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction); }
    void SetDescription(std::string text)
    {
        std::lock_guard lock(textMutex_);
        description_ = std::move(text);
    }

private:
    void Work()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HRESULT hr;
        try {
            hr = Run();
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        if (SUCCEEDED(hr) && aborting_) hr = E_ABORT;
        result_ = hr;
        CoUninitialize();
        running_ = false;
        {
            // Called under the lock, so a caller removing the callback knows
            // it is not running once SetEndCallback(nullptr) has returned.
            std::lock_guard lock(endMutex_);
            ended_ = true;
            if (endCallback_) endCallback_(endContext_);
            endCallback_ = nullptr;
        }
        this->Release();
    }

    std::mutex threadMutex_;
    std::thread worker_;
    bool started_ = false;
    std::atomic<bool> aborting_{false};
    std::atomic<bool> running_{false};
    std::atomic<float> progress_{0.0f};
    std::atomic<HRESULT> result_{S_FALSE};
    std::mutex textMutex_;
    std::string description_;
    std::mutex endMutex_;
    bool ended_ = false;
    void (*endCallback_)(void*) = nullptr;
    void* endContext_ = nullptr;
};
