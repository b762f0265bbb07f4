// Tasks whose streams fail, or that are aborted in the middle, give no
// result and leave the document as it was.
#include <functional>
#include <memory>

#include "effecttasks/ConvertFormatTask.h"
#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/MergeTask.h"
#include "effecttasks/MuteTask.h"
#include "effecttasks/ReverseTask.h"
#include "effecttasks/TransformTask.h"
#include "task_fixture.h"
#include "testsupport/transform_stub.h"

using namespace taskstest;

namespace {

// Crosses six kinds of task with six faults and expects the same outcome from each pair: no
// success, no result range, no undo step, and an unchanged document. The table of factories builds
// a task from a common set of streams, in which either a source or the storage can be told to
// fail. For each pair the streams are made afresh, the fault is armed, and only then is the task
// built and run. Pairs whose fault the task could not meet are skipped.
class TaskFailures : public TaskTest {};

// An effect that passes everything on unchanged.
class CPassEffect final : public CComObject<CPassEffect, CAudioTransformStub> {
public:
    // Success with a null output array, for each block; the input is not touched.
    HRESULT Process(SAFEARRAY*, SAFEARRAY** output) override
    {
        *output = nullptr;
        return S_OK;
    }
    // Nothing is held back between blocks, so there is no remainder to hand out.
    HRESULT Flush(SAFEARRAY** remainder) override
    {
        *remainder = nullptr;
        return S_OK;
    }
    HRESULT Reset() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString("Pass");
        return S_OK;
    }
    HRESULT SetSection(LONGLONG, LONGLONG) override { return S_OK; }
};

// The trace prints these as numbers, from 0 for SinkBegin to 5 for Abort.
enum class Fault { SinkBegin, OpenReader, Read, ReadNothing, SinkWrite, Abort };

// The streams a task is made over: the document's audio (or a faulty view
// of it for the tasks that take a source), the clipboard, the storage.
struct Streams {
    // Stays the plain document even when source is a faulty view of it, so the final comparison
    // reads it without the fault.
    CComPtr<IAudioData> audio;
    CComPtr<IUnknown> source; // what source-taking tasks read
    CComPtr<IUnknown> clipboard;
    // Kept as the concrete type, because the test sets its failure flags and reads its write
    // count.
    CComPtr<CFaultyStorage> storage;
};

using Factory = std::function<std::unique_ptr<CProcessingTask>(const Streams&)>;

struct Kind {
    const char* name;
    // Called after the fault is armed, so a failure while a task is being built would count as
    // well.
    Factory make;
    bool readsThroughSource; // read faults can be injected
};

