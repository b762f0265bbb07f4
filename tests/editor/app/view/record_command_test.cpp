// The wave view's Record command: the recording dialog (a stand-in here),
// then the take at the cursor with a label per mark, as one undo step.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>

#include "appdialogs/SampleFormatDlg.h"
#include "appshell/EditorCommands.h"
#include "appview/EditPrompts.h"
#include "appview/RecordCommand.h"
#include "com/com.h"
#include "engine/anchors.h"
#include "framework/wnd.h"
#include "win32/profile.h"
#include "view_fixture.h"
#include "view_test_env.h"
#include "testsupport/audio_samples.h"

namespace {

// Frames per second. Positions and lengths are frame counts written as multiples of it, so 2 *
// kRate is 2 s and 4410 frames are 0.1 s.
constexpr LONG kRate = 44100;

// Writes a take of `frames` frames of `value` into the storage, as the
// capture thread does.
CComPtr<ITempStorage> MakeTake(LONG rate, SHORT channels, LONGLONG frames, float value)
{
    // The generator ignores both arguments, so each sample gets the same value. Zero frames give
    // an empty take, which the discard test relies on.
    return StorageWith(rate, channels, frames, [value](std::int64_t, int) { return value; });
}

struct Marker {
    std::string name;
    LONGLONG position;
};
// Walks the whole anchor collection and lists what it finds in collection order. It does not
// filter by kind, so regions or loops would be listed too.
std::vector<Marker> Labels(IAudioData* audio)
{
    std::vector<Marker> out;
    auto anchors = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    ANCHORPOS pos = 0;
    // The position stays 0 for an empty collection, so the loop is skipped and the result is
    // empty.
    anchors->GetHeadPosition(&pos);
    while (pos) {
        CComPtr<IBaseAnchor> a;
        anchors->GetAt(pos, &a);
        CComBSTR name;
        a->GetName(&name);
        LONGLONG at = 0;
        a->GetPosition(&at);
        out.push_back({name.ToUtf8(), at});
        // Advances the position in place; it becomes 0 after the last anchor, which ends the loop.
        anchors->GetNext(&pos);
    }
    return out;
}

// The tests put a take into the document's temporary storage, install a function in place of the
// recording dialog, and send Record. The function's return value says whether to keep the take,
// and the marks it fills in become labels.
class RecordCommandTest : public ViewTest {
protected:
    void TearDown() override
    {
        // The installed functions outlive the test body while many of them hold references to its
        // locals, so they are removed before anything else is torn down.
        SetRecordDialogRunner({});
        SetSampleFormatPrompt({});
        ViewTest::TearDown();
    }
};

TEST_F(RecordCommandTest, KeepInsertsTheTakeAtTheCursorWithNumberedLabelsAsOneStep)
{
    CWaveView* view = OpenStereo(10);
    CTestDoc* doc = DocOf(view);
    AddLabel(doc->m_pAudio, "Label 7", 100); // the view's own labels do not change the numbering
    doc->m_pTempStorage = MakeTake(kRate, 2, 3 * kRate, 0.25f);
    EXPECT_FALSE(Enabled(EditorCmd::Record)); // no recording dialog installed
    int runs = 0;
    SetRecordDialogRunner([&](CDocument* d, std::vector<LONGLONG>& labels) {
        ++runs;
        EXPECT_EQ(d, doc);
        // Marks count from the start of the take: 2 s and 2.1 s. With the take inserted at 10 s
        // they must land at 12 s and 12.1 s.
        labels = {2 * kRate, 2 * kRate + 4410};
        return true;
    });
    EXPECT_TRUE(Enabled(EditorCmd::Record));
    // The cursor stands at the very end of the ten-second recording, so the three-second take is
    // appended and the length becomes 13 s.
    view->SetCursor(10 * kRate);
    const size_t stepsBefore = doc->UndoSteps().size();
    Command(EditorCmd::Record);
    EXPECT_EQ(runs, 1);
    LONGLONG length = 0;
    doc->m_pAudio.As<IAudioSource>()->GetLength(&length);
    EXPECT_EQ(length, 13 * kRate);
    // The inserted audio and both labels together add a single step, so one undo takes back the
    // whole recording.
    ASSERT_EQ(doc->UndoSteps().size(), stepsBefore + 1);
    EXPECT_EQ(doc->UndoSteps().back(), "Record");
    const auto labels = Labels(doc->m_pAudio);
    // The label added at frame 100 comes first in the list, so the new ones are at indexes 1 and
    // 2.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].name, "Label 1");
    EXPECT_EQ(labels[1].position, 12 * kRate);
    EXPECT_EQ(labels[2].name, "Label 2");
    EXPECT_EQ(labels[2].position, 12 * kRate + 4410);
}

TEST_F(RecordCommandTest, DiscardOrAnEmptyTakeChangesNothing)
{
    CWaveView* view = OpenStereo(2);
    CTestDoc* doc = DocOf(view);
    doc->m_pTempStorage = MakeTake(kRate, 2, kRate, 0.5f);
    // Captured by reference, so one runner serves both cases: first a real take that is discarded,
    // then an empty take that is kept.
    bool keep = false;
    SetRecordDialogRunner([&](CDocument*, std::vector<LONGLONG>& labels) {
        // A mark is reported both times, so a label that is added without its take would show up
        // in the last check.
        labels = {10};
        return keep;
    });
    const size_t stepsBefore = doc->UndoSteps().size();
    Command(EditorCmd::Record);
    keep = true;
    doc->m_pTempStorage = MakeTake(kRate, 2, 0, 0.0f);
    Command(EditorCmd::Record);
    LONGLONG length = 0;
    doc->m_pAudio.As<IAudioSource>()->GetLength(&length);
    EXPECT_EQ(length, 2 * kRate);
    EXPECT_EQ(doc->UndoSteps().size(), stepsBefore);
    EXPECT_TRUE(Labels(doc->m_pAudio).empty());
}

TEST_F(RecordCommandTest, ADocumentWithoutChannelsAsksForAFormatFirst)
{
    CComPtr<IAudioData> empty;
    // A newly created audio object has no channels, which is what makes Record ask for a format.
    CoCreateInstance(CLSID_AudioData, empty);
    CWaveView* view = OpenView(empty);
    CTestDoc* doc = DocOf(view);
    // The take has the same rate and channel count as the prompt's answer below, as if it had been
    // recorded in that format.
    doc->m_pTempStorage = MakeTake(48000, 1, 48000, 0.5f);
    int asked = 0;
    SetSampleFormatPrompt([&](CNewFormat& f) {
        ++asked;
        f.nRate = 48000;
        f.nChannels = 1;
        f.nBits = 16;
        return true;
    });
    bool ran = false;
    SetRecordDialogRunner([&](CDocument*, std::vector<LONGLONG>&) {
        ran = true;
        return true;
    });
    Command(EditorCmd::Record);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ran);
    LONG rate = 0;
    SHORT channels = 0;
    auto source = doc->m_pAudio.As<IAudioSource>();
    source->GetFormat(&rate, &channels);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 1);
    LONGLONG length = 0;
    doc->m_pAudio.As<IAudioSource>()->GetLength(&length);
    EXPECT_EQ(length, 48000);

    // Cancelling the format ends the command before the dialog.
    CComPtr<IAudioData> empty2;
    CoCreateInstance(CLSID_AudioData, empty2);
    CWaveView* view2 = OpenView(empty2);
    // The first recording set the flag, so it must be cleared before it can show that the second
    // dialog never ran.
    ran = false;
    SetSampleFormatPrompt([](CNewFormat&) { return false; });
    DocOf(view2)->m_pTempStorage = MakeTake(48000, 1, 100, 0.5f);
    Command(EditorCmd::Record);
    EXPECT_FALSE(ran);
}

