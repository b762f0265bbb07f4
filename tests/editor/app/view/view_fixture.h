#pragma once
// A wave view in a main frame over a generated recording, with a small
// document that answers what the view asks and records what it is told.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appshell/ChildFrame.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/WaveView.h"
#include "engine/audio_data.h"
#include "engine/temp_storage.h"

// Sine tones, a different one in each channel.
CComPtr<IAudioData> MakeRecording(LONG rate, SHORT channels, LONGLONG frames);
void AddLabel(IAudioData* audio, const char* name, LONGLONG position);
void AddRegion(IAudioData* audio, const char* name, LONGLONG position, LONGLONG length);
void AddLoop(IAudioData* audio, LONGLONG position, LONGLONG length);
// Names of all markers of the audio in collection order.
std::vector<std::string> MarkerNames(IAudioData* audio);

// A task the test finishes by hand.
class CFakeTask final : public IAudioTask {
public:
    bool Start() override { running = true; return true; }
    void Abort() override { aborted = true; }
    bool IsRunning() const override { return running; }
    float GetProgress() const override { return 0.25f; }
    std::string GetDescription() const override { return "Reverse"; }
    std::atomic<bool> running{false};
    std::atomic<bool> aborted{false};
};

// Names of the undo steps an audio object opens.
class CUndoRecorder;

class CTestDoc : public CDocument, public CWaveViewDocument {
public:
    explicit CTestDoc(CComPtr<IAudioData> audio);
    ~CTestDoc() override;

    BOOL OnNewDocument() override;

    IAudioData* GetViewAudio() const override { return m_pAudio; }
    IAudioTask* GetViewTask() const override { return m_pTask.get(); }
    float GetViewTempo() const override { return m_fTempo; }
    int GetViewMeterBeats() const override { return 4; }
    LONG GetViewSampleRate() const override;
    int GetViewChannelCount() const override;
    void InitViewTimeString(CTimeString& ts) const override;
    TaskPoll PollViewTask() override;
    CTaskDocument GetViewTaskDocument() const override { return CTaskDocument{m_pAudio, m_pTempStorage}; }

    // Starts a task the way the audio document does (hint 3).
    CFakeTask* StartFakeTask();
    const std::vector<std::string>& UndoSteps() const;

    CComPtr<IAudioData> m_pAudio;
    // Null unless a test gives the document one (the Record command reads it).
    CComPtr<ITempStorage> m_pTempStorage;
    std::unique_ptr<CFakeTask> m_pTask;
    float m_fTempo = 120.0f;
    int m_nCompletions = 0;

private:
    CComPtr<CUndoRecorder> m_pUndo;
    DWORD m_dwCookie = 0;
};

struct ViewTest : ::testing::Test {
    static constexpr LONG kRate = 44100;

    std::unique_ptr<CSonavelleApp> app;
    CMainFrame* frame = nullptr;
    CDocTemplate* tmpl = nullptr;
    // What the next opened document holds.
    std::function<CComPtr<IAudioData>()> makeAudio;

    void SetUp() override;
    void TearDown() override;

    // The program's audio document kind (a wave view in a child frame),
    // added to the application; its template.
    CDocTemplate* AddAudioDocTemplate();
    // Opens a document over `audio` in a new window; its view.
    CWaveView* OpenView(CComPtr<IAudioData> audio);
    // A stereo recording of `seconds` at 44.1 kHz.
    CWaveView* OpenStereo(int seconds = 10);
    static CTestDoc* DocOf(CWaveView* view) { return dynamic_cast<CTestDoc*>(view->GetDocument()); }

    // Runs a command through the main frame's routing.
    void Command(UINT id) { frame->SendCommand(id); }
    CCmdUI Update(UINT id)
    {
        CCmdUI ui(id);
        frame->UpdateCommandUI(ui);
        return ui;
    }
    bool Enabled(UINT id) { return Update(id).m_bEnabled; }

    // A left-button drag across the wave display from x0 to x1 (client x of
    // the display), in the middle of its height.
    void DragOnDisplay(CWaveView* view, int x0, int x1);
};
