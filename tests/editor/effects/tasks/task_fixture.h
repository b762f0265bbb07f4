#pragma once
// Shared set-up of the task tests: engine objects with small blocks in a
// private temporary folder, plain-vector models of their samples, stand-in
// streams that fail or abort on demand, and the document's side of a task
// (completion and undo).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcore/AudioTask.h"
#include "appcore/BaseTask.h"
#include "com/com.h"
#include "com/connection_point.h"
#include "engine/engine.h"

namespace taskstest {

using Samples = std::vector<float>;

class TaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

// 32-bit float audio holding `samples` (interleaved).
CComPtr<IAudioData> MakeAudio(const Samples& samples, SHORT channels, LONG rate = 44100);
CComPtr<ITempStorage> MakeStorage();
Samples ReadAll(IUnknown* source);
LONGLONG LengthOf(IUnknown* source);
// Deterministic noise in -0.9 .. 0.9.
Samples Noise(std::size_t frames, int channels, unsigned seed);

// Runs a task to its end (waiting for the worker).
void RunToEnd(CBaseTask& task);

// What the document does when a task has stopped: the task's post-step,
// then, when it gives a range, that range replaced by the storage's content
// as one undo step. True when the audio was changed.
bool CompleteTask(IAudioTask& task, IAudioData* audio, ITempStorage* storage);

// Keeps the undo snapshots of a document, as its undo list does.
class CUndoList final : public CComObject<CUndoList, IAudioDataEvents> {
public:
    HRESULT FireStoreUndo(BSTR name, IUnknown* data) override;
    // Puts the latest snapshot back (one undo step); false when there is none.
    bool Undo(IAudioData* audio);
    std::vector<std::string> names;
    std::vector<CComPtr<IAudioData>> snapshots;
};
CComPtr<CUndoList> WatchUndo(IAudioData* audio);

// A source that hands on to a real one and fails on demand.
class CFaultySource final : public CComObject<CFaultySource, IAudioSource> {
public:
    explicit CFaultySource(IAudioSource* inner) : m_inner(inner) {}
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override;
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return m_inner->Seek(reader, frame); }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override { return m_inner->GetFormat(rate, channels); }
    HRESULT GetLength(LONGLONG* frames) override { return m_inner->GetLength(frames); }
    HRESULT OpenReader(AUDIOREADER* reader) override;
    HRESULT CloseReader(AUDIOREADER reader) override { return m_inner->CloseReader(reader); }

    bool failOpen = false;
    int failReadAt = -1; // the read (counting from 0) that fails
    bool readNothing = false;
    int reads = 0;

private:
    CComPtr<IAudioSource> m_inner;
};

// A temporary storage that hands on to a real one, fails on demand and can
// run a callback on each write (to abort a task in the middle).
class CFaultyStorage final : public CComObject<CFaultyStorage, ITempStorage, IAudioSink> {
public:
    explicit CFaultyStorage(ITempStorage* inner);
    HRESULT GetSource(IAudioSource** source) override { return m_inner->GetSource(source); }
    HRESULT SetSampleFormat(SHORT bits, LONG dither) override { return m_inner->SetSampleFormat(bits, dither); }
    HRESULT SetFormat(LONG rate, SHORT channels) override { return m_inner->SetFormat(rate, channels); }
    HRESULT AddTransform(IUnknown* transform) override { return m_inner->AddTransform(transform); }
    HRESULT Write(SAFEARRAY* block) override;
    HRESULT Begin() override { return failBegin ? E_FAIL : m_sink->Begin(); }
    HRESULT End() override { return m_sink->End(); }

    bool failBegin = false;
    bool failWrite = false;
    int writes = 0;
    std::function<void()> onWrite;

private:
    CComPtr<ITempStorage> m_inner;
    CComPtr<IAudioSink> m_sink;
};

} // namespace taskstest
