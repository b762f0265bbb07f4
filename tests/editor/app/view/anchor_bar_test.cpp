// The marker panes following the active wave view, and the marker dialogs.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

#include "appview/AnchorBar.h"
#include "appview/MarkerDialogs.h"
#include "framework/dialog_template.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

// Two panes share one recording: one lists the labels, the other the regions and loops. Markers of
// both kinds alternate in time, so a row number in a pane differs from the marker's number in the
// whole recording.
struct AnchorBarTest : ViewTest {
    CAnchorBar labels, regions;
    CWaveView* view = nullptr;
    CComPtr<IAudioData> audio;

    void SetUp() override
    {
        // The base comes first because it provides the frame and the application used below.
        ViewTest::SetUp();
        // Set before Create, so the pane is built for regions from the start. The other pane keeps
        // the default.
        regions.m_bLabels = false;
        ASSERT_TRUE(labels.Create(frame->m_hWnd, 0xE825));
        ASSERT_TRUE(regions.Create(frame->m_hWnd, 0xE824));
        // Both panes are linked before the view opens, so they are told when it becomes active.
        app->AddViewLink(&regions);
        app->AddViewLink(&labels);
        audio = MakeRecording(kRate, 2, 10 * LONGLONG(kRate));
        // Positions and lengths are in samples, so a multiple of kRate is that many whole seconds.
        AddLabel(audio, "first", 1 * kRate);
        AddRegion(audio, "chorus", 2 * kRate, kRate / 2);
        AddLabel(audio, "second", 3 * kRate);
        AddLoop(audio, 5 * kRate, kRate);
        AddLabel(audio, "third", 7 * kRate);
        view = OpenView(audio);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // The application was given the addresses of these members, so they are unlinked before
        // the base takes the rest down.
        app->RemoveViewLink(&labels);
        app->RemoveViewLink(&regions);
        ViewTest::TearDown();
    }
    // Reads the cells back from the list control, so the tests compare what a user would see and
    // not the pane's own records.
    static std::vector<std::vector<wxString>> Rows(CAnchorBar& bar)
    {
        std::vector<std::vector<wxString>> rows;
        wxListCtrl* list = bar.GetList();
        for (long r = 0; r < list->GetItemCount(); ++r) {
            std::vector<wxString> row;
            for (int c = 0; c < list->GetColumnCount(); ++c)
                row.push_back(list->GetItemText(r, c));
            rows.push_back(row);
        }
        return rows;
    }
    // Adds to the selection and does not clear rows that are already selected.
    static void SelectRows(CAnchorBar& bar, std::initializer_list<long> rows)
    {
        for (long r : rows)
            bar.GetList()->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
};

using Table = std::vector<std::vector<wxString>>;

TEST_F(AnchorBarTest, ListsFollowTheActiveViewAndItsKinds)
{
    EXPECT_EQ(labels.m_hWnd->GetId(), 0xE825);
    EXPECT_EQ(labels.GetAttachedView(), view);
    // A label has a name and a position. A region or loop also has an end and a length: chorus
    // starts at 2 s and lasts half a second, so it ends at 2.5 s.
    EXPECT_EQ(Rows(labels), (Table{{"first", "00:00:01:000"}, {"second", "00:00:03:000"}, {"third", "00:00:07:000"}}));
    EXPECT_EQ(Rows(regions), (Table{{"chorus", "00:00:02:000", "00:00:02:500", "00:00:00:500"},
                                   {"Sampler Loop", "00:00:05:000", "00:00:06:000", "00:00:01:000"}}));
    // A marker added behind the pane's back shows with the next frame update.
    AddLabel(audio, "late", 9 * kRate);
    EXPECT_EQ(labels.GetList()->GetItemCount(), 3);
    view->GetDocument()->UpdateAllViews(nullptr, 1, nullptr);
    EXPECT_EQ(labels.GetList()->GetItemCount(), 4);
    // Another window: the lists show its markers; none: the lists are empty.
    CWaveView* other = OpenView(MakeRecording(kRate, 1, kRate));
    ASSERT_NE(other, nullptr);
    // Opening a second window is enough to move the panes to it; the test makes no call to them.
    EXPECT_EQ(labels.GetAttachedView(), other);
    EXPECT_EQ(labels.GetList()->GetItemCount(), 0);
    app->CloseAllDocuments(TRUE);
    PumpEvents();
    EXPECT_EQ(labels.GetAttachedView(), nullptr);
    EXPECT_EQ(regions.GetList()->GetItemCount(), 0);
}

TEST_F(AnchorBarTest, ClickingAMarkerSelectsItInTheView)
{
    CSection sel;
    ASSERT_TRUE(labels.SelectMarker(1));
    // Row 1 is the label at 3 s. A label has no length, so the selection starts and ends at the
    // same sample.
    EXPECT_EQ(view->GetSelection(sel), CSection(3 * kRate, 3 * kRate));
    EXPECT_EQ(view->GetCursor(), 3 * kRate);
    ASSERT_TRUE(regions.SelectMarker(0));
    EXPECT_EQ(view->GetSelection(sel), CSection(2 * kRate, 2 * kRate + kRate / 2));
    EXPECT_EQ(view->GetCursor(), 2 * kRate);
    // A marker removed since the list was filled is not found.
    auto anchors = audio.As<IAnchorCollection>();
    // Removes the loop straight from the collection, using the place the pane noted when it filled
    // its list. The pane is not told, so its row 1 is now out of date.
    anchors->RemoveAt(regions.GetRows()[1].place);
    EXPECT_FALSE(regions.SelectMarker(1));
    // The failed call leaves the selection of the chorus region as it was.
    EXPECT_EQ(view->GetSelection(sel), CSection(2 * kRate, 2 * kRate + kRate / 2));
}

TEST_F(AnchorBarTest, DeletingSelectedLabelsIsOneUndoStep)
{
    // The rows are not neighbours, so two separate removals have to end up in one undo step.
    SelectRows(labels, {0, 2});
    ASSERT_TRUE(labels.DeleteSelected());
    EXPECT_EQ(DocOf(view)->UndoSteps(), (std::vector<std::string>{"Delete label"}));
    // The empty name is the sampler loop's, which the pane shows as "Sampler Loop".
    EXPECT_EQ(MarkerNames(audio), (std::vector<std::string>{"chorus", "second", ""}));
    EXPECT_EQ(Rows(labels), (Table{{"second", "00:00:03:000"}}));
    // Nothing selected: no step.
    EXPECT_FALSE(labels.DeleteSelected());
    EXPECT_EQ(DocOf(view)->UndoSteps().size(), 1u);
    // The Delete key in the list does the same.
    SelectRows(regions, {1});
    wxListEvent key(wxEVT_LIST_KEY_DOWN, CAnchorBar::kListId);
    key.m_code = WXK_DELETE;
    key.SetEventObject(regions.GetList());
    // Sent through the list's own event handler, the way a real key press would arrive.
    regions.GetList()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(DocOf(view)->UndoSteps().back(), "Delete region");
    // Row 1 was the loop, so its empty name is gone. The undo step still speaks of a region, as
    // loops share that pane.
    EXPECT_EQ(MarkerNames(audio), (std::vector<std::string>{"chorus", "second"}));
}

TEST_F(AnchorBarTest, RenamingIsOneUndoStep)
{
    ASSERT_TRUE(regions.RenameMarker(0, "verse"));
    EXPECT_EQ(DocOf(view)->UndoSteps(), (std::vector<std::string>{"Rename region"}));
    // In order of time the region is the second of the five markers, although it is row 0 in its
    // pane.
    EXPECT_EQ(MarkerNames(audio)[1], "verse");
    ASSERT_TRUE(labels.RenameMarker(2, "last"));
    EXPECT_EQ(DocOf(view)->UndoSteps().back(), "Rename label");
    EXPECT_EQ(MarkerNames(audio).back(), "last");
    // A cancelled edit in the list changes nothing and opens no step.
    wxListEvent end(wxEVT_LIST_END_LABEL_EDIT, CAnchorBar::kListId);
    end.SetEventObject(labels.GetList());
    end.m_itemIndex = 0;
    end.SetEditCanceled(true);
    labels.GetList()->GetEventHandler()->ProcessEvent(end);
    // Only the two renames above are counted.
    EXPECT_EQ(DocOf(view)->UndoSteps().size(), 2u);
    EXPECT_EQ(MarkerNames(audio)[0], "first");
}

TEST_F(AnchorBarTest, MarkersStayWhileTheDocumentIsBusy)
{
    // The running task makes the document busy. Deleting, renaming and editing in the list must
    // then be refused, and the checks below confirm that no marker or undo step changed.
    CFakeTask* task = DocOf(view)->StartFakeTask();
    SelectRows(labels, {0});
    EXPECT_FALSE(labels.CanEditMarkers());
    EXPECT_FALSE(labels.DeleteSelected());
    EXPECT_FALSE(regions.RenameMarker(0, "verse"));
    wxListEvent begin(wxEVT_LIST_BEGIN_LABEL_EDIT, CAnchorBar::kListId);
    begin.SetEventObject(labels.GetList());
    begin.m_itemIndex = 0;
    labels.GetList()->GetEventHandler()->ProcessEvent(begin);
    // The pane vetoes the edit as it begins, so the user cannot type a name that would then be
    // refused.
    EXPECT_FALSE(begin.IsAllowed());
    EXPECT_TRUE(DocOf(view)->UndoSteps().empty());
    EXPECT_EQ(MarkerNames(audio).size(), 5u);
    // Selecting a marker in the view does not change the document.
    EXPECT_TRUE(labels.SelectMarker(0));

    task->running = false;
    // Clearing the flag does not release the document at once. The view drops its task a little
    // later, so the test waits for that.
    ASSERT_TRUE(WaitFor([&] { return DocOf(view)->GetViewTask() == nullptr; }));
    SelectRows(labels, {0});
    EXPECT_TRUE(labels.DeleteSelected());
}

TEST_F(AnchorBarTest, KeysInTheListReachTheDisplay)
{
    // Moves the cursor away from 0 first, or the Home key would have no visible effect.
    view->SetCursor(5 * kRate);
    wxListEvent key(wxEVT_LIST_KEY_DOWN, CAnchorBar::kListId);
    key.m_code = WXK_HOME;
    key.SetEventObject(labels.GetList());
    labels.GetList()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(view->GetCursor(), 0);
}

TEST(MarkerDialogs, NoteNamesCoverTheMidiRange)
{
    // The octave is note / 12 - 1 and the name comes from note % 12. For 69 that is 5 - 1 = 4 and
    // remainder 9, which is A4.
    struct Case {
        int note;
        const char* name;
    } cases[] = {{0, "C-1"}, {1, "C#-1"}, {12, "C0"}, {60, "C4"}, {69, "A4"}, {127, "G9"}};
    for (const Case& c : cases)
        EXPECT_EQ(CAddLoopDlg::NoteName(c.note), c.name);
}

TEST(MarkerDialogs, NameDialogTakesTheTypedName)
{
    // Stops here if the template is not registered, before a dialog is built on it.
    ASSERT_NE(FindDialogTemplate(CAddAnchorDlg::IDD), nullptr);
    // True asks for the region form, which the caption confirms.
    CAddAnchorDlg dlg(true);
    wxString caption;
    wxTheApp->CallAfter([&] {
        caption = dlg.GetWindowText();
        dlg.SetDlgItemText(CAddAnchorDlg::IDC_NAME, "Bridge");
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(caption, "Add Region Marker");
    EXPECT_EQ(dlg.m_strName, "Bridge");
}

TEST(MarkerDialogs, LoopDialogShowsTheNoteAndEnablesByChoice)
{
    CAddLoopDlg dlg;
    wxString note;
    // Each value starts as the opposite of what is expected, so a callback that did not run cannot
    // pass.
    bool countEnabled = true, percentEnabled = true, percentAfterTick = false, countAfterChoice = false;
    wxTheApp->CallAfter([&] {
        note = dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CAddLoopDlg::IDC_NOTE))->GetStringSelection();
        countEnabled = dlg.GetDlgItem(CAddLoopDlg::IDC_LOOP_COUNT)->IsEnabled();
        percentEnabled = dlg.GetDlgItem(CAddLoopDlg::IDC_CROSSFADE_PERCENT)->IsEnabled();
        // Setting a box or radio button from code sends no command, so each change is followed by
        // the click command that makes the dialog update its fields.
        dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(CAddLoopDlg::IDC_CROSSFADE))->SetValue(true);
        dlg.OnCommand(MAKELONG(CAddLoopDlg::IDC_CROSSFADE, BN_CLICKED), 0);
        percentAfterTick = dlg.GetDlgItem(CAddLoopDlg::IDC_CROSSFADE_PERCENT)->IsEnabled();
        dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(CAddLoopDlg::IDC_COUNTED))->SetValue(true);
        dlg.OnCommand(MAKELONG(CAddLoopDlg::IDC_COUNTED, BN_CLICKED), 0);
        countAfterChoice = dlg.GetDlgItem(CAddLoopDlg::IDC_LOOP_COUNT)->IsEnabled();
        dlg.SetDlgItemText(CAddLoopDlg::IDC_LOOP_COUNT, "4");
        // The list holds the notes in order from 0, so the index is the note number and 69 comes
        // back as m_nNote.
        dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CAddLoopDlg::IDC_NOTE))->SetSelection(69);
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(note, "C4");
    EXPECT_FALSE(countEnabled);
    EXPECT_FALSE(percentEnabled);
    EXPECT_TRUE(percentAfterTick);
    EXPECT_TRUE(countAfterChoice);
    EXPECT_EQ(dlg.m_nLoopMode, 1);
    EXPECT_EQ(dlg.m_nLoopCount, 4);
    EXPECT_EQ(dlg.m_nNote, 69);
    EXPECT_TRUE(dlg.m_bCrossfade);
    // The test never touches the percentage or the type, so these two are the dialog's defaults.
    EXPECT_EQ(dlg.m_nCrossfadePercent, 10);
    EXPECT_EQ(dlg.m_nCrossfadeType, 1);
}

} // namespace
