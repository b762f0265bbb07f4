// The wave view over the editor's audio document: attaching its audio, the
// task poll that completes its task, and its busy rule in the marker pane.
#include <gtest/gtest.h>

#include "appdoc/AudioDoc.h"
#include "appview/AnchorBar.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

struct AudioDocViewTest : ViewTest {
    CDocTemplate* audioTemplate = nullptr;
    void SetUp() override
    {
        ViewTest::SetUp();
        audioTemplate = AddAudioDocTemplate();
    }
};

TEST_F(AudioDocViewTest, ViewShowsTheDocumentAndPollsItsTask)
{
    auto* doc = dynamic_cast<CAudioDoc*>(audioTemplate->OpenDocumentFile(wxString()));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CWaveView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetViewDocument(), nullptr);
    auto source = MakeRecording(kRate, 2, 3 * LONGLONG(kRate));
    AddLabel(source, "cue", kRate);
    ASSERT_TRUE(doc->LoadFromSource(CComPtr<IAudioData>(source).As<IAudioSource>()));
    PumpEvents();
    EXPECT_EQ(view->GetLength(), 3 * LONGLONG(kRate));
    EXPECT_EQ(view->GetFormatText().Left(9), "44100 Hz,");

    auto* task = new CFakeTask;
    ASSERT_TRUE(doc->StartTask(task));
    EXPECT_TRUE(view->IsTimerRunning(CWaveView::kTaskTimer));
    EXPECT_TRUE(doc->IsBusy());
    task->running = false;
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    EXPECT_FALSE(view->IsTimerRunning(CWaveView::kTaskTimer));
    EXPECT_FALSE(dynamic_cast<CChildFrame*>(view->GetParentFrame())->IsShowingTask());
}

TEST_F(AudioDocViewTest, MarkerPaneRefusesWhileTheDocumentRunsATask)
{
    CAnchorBar labels;
    ASSERT_TRUE(labels.Create(frame->m_hWnd, 0xE825));
    app->AddViewLink(&labels);
    auto* doc = dynamic_cast<CAudioDoc*>(audioTemplate->OpenDocumentFile(wxString()));
    ASSERT_NE(doc, nullptr);
    auto source = MakeRecording(kRate, 1, LONGLONG(kRate));
    AddLabel(source, "cue", kRate / 2);
    doc->LoadFromSource(CComPtr<IAudioData>(source).As<IAudioSource>());
    // Markers come with the audio when the document takes them over.
    AddLabel(doc->m_pAudio, "cue", kRate / 2);
    labels.FillList();
    ASSERT_EQ(labels.GetList()->GetItemCount(), 1);
    labels.GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    auto* task = new CFakeTask;
    ASSERT_TRUE(doc->StartTask(task));
    EXPECT_FALSE(labels.DeleteSelected());
    EXPECT_FALSE(labels.RenameMarker(0, "other"));
    EXPECT_EQ(doc->GetUndoCount(), 0u);
    task->running = false;
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    // The completed task put copies of the markers back; the list follows.
    ASSERT_EQ(labels.GetList()->GetItemCount(), 1);
    labels.GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(labels.DeleteSelected());
    EXPECT_EQ(doc->GetUndoCount(), 1u);
    EXPECT_EQ(labels.GetList()->GetItemCount(), 0);
    // Undo brings the marker back, and the list shows it without waiting
    // for a frame update; its row works.
    ASSERT_TRUE(doc->UndoRedo(-1));
    ASSERT_EQ(labels.GetList()->GetItemCount(), 1);
    EXPECT_TRUE(labels.SelectMarker(0));
    app->RemoveViewLink(&labels);
}

} // namespace
