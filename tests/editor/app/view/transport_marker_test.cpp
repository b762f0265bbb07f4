// Transport and marker commands of the wave view: winding against its
// bounds, play and stop on the null device, the default marker numbers, the
// titled commands, sampler-loop tuning and undo of a marker.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "appdoc/AudioDoc.h"
#include "appview/MarkerPrompts.h"
#include "appview/ViewCommands.h"
#include "com/com.h"
#include "enginedevices/engine_devices.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

using namespace ViewCmd;

// Opens a ten-second stereo view on the null output device, so playback runs without sound
// hardware. Commands go through the same route as in the application, while Tick() calls the
// winding timer's handler directly, which makes winding independent of real time. The marker
// prompts are answered with Cancel until a test installs its own, and TearDown stops playback
// before the base fixture closes down.
struct TransportTest : ViewTest {
    CWaveView* view = nullptr;
    void SetUp() override
    {
        ViewTest::SetUp();
        // The device is in place before the view is opened, so anything the view plays goes to it.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, app->m_pPlaybackDevice));
        view = OpenStereo(10);
        ASSERT_NE(view, nullptr);
        // Both defaults cancel, so a command that asks for a name or a loop cannot open a dialog
        // and block the test.
        SetMarkerNamePrompt([](bool, CString&) { return false; });
        SetSamplerLoopPrompt([](CSamplerLoopChoice&) { return false; });
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp failed, so the view may still be null here.
        if (view)
            Command(Stop);
        SetMarkerNamePrompt({});
        SetSamplerLoopPrompt({});
        ViewTest::TearDown();
        // The device goes after the views that played through it.
    }
    // One tick of the winding timer, as the timer would run it.
    void Tick() { view->OnTimer(CWaveView::kWindTimer); }
    std::vector<std::string> Markers() { return MarkerNames(DocOf(view)->m_pAudio); }
};

TEST_F(TransportTest, WindingStopsAtTheEndsAndMovesFiveTimesRealTime)
{
    const LONGLONG length = view->GetLength();
    // One second before the end. A tick moves the cursor by 0.1 s, so ten ticks reach the end, and
    // the 21 ticks below show that the cursor is held there.
    view->SetCursor(length - kRate);
    ASSERT_TRUE(Enabled(FastForward));
    Command(FastForward);
    // m_nWinding is 2 while winding forward, 1 while rewinding and 0 when idle.
    EXPECT_EQ(view->m_nWinding, 2);
    EXPECT_TRUE(view->IsTimerRunning(CWaveView::kWindTimer));
    EXPECT_TRUE(Update(FastForward).m_nCheck == 1);
    EXPECT_FALSE(Enabled(Rewind));
    Tick();
    EXPECT_EQ(view->GetCursor(), length - kRate + kRate / 10);
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(view->GetCursor(), length);

    Command(Stop);
    EXPECT_EQ(view->m_nWinding, 0);
    EXPECT_FALSE(view->IsTimerRunning(CWaveView::kWindTimer));
    // From 0.25 s the ticks lead to 0.15 s and 0.05 s. The third would go below zero and is held
    // at 0.
    view->SetCursor(kRate / 4);
    Command(Rewind);
    Tick();
    EXPECT_EQ(view->GetCursor(), kRate / 4 - kRate / 10);
    Tick();
    Tick();
    EXPECT_EQ(view->GetCursor(), 0);
    // Pause ends winding just as Stop does, and is disabled once nothing is moving.
    Command(Pause);
    EXPECT_EQ(view->m_nWinding, 0);
    EXPECT_FALSE(Enabled(Pause));
}

