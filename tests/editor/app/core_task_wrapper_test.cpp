/*
 * Drives CCoreTaskWrapper against a fake COM job whose answers come from a JobState that the test
 * owns. Calls go through the wrapper to CFakeJob, which counts starts and aborts in that state or
 * copies its answer out of it, so a test sets the state before a call and reads the counters
 * after. The state lives outside the job so that it can still be read once the last reference is
 * gone and the job is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "appcore/CoreTaskWrapper.h"
#include "com/unknown.h"
#include "engine/core_task.h"
#include "win32/bstr.h"

namespace {

struct JobState {
    HRESULT startResult = S_OK;
    VARIANT_BOOL running = VARIANT_FALSE;
    float progress = 0.0f;
    const char16_t* description = u"";
    int starts = 0;
    int aborts = 0;
    bool destroyed = false;
};

// An engine job whose answers the test sets.
class CFakeJob final : public CComObject<CFakeJob, ICoreTask> {
public:
    explicit CFakeJob(JobState& state) : m_state(state) {}
    ~CFakeJob() override { m_state.destroyed = true; }

    HRESULT Start() override
    {
        ++m_state.starts;
        return m_state.startResult;
    }
    HRESULT Abort() override
    {
        ++m_state.aborts;
        // The abort takes effect at once: a later IsRunning answers VARIANT_FALSE.
        m_state.running = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsRunning(VARIANT_BOOL* running) override
    {
        *running = m_state.running;
        return S_OK;
    }
    HRESULT GetProgress(float* progress) override
    {
        *progress = m_state.progress;
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override
    {
        *text = SysAllocString(m_state.description);
        return S_OK;
    }
    HRESULT GetResult(HRESULT* result) override
    {
        *result = S_OK;
        return S_OK;
    }

private:
    // The job's destructor still writes through this reference, so the state must outlive the
    // wrapper that holds the job.
    JobState& m_state;
};

} // namespace

TEST(CoreTaskWrapper, StartCountsOnlyOk)
{
    struct Case {
        HRESULT result;
        bool started;
    };
    // S_FALSE is a success code in COM, so a wrapper that tested with SUCCEEDED would fail this
    // row.
    for (const Case& c : {Case{S_OK, true}, Case{S_FALSE, false}, Case{E_FAIL, false}, Case{E_UNEXPECTED, false}}) {
        JobState state;
        state.startResult = c.result;
        CCoreTaskWrapper wrapper(CFakeJob::Create(state));
        EXPECT_EQ(wrapper.Start(), c.started) << std::hex << c.result;
        EXPECT_EQ(state.starts, 1);
    }
}

TEST(CoreTaskWrapper, RelaysRunningProgressAndDescription)
{
    JobState state;
    CCoreTaskWrapper wrapper(CFakeJob::Create(state));
    struct Case {
        VARIANT_BOOL value;
        bool running;
    };
    // VARIANT_TRUE is -1, so a plain 1 is neither of the two defined values and counts as not
    // running.
    for (const Case& c : {Case{VARIANT_TRUE, true}, Case{VARIANT_FALSE, false}, Case{1, false}}) {
        state.running = c.value;
        EXPECT_EQ(wrapper.IsRunning(), c.running) << c.value;
    }
    state.progress = 0.375f;
    EXPECT_EQ(wrapper.GetProgress(), 0.375f);
    // The quotation marks lie outside ASCII, so the UTF-16 text has to be converted, not just
    // narrowed.
    state.description = u"Saving \u00ABTake 1\u00BB";
    EXPECT_EQ(wrapper.GetDescription(), "Saving \u00ABTake 1\u00BB"); // and the job's text freed (LeakSanitizer)
    wrapper.Abort();
    EXPECT_EQ(state.aborts, 1);
    CSection range(1, 2);
    EXPECT_FALSE(wrapper.GetResultRange(range));
}

TEST(CoreTaskWrapper, HoldsOneReferenceAndAbortsARunningJobWhenDropped)
{
    JobState state;
    {
        CComPtr<CFakeJob> job = CFakeJob::Create(state);
        auto wrapper = std::make_unique<CCoreTaskWrapper>(job);
        // Drops the test's own reference, which leaves the wrapper's as the only one.
        job = nullptr;
        EXPECT_FALSE(state.destroyed) << "the wrapper keeps the job alive";
        ASSERT_TRUE(wrapper->Start());
        // Set by hand because the fake's Start does not touch it; the wrapper must find a running
        // job when it is destroyed.
        state.running = VARIANT_TRUE;
        wrapper.reset();
        EXPECT_EQ(state.aborts, 1);
        EXPECT_TRUE(state.destroyed);
    }
    JobState finished;
    {
        CCoreTaskWrapper wrapper(CFakeJob::Create(finished));
    }
    EXPECT_EQ(finished.aborts, 0) << "a job that is not running is left alone";
    EXPECT_TRUE(finished.destroyed);

    // Without a job the wrapper still answers: not started, not running, no text.
    CCoreTaskWrapper none(nullptr);
    EXPECT_FALSE(none.Start());
    EXPECT_FALSE(none.IsRunning());
    EXPECT_EQ(none.GetDescription(), "");
}