TEST_F(RecordCommandTest, TheBuiltInFormatQuestionIsTheChooseSampleFormatDialog)
{
    // The dialog takes its starting values from the profile. Pressing OK without touching anything
    // must therefore give 22050 Hz mono.
    WriteProfileInt("NewFormatDlg", "SampleRate", 22050);
    WriteProfileInt("NewFormatDlg", "Channels", 1);
    WriteProfileInt("NewFormatDlg", "Resolution", 16);
    CComPtr<IAudioData> empty;
    CoCreateInstance(CLSID_AudioData, empty);
    CWaveView* view = OpenView(empty);
    CTestDoc* doc = DocOf(view);
    doc->m_pTempStorage = MakeTake(22050, 1, 100, 0.5f);
    SetSampleFormatPrompt({});
    SetRecordDialogRunner([](CDocument*, std::vector<LONGLONG>&) { return true; });
    // OK in the dialog once it runs modally: the format it started from.
    bool pressed = false;
    // Queued before the command is sent, because Command does not return while the modal dialog is
    // open. The dialog's own event loop runs this function, which closes it; without it the test
    // would hang.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal())
                if (CWnd* wnd = CWnd::FromHandlePermanent(dlg)) {
                    // True only if the dialog has the rate control, which shows that the format
                    // dialog was opened and not some other one.
                    pressed = wnd->GetDlgItem(CSampleFormatDlg::IDC_RATE) != nullptr;
                    // The same message a click on OK sends: the control's ID in the low word and
                    // the notification in the high word. The return that follows leaves the window
                    // list alone once the dialog has been told to close.
                    wnd->OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
                    return;
                }
    });
    Command(EditorCmd::Record);
    EXPECT_TRUE(pressed);
    LONG rate = 0;
    SHORT channels = 0;
    doc->m_pAudio.As<IAudioSource>()->GetFormat(&rate, &channels);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    // A null key removes the whole section, so these values don't become the defaults of later
    // tests.
    WriteProfileString("NewFormatDlg", nullptr, nullptr);
}

} // namespace