TEST_F(TransportTest, PlayEndsWindingAndSpaceTogglesPlayAndStop)
{
    view->SetCursor(3 * kRate);
    Command(Rewind);
    ASSERT_EQ(view->m_nWinding, 1);
    ASSERT_TRUE(Enabled(PlayFromCursor));
    // The frame's keys as the menus show them.
    frame->SetAccelerators(MenuBarAccelerators(static_cast<wxFrame*>(frame->m_hWnd)->GetMenuBar()));
    // Space stands for both Play from Cursor and Stop: the enabled one runs.
    EXPECT_EQ(frame->CommandOfKey(wxACCEL_NORMAL, WXK_SPACE), PlayFromCursor);
    // Sent while the view is still rewinding: starting playback must clear the winding state and
    // stop its timer, or both would move the cursor.
    Command(frame->CommandOfKey(wxACCEL_NORMAL, WXK_SPACE));
    EXPECT_EQ(view->m_nWinding, 0);
    EXPECT_FALSE(view->IsTimerRunning(CWaveView::kWindTimer));
    ASSERT_TRUE(view->IsPlaying());
    EXPECT_FALSE(Enabled(PlayAll));
    EXPECT_TRUE(Enabled(Stop));
    // Without sound hardware the status bar says why nothing is heard.
    if (!EngineDevicesHaveSoundHardware()) {
        // Checked only on machines without sound hardware, since the message doesn't apply
        // elsewhere.
        EXPECT_EQ(frame->GetPaneText(0), "No sound hardware was found: playback runs, but no sound can be heard.");
    }
    EXPECT_EQ(frame->CommandOfKey(wxACCEL_NORMAL, WXK_SPACE), Stop);
    Command(frame->CommandOfKey(wxACCEL_NORMAL, WXK_SPACE));
    // Playback ends some time after the command, so both the state and the enabled command are
    // polled rather than read once.
    EXPECT_TRUE(WaitFor([&] { return !view->IsPlaying(); }));
    EXPECT_TRUE(WaitFor([&] { return Enabled(PlayAll); }));
    // Looped play needs a selection.
    EXPECT_FALSE(Enabled(PlayLooped));
    view->SetSelection(CSection(kRate, 2 * kRate));
    EXPECT_TRUE(Enabled(PlayLooped));
}

TEST_F(TransportTest, DefaultNamesCountPerViewAndTitledRegionsTakeANumber)
{
    for (LONGLONG at : {kRate, 2 * kRate, 3 * kRate}) {
        view->SetCursor(at);
        Command(AddLabelMarker);
    }
    EXPECT_EQ(Markers(), (std::vector<std::string>{"Label 1", "Label 2", "Label 3"}));
    // Each label is an undo step of its own.
    EXPECT_EQ(DocOf(view)->UndoSteps(), (std::vector<std::string>{"Add Label", "Add Label", "Add Label"}));

    EXPECT_FALSE(Enabled(AddRegionMarker)); // no selection
    view->SetSelection(CSection(4 * kRate, 5 * kRate));
    ASSERT_TRUE(Enabled(AddRegionMarker));
    Command(AddRegionMarker);
    // The flag tells the prompt whether it names a region or a label.
    SetMarkerNamePrompt([](bool region, CString& name) {
        EXPECT_TRUE(region);
        name = "Bridge";
        return true;
    });
    view->SetSelection(CSection(6 * kRate, 7 * kRate));
    Command(AddRegionMarkerTitled);
    view->SetSelection(CSection(8 * kRate, 9 * kRate));
    Command(AddRegionMarker);
    // The titled region uses up number 2 although it is called "Bridge", so the next default name
    // is "Region 3".
    EXPECT_EQ(Markers(),
              (std::vector<std::string>{"Label 1", "Label 2", "Label 3", "Region 1", "Bridge", "Region 3"}));

    // A cancelled name adds nothing and uses no number.
    SetMarkerNamePrompt([](bool, CString&) { return false; });
    Command(AddLabelMarkerTitled);
    EXPECT_EQ(Markers().size(), 6u);
    // At the end of the recording the new label comes last in the list, where back() finds it. Its
    // number 4 shows that the cancelled label took none.
    view->SetCursor(view->GetLength());
    Command(AddLabelMarker);
    EXPECT_EQ(Markers().back(), "Label 4");
}

TEST_F(TransportTest, MarkerCommandsWaitForTheDocumentsTask)
{
    // The task stands for background work on the document. While it runs, commands that add
    // markers are disabled.
    CFakeTask* task = DocOf(view)->StartFakeTask();
    view->SetSelection(CSection(kRate, 2 * kRate));
    for (UINT id : {AddLabelMarker, AddLabelMarkerTitled, AddRegionMarker, AddRegionMarkerTitled, AddSamplerLoop})
        EXPECT_FALSE(Enabled(id)) << id;
    // Sent anyway, they refuse.
    Command(AddLabelMarker);
    // The commands are sent without regard to their enabled state, so the handlers must check for
    // the task themselves.
    Command(AddRegionMarker);
    EXPECT_TRUE(Markers().empty());
    task->running = false;
    // The document lets go of a finished task only while events are handled, so the test waits for
    // that before it expects the commands back.
    ASSERT_TRUE(WaitFor([&] { return DocOf(view)->GetViewTask() == nullptr; }));
    EXPECT_TRUE(Enabled(AddLabelMarker));
}