TEST_F(TaskFailures, AFailedStreamOrAnAbortLeavesNoResultAndTheDocumentUnchanged)
{
    // Lies inside the 60000 frames. The factories capture it by reference, so it must outlive
    // them.
    const CSection section(100, 50000);
    const Kind kinds[] = {
        {"reverse",
         [&](const Streams& s) {
             return std::make_unique<CReverseTask>(s.source, s.storage.As<IAudioSink>(), section, 3);
         },
         true},
        {"dc offset",
         [&](const Streams& s) {
             return std::make_unique<CDCOffsetTask>(s.source, s.storage.As<IAudioSink>(), section, 1);
         },
         true},
        {"transform",
         [&](const Streams& s) {
             auto effect = CPassEffect::Create();
             return std::make_unique<CTransformTask>(s.source, s.storage.As<IAudioSink>(), effect, section, 1);
         },
         true},
        {"mix paste",
         [&](const Streams& s) {
             // Takes the document and its storage directly and never looks at source; its faults
             // come in through the clipboard.
             return std::make_unique<CMergeTask>(CTaskDocument{s.audio, s.storage.As<ITempStorage>()}, s.clipboard, 3,
                                                 section, 3, CMergeTask::ModeMix, false, 0.5f, 0.5f);
         },
         true},
        {"mute",
         [&](const Streams& s) {
             return std::make_unique<CMuteTask>(section, CTaskDocument{s.audio, s.storage.As<ITempStorage>()}, 3);
         },
         false},
        {"convert",
         [&](const Streams& s) {
             return std::make_unique<CConvertFormatTask>(s.audio, s.storage.As<ITempStorage>(), 48000, 2, 32, 0);
         },
         false},
    };
    const Fault faults[] = {Fault::SinkBegin, Fault::OpenReader, Fault::Read,
                            Fault::ReadNothing, Fault::SinkWrite, Fault::Abort};
    const Samples original = Noise(60000, 2, 51);
    for (const auto& kind : kinds) {
        for (Fault fault : faults) {
            // Mute and convert are built from audio, not source, so a read fault would never reach
            // them and they would simply succeed. That leaves 4 x 6 + 2 x 3 = 30 pairs.
            if (!kind.readsThroughSource && (fault == Fault::OpenReader || fault == Fault::Read || fault == Fault::ReadNothing))
                continue;
            SCOPED_TRACE(testing::Message() << kind.name << ", fault " << static_cast<int>(fault));
            Streams s;
            // New for each pair, so damage done by one cannot show up in the next.
            s.audio = MakeAudio(original, 2);
            auto faulty = CFaultySource::Create(s.audio.As<IAudioSource>());
            auto clipboardAudio = MakeAudio(Noise(60000, 2, 52), 2);
            auto faultyClipboard = CFaultySource::Create(clipboardAudio.As<IAudioSource>());
            // The merge reads its clipboard through the faulty source, the others the document.
            const bool merge = std::string(kind.name) == "mix paste";
            // The cast picks the interface the IUnknown pointer is taken from. For the merge this
            // member is filled but not used.
            s.source = merge ? CComPtr<IUnknown>(s.audio) : CComPtr<IUnknown>(static_cast<IAudioSource*>(faulty.Get()));
            s.clipboard = merge ? CComPtr<IUnknown>(static_cast<IAudioSource*>(faultyClipboard.Get()))
                                : CComPtr<IUnknown>(clipboardAudio);
            s.storage = CFaultyStorage::Create(MakeStorage());
            // Refers to the wrapper the task will read through; arming the other one would have no
            // effect on the task.
            CFaultySource& target = merge ? *faultyClipboard : *faulty;
            switch (fault) {
            case Fault::SinkBegin: s.storage->failBegin = true; break;
            case Fault::OpenReader: target.failOpen = true; break;
            case Fault::Read: target.failReadAt = 1; break;
            case Fault::ReadNothing: target.readNothing = true; break;
            case Fault::SinkWrite: s.storage->failWrite = true; break;
            case Fault::Abort: break;
            }
            // Watching starts before the task exists, so a step recorded at any later point is
            // seen.
            auto undo = WatchUndo(s.audio);
            auto task = kind.make(s);
            if (fault == Fault::Abort) {
                // A plain pointer, as the hook cannot own the task. It must not fire once the task
                // is gone; here writes come only while the task runs.
                CProcessingTask* running = task.get();
                // Aborts from inside the first write, which places the abort in the middle of the
                // run without needing a second thread.
                s.storage->onWrite = [running] { running->Abort(); };
            }
            RunToEnd(*task);
            EXPECT_FALSE(task->Succeeded());
            // A value no task would produce, so a range written in spite of the failure is
            // noticed.
            CSection range(-1, -1);
            EXPECT_FALSE(task->GetResultRange(range));
            EXPECT_EQ(CSection(-1, -1), range) << "the range is left alone";
            // Finishing a failed task must be harmless, since this is the step after which a
            // successful one has its undo entry.
            task->OnFinished();
            EXPECT_TRUE(undo->names.empty()) << "no undo step";
            EXPECT_EQ(original, ReadAll(s.audio));
            if (fault == Fault::Abort) {
                // The abort comes during write 1, so a second write would mean the task went on
                // regardless.
                EXPECT_EQ(1, s.storage->writes) << "the block under way is the last";
            }
        }
    }
}

} // namespace