TEST(SamplerTuning, CentsAndPitchFraction)
{
    struct Case {
        // Part of a semitone as a 32-bit fraction, where the full range stands for 100 cents. The
        // result is rounded to the nearest cent: 21474836 is just under half a cent and gives 0,
        // while 21474837 is just over and gives 1.
        DWORD fraction;
        int cents;
    } cases[] = {{0, 0}, {2147483648u, 50}, {42949673u, 1}, {4294967295u, 100}, {21474836u, 0}, {21474837u, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CentsFromPitchFraction(c.fraction), c.cents) << c.fraction;
    // The way back scales by 4294967295 and rounds down: 50 cents would be 2147483647.5 and become
    // 2147483647.
    EXPECT_EQ(PitchFractionFromCents(50), 2147483647u);
    EXPECT_EQ(PitchFractionFromCents(0), 0u);
    EXPECT_EQ(PitchFractionFromCents(99), 4252017622u);
    // Rounding down one way and to the nearest the other way brings each whole cent from 0 to 99
    // back unchanged.
    for (int cents = 0; cents < 100; ++cents)
        EXPECT_EQ(CentsFromPitchFraction(PitchFractionFromCents(cents)), cents);
}

TEST_F(TransportTest, SamplerLoopStoresTuningAndAnEndlessLoopAsCountZero)
{
    IAudioData* audio = DocOf(view)->m_pAudio;
    auto sampler = CComPtr<IAudioData>(audio).As<ISamplerInfo>();
    ASSERT_TRUE(sampler);
    // Note 69 and half a semitone are known starting values, which the prompt must receive as note
    // 69 and 50 cents.
    sampler->SetSamplerInfo(69, 2147483648u);
    CSamplerLoopChoice seen;
    SetSamplerLoopPrompt([&](CSamplerLoopChoice& choice) {
        // Copied before the choice is changed, so it keeps what the command offered.
        seen = choice;
        choice.nNote = 48;
        choice.nFineTune = 25;
        choice.bInfinite = true;
        choice.bCrossfade = true; // no cross-fade installed: the loop comes without one
        return true;
    });
    view->SetSelection(CSection(2 * kRate, 3 * kRate));
    Command(AddSamplerLoop);
    EXPECT_EQ(seen.nNote, 69);
    EXPECT_EQ(seen.nFineTune, 50);
    LONG note = 0;
    DWORD fraction = 0;
    sampler->GetSamplerInfo(&note, &fraction);
    EXPECT_EQ(note, 48);
    EXPECT_EQ(fraction, PitchFractionFromCents(25));
    auto anchors = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    ANCHORPOS pos = 0;
    anchors->GetHeadPosition(&pos);
    CComPtr<IBaseAnchor> anchor;
    // This loop is the only marker so far, so the head of the collection is the one just added.
    ASSERT_EQ(S_OK, anchors->GetAt(pos, &anchor));
    auto loop = anchor.As<ILoopAnchor>();
    ASSERT_TRUE(loop);
    LONGLONG start = 0, length = 0;
    // Starts at -1, so that the 0 stored for an endless loop can be told from a value that was
    // never written.
    LONG count = -1;
    loop->GetPosition(&start);
    loop->GetLength(&length);
    loop->GetLoopCount(&count);
    EXPECT_EQ(start, 2 * kRate);
    EXPECT_EQ(length, kRate);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DocOf(view)->UndoSteps().back(), "Add MIDI Sampler Loop");

    // A counted loop keeps its count; the cross-fade, once installed, runs
    // inside the same step over the selection.
    CSection faded;
    SetLoopCrossfade([&](CWaveViewDocument&, int percent, int type, const CSection& range) {
        faded = range;
        // The prompt installed below sets neither the length nor the type of the cross-fade, so 10
        // and 1 come from the command's side.
        EXPECT_EQ(percent, 10);
        EXPECT_EQ(type, 1);
        return true;
    });
    SetSamplerLoopPrompt([](CSamplerLoopChoice& choice) {
        choice.bInfinite = false;
        choice.nLoopCount = 7;
        choice.bCrossfade = true;
        return true;
    });
    view->SetSelection(CSection(5 * kRate, 6 * kRate));
    Command(AddSamplerLoop);
    // Removed right here because the function refers to `faded`, a local, and TearDown does not
    // reset this hook.
    SetLoopCrossfade({});
    EXPECT_EQ(faded, CSection(5 * kRate, 6 * kRate));
    // The variable is reused: it now receives the number of loops in the collection, the endless
    // one and the counted one.
    EXPECT_EQ(anchors->GetCount(CLSID_LoopAnchor, &count), S_OK);
    EXPECT_EQ(count, 2);
}

// Adds nothing to the transport fixture, so its own view stays open beside the document that the
// test creates.
struct MarkerUndoTest : TransportTest {};

TEST_F(MarkerUndoTest, UndoAfterAddLabelRemovesIt)
{
    // Registers a template that builds a real CAudioDoc, so undo and redo work on the document's
    // own data and not on the test document's list of step names.
    auto* audioTemplate = new CDocTemplate(
        130, [] { return CAudioDoc::CreateOrNull(); }, [] { return new CChildFrame; }, [] { return new CWaveView; });
    app->AddDocTemplate(audioTemplate);
    auto* doc = dynamic_cast<CAudioDoc*>(audioTemplate->OpenDocumentFile(wxString()));
    ASSERT_NE(doc, nullptr);
    auto source = MakeRecording(kRate, 1, 3 * LONGLONG(kRate));
    ASSERT_TRUE(doc->LoadFromSource(CComPtr<IAudioData>(source).As<IAudioSource>()));
    PumpEvents();
    auto* docView = dynamic_cast<CWaveView*>(doc->GetViews().front());
    ASSERT_NE(docView, nullptr);
    docView->SetCursor(kRate);
    // Sent straight to this document's view, because the fixture's view is open as well and must
    // not receive it.
    docView->OnCmdMsg(AddLabelMarker, nullptr);
    ASSERT_EQ(MarkerNames(doc->m_pAudio), std::vector<std::string>{"Label 1"});
    EXPECT_TRUE(doc->IsModified());
    // A negative argument undoes and a positive one redoes.
    ASSERT_TRUE(doc->UndoRedo(-1));
    EXPECT_TRUE(MarkerNames(doc->m_pAudio).empty());
    ASSERT_TRUE(doc->UndoRedo(1));
    EXPECT_EQ(MarkerNames(doc->m_pAudio), std::vector<std::string>{"Label 1"});

    // A second label; the drop-down lists both steps, newest first, and a
    // click on the older undoes both at once. The next plain Undo is one step.
    docView->SetCursor(2 * kRate);
    docView->OnCmdMsg(AddLabelMarker, nullptr);
    // The toolbar belongs to the main frame, so this view and its child window are made active
    // before the Undo list is opened.
    docView->GetParentFrame()->SetActiveView(docView);
    dynamic_cast<CMDIChildWnd*>(docView->GetParentFrame())->MDIActivate();
    PumpEvents();
    CUndoMenu* popup = frame->GetUndoButton(false).OpenPopup(frame->m_hWnd, wxPoint(50, 50));
    ASSERT_NE(popup, nullptr);
    CUndoListBox* list = popup->GetMenuBar()->GetList();
    ASSERT_EQ(list->GetNames(), (std::vector<wxString>{"Add Label", "Add Label"}));
    // Index 1 is the older of the two steps. Pointing at it takes in the newer one above it, so
    // the click undoes both and no label is left.
    list->PointAt(1);
    list->ClickAt(1);
    PumpEvents();
    EXPECT_TRUE(MarkerNames(doc->m_pAudio).empty());
    // The count is static, so it is shared by all views. It must be back at 1 after the click, or
    // the next plain Undo would take back two steps.
    EXPECT_EQ(CWaveView::GetUndoStepCount(), 1);
    // Redo goes one step forward and restores the first label only, although both were undone with
    // one click.
    ASSERT_TRUE(doc->UndoRedo(1));
    EXPECT_EQ(MarkerNames(doc->m_pAudio), std::vector<std::string>{"Label 1"});
}

} // namespace
