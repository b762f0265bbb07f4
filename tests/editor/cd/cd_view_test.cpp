// The CD project window under a display: importing, audio handed over from
// an editing window, drag reordering, the track and disc dialogs, the status
// texts, playing on the null device, saving, the question on close,
// reopening, and the hand-over to the cover designer.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "appdoc/DocumentServices.h"
#include "appdoc/SaveServices.h"
#include "appshell/ChildFrame.h"
#include "appshell/EditorParts.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appui/window_control.h"
#include "cd_prompts_fixture.h"
#include "cd_test_env.h"
#include "cdproject/CDProjectView.h"
#include "cdproject/CDProjectFile.h"
#include "cdproject/CDPropertiesDlg.h"
#include "cdproject/CoverDesignerLauncher.h"
#include "cdproject/DiscInfoFile.h"
#include "com/com.h"
#include "controls/wave_display.h"
#include "engine/anchors.h"
#include "enginedevices/device_guids.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

class CDViewTest : public CDTestBase {
protected:
    void SetUp() override
    {
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        StartPrompts("view");
        app = std::make_unique<CSonavelleApp>();
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create("Sonavelle", wxSize(1000, 700)));
        app->m_pMainWnd = frame;
        frame->ShowWindow(true);
        // Playing goes to the null driver, so the tests need no sound card.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, app->m_pPlaybackDevice));
        // The CD project kind as the program registers it.
        EditorDocKindParts cdProject;
        cdProject.makeTemplate = [] { return CreateCDProjectTemplate(); };
        cdProject.newFromRegions = [](CDocTemplate* t, IUnknown* audio) { return NewCDProjectFromRegions(t, audio); };
        RegisterDocKind(EditorDocKind::CDProject, std::move(cdProject));
        // The fixture keeps this template to open projects and count them. The application gets
        // the same pointer, so a project it makes from regions shows up in the documents of tmpl.
        tmpl = CreateCDProjectTemplate();
        app->AddDocTemplate(tmpl);
        app->m_pCDProjectTemplate = tmpl;
        PumpEvents();
    }
    void TearDown() override
    {
        // Tests leave modified projects behind. Answering No to the save question closes them
        // without writing anything.
        boxAnswer = IDNO;
        app->CloseAllDocuments(TRUE);
        // TearDown also runs after a failed ASSERT in SetUp, when the frame may exist without a
        // window.
        if (frame && frame->m_hWnd)
            frame->OnCloseMainFrame();
        PumpEvents();
        delete frame;
        frame = nullptr;
        // The device is stopped and let go while the application object still exists, since the
        // pointer is a member of it.
        if (app->m_pPlaybackDevice)
            app->m_pPlaybackDevice->Stop();
        app->m_pPlaybackDevice = nullptr;
        app.reset();
        PumpEvents();
        // These hooks outlive a test, and several of the installed callbacks capture its locals by
        // reference. Left in place, they would be called in a later test with references to
        // variables that are gone.
        SetImportFilesPrompt({});
        SetTrackDialogRunner({});
        SetCoverDesignerLauncher({});
        SetSaveDialogRunner({});
        EndPrompts();
    }

    CCDProjectView* ViewOf(CDocument* doc)
    {
        // A null document, one without views and a first view of another class all give null, so
        // callers need just one check.
        return doc && !doc->GetViews().empty() ? dynamic_cast<CCDProjectView*>(doc->GetViews()[0]) : nullptr;
    }
    CCDProjectView* NewProject()
    {
        CCDProjectView* view = ViewOf(tmpl->OpenDocumentFile(wxString()));
        PumpEvents();
        return view;
    }
    std::string Wav(const std::string& name, long frames, int rate = 44100)
    {
        // ASSERT macros need a function that returns void. A failed write is therefore only
        // recorded here, and the path is returned all the same.
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(WriteWav(path, rate, 2, frames));
        return path;
    }
    void Import(CCDProjectView* view, std::vector<std::string> paths)
    {
        // Takes the place of the file dialog. The paths are captured by value because the prompt
        // stays installed after Import returns.
        SetImportFilesPrompt([paths](std::vector<std::string>& out) {
            out = paths;
            return true;
        });
        view->OnImport();
        PumpEvents();
    }
    static wxListCtrl* List(CCDProjectView* view) { return view->m_list.GetList(); }
    // A point 20 pixels into the row and halfway down it, in screen coordinates, which is what
    // both the audio drop and the list's own drag expect.
    static wxPoint RowPoint(CCDProjectView* view, int row)
    {
        wxRect r;
        List(view)->GetItemRect(row, r);
        return List(view)->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
    }
    static void Select(CCDProjectView* view, std::vector<int> rows)
    {
        wxListCtrl* list = List(view);
        // Every row is cleared first, otherwise rows selected by an earlier step would be edited,
        // deleted or played along with the given ones.
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        for (int r : rows)
            list->SetItemState(r, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    static std::vector<std::string> Titles(CCDProjectView* view)
    {
        std::vector<std::string> out;
        for (long i = 0; i < List(view)->GetItemCount(); ++i)
            out.push_back(List(view)->GetItemText(i).utf8_string());
        return out;
    }
    bool Enabled(UINT id)
    {
        // The question goes through the main frame instead of straight to the view, so the routing
        // of commands to the active project is tested too.
        CCmdUI ui(id);
        frame->UpdateCommandUI(ui);
        return ui.m_bEnabled;
    }
    // Audio handed over from a window inside a frame captioned `caption`,
    // released at `screen`.
    bool HandOver(wxPoint screen, const wxString& caption, LONGLONG frames, wxWindow* target)
    {
        // The panel that acts as the source has no text of its own, so the track title has to come
        // from the caption of the frame around it.
        auto* source = new wxFrame(nullptr, wxID_ANY, caption);
        auto* inner = new wxPanel(source);
        AudioHandOver h;
        h.audio = MakeAudio(44100, 2, frames);
        h.screenPoint = screen;
        h.source = inner;
        const bool taken = DeliverAudioDrop(target, h);
        source->Destroy();
        return taken;
    }

    std::unique_ptr<CSonavelleApp> app;
    // Deleted by hand in TearDown, ahead of app. The fixture never deletes tmpl, which it has
    // handed to the application with AddDocTemplate.
    CMainFrame* frame = nullptr;
    CDocTemplate* tmpl = nullptr;
};

} // namespace

// One long run in which each stage needs the result of the one before. The tracks have 44100,
// 22050 and 11025 frames, different lengths that still tell them apart after the reordering and
// the reopening.
TEST_F(CDViewTest, AProjectIsMadeSavedClosedWithTheQuestionAndReopenedTheSame)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    CCDProjectDoc* doc = view->GetDocument();
    Import(view, {Wav("first.wav", 44100), Wav("second.wav", 22050)});
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(boxes.empty());

    // A selection dragged out of an editing window, released over row 1.
    ASSERT_TRUE(HandOver(RowPoint(view, 1), "song.wav", 11025, List(view)));
    // A drop goes in ahead of the row under the pointer: released over row 1, the new track
    // becomes row 1 and "second" moves down to row 2.
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"first", "song", "second"}));
    // Dragged within the list from row 1 to the last row.
    view->m_list.BeginDrag(1);
    view->m_list.DragOver(RowPoint(view, 2));
    view->m_list.EndDrag();
    // The dragged track takes the place of the row it was released over, and "second" moves up
    // from row 2 to row 1.
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"first", "second", "song"}));

    // The track dialog on the moved track: a pause of 1.5 s and a title.
    SetTrackDialogRunner([](CCDTrack& track, bool first) {
        EXPECT_FALSE(first);
        CCDTrackDlg dlg(track, first);
        // DoModal does not return until the dialog closes, so the checks and the input are queued
        // before it and run inside its event loop. Capturing dlg by reference works because the
        // dialog outlives that loop.
        wxTheApp->CallAfter([&dlg] {
            EXPECT_EQ(dlg.GetDlgItemText(CCDTrackDlg::IDC_PAUSE), "0.00");
            EXPECT_EQ(dlg.GetDlgItemText(CCDTrackDlg::IDC_TITLE), "song");
            dlg.SetDlgItemText(CCDTrackDlg::IDC_PAUSE, "1.5");
            dlg.SetDlgItemText(CCDTrackDlg::IDC_TITLE, "Dropped Song");
            dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        });
        return dlg.DoModal() == IDOK;
    });
    Select(view, {2});
    view->OnEditTrack();
    // The dialog takes seconds and the track keeps frames: 1.5 * 44100 = 66150.
    EXPECT_EQ(doc->m_tracks[2].m_nPause, 66150);
    EXPECT_EQ(List(view)->GetItemText(2, 1), "00:00:03:000") << "begin: 1 s + 0.5 s + the 1.5 s pause";
    // This column lies one track length after the begin: 11025 / 44100 = 0.25 s, added to 3.000.
    EXPECT_EQ(List(view)->GetItemText(2, 2), "00:00:03:250");

    // The disc's title in the disc dialog.
    wxTheApp->CallAfter([] {
        // The command handler creates this dialog itself, so the queued call has no object to
        // capture and finds it by its caption.
        CDialog* dlg = ShownDialog("CD Properties");
        ASSERT_NE(dlg, nullptr);
        dlg->SetDlgItemText(CCDPropertiesDlg::IDC_TITLE, "Winter");
        dlg->OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    frame->SendCommand(CCDProjectDoc::ID_DISC_PROPERTIES);
    EXPECT_EQ(doc->m_cdText.m_strTitle, "Winter");
    // No genre was chosen, yet OK stores the entry that the combo box was showing.
    EXPECT_EQ(doc->m_cdText.m_strGenre, "Not used");
    ASSERT_TRUE(doc->IsModified());

    // Closing asks; Yes saves. The dropped audio is saved as a file first.
    const std::string path = folder + "/disc.cdp";
    const std::string dropped = folder + "/dropped.wav";
    // The track that was handed over exists only in memory, and the project file refers to its
    // tracks by path. Saving therefore needs a file name for it, which this runner supplies in
    // place of the dialog.
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        request.strPath = wxString::FromUTF8(dropped);
        return true;
    });
    ASSERT_TRUE(doc->DoSave(wxString::FromUTF8(path)));
    EXPECT_EQ(doc->m_tracks[2].m_strSource, dropped);
    EXPECT_EQ(boxes.size(), 1u) << "the question for the dropped audio";
    boxes.clear();
    doc->m_cdText.m_strPerformer = "Ana";
    // Writing to the field directly does not mark the project. Without the flag there would be
    // nothing to save and closing would not ask.
    doc->SetModifiedFlag(TRUE);
    boxAnswer = IDYES;
    dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())->OnClose();
    PumpEvents();
    ASSERT_FALSE(boxes.empty());
    // The question names the project after its file, disc.cdp.
    EXPECT_NE(boxes[0].Find("disc"), wxNOT_FOUND) << boxes[0];
    // The project is gone from here on: the test continues with again and back, and must not use
    // view or doc any more.
    ASSERT_TRUE(tmpl->GetDocuments().empty()) << "the project closed";
    ASSERT_TRUE(std::filesystem::exists(path));

    CDocument* reopened = app->OpenDocumentFile(wxString::FromUTF8(path));
    CCDProjectView* again = ViewOf(reopened);
    ASSERT_NE(again, nullptr);
    PumpEvents();
    CCDProjectDoc* back = again->GetDocument();
    EXPECT_EQ(Titles(again), (std::vector<std::string>{"first", "second", "Dropped Song"}));
    // Fatal on a wrong count, because the lines below index the three tracks.
    ASSERT_EQ(back->m_tracks.size(), 3u);
    EXPECT_EQ(back->m_tracks[0].m_nLength, 44100);
    EXPECT_EQ(back->m_tracks[1].m_nLength, 22050);
    EXPECT_EQ(back->m_tracks[2].m_nLength, 11025);
    EXPECT_EQ(back->m_tracks[2].m_nPause, 66150);
    EXPECT_EQ(back->m_cdText.m_strTitle, "Winter");
    EXPECT_EQ(back->m_cdText.m_strPerformer, "Ana");
    EXPECT_FALSE(back->m_tracks[2].m_strSource.empty());
    // Filling the project from the file must not count as an edit, or closing an untouched project
    // would ask to save it.
    EXPECT_FALSE(back->IsModified());

    // The cover designer gets the path of a disc-info file of this project.
    std::vector<std::string> argv;
    SetCoverDesignerLauncher([&](const std::vector<std::string>& a) {
        argv = a;
        return true;
    });
    again->OnStartCoverDesigner();
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], GetModuleFolder() + "/plakora");
    EXPECT_EQ(argv[1], GetTempFolder() + "/New.xml");
    EXPECT_EQ(ReadText(argv[1]), BuildDiscInfoXml(back->m_cdText, back->m_tracks));
    // A designer that cannot start is reported.
    SetCoverDesignerLauncher([](const std::vector<std::string>&) { return false; });
    boxes.clear();
    again->OnStartCoverDesigner();
    EXPECT_EQ(boxes.size(), 1u);
    // A disc-info file that cannot be written is reported, the old one kept
    // and the designer not started.
    int starts = 0;
    // Counts the call and reports success, as ++starts is at least 1. The zero expected below thus
    // proves that the launcher was not reached.
    SetCoverDesignerLauncher([&](const std::vector<std::string>&) { return ++starts > 0; });
    WriteText(argv[1], "earlier");
    // Fails the way rename() does, with -1 and errno set, at the step that would put the finished
    // file in the place of the old one.
    auto previous = SetFileRenamer([](const char*, const char*) {
        errno = EACCES;
        return -1;
    });
    boxes.clear();
    again->OnStartCoverDesigner();
    // Put back before the checks: a failed ASSERT returns at once and would leave the failing
    // renamer to the tests that follow.
    SetFileRenamer(previous);
    EXPECT_EQ(starts, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find("New.xml"), wxNOT_FOUND);
    EXPECT_EQ(ReadText(argv[1]), "earlier");
}

// The cases build on each other: every drop adds a track, and the next case expects it in the
// list.
TEST_F(CDViewTest, AudioDropsLandByTheRowRulesAndTakeTheCaptionOfTheirWindow)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    Import(view, {Wav("a.wav", 100), Wav("b.wav", 100), Wav("c.wav", 100)});
    wxListCtrl* list = List(view);
    wxRect last;
    // The points are worked out while the list has three rows. By the second case there are four,
    // and the 40 pixels below the third leave room for the added one.
    list->GetItemRect(2, last);
    struct Case {
        const char* name;
        wxPoint screen;
        const char* caption;
        std::vector<std::string> titles;
    } cases[] = {
        {"on row 1", RowPoint(view, 1), "song.wav", {"a", "song", "b", "c"}},
        {"below the rows", list->ClientToScreen(wxPoint(20, last.GetBottom() + 40)), "tail.take.wav",
         {"a", "song", "b", "c", "tail.take"}},
        {"above the list: the tool bar band", view->m_toolBar->ClientToScreen(wxPoint(5, 5)), "head",
         {"head", "a", "song", "b", "c", "tail.take"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case names the tool bar as the target, even for points over the list. The position
        // must therefore come from the screen point and not from the window that took the drop.
        ASSERT_TRUE(HandOver(c.screen, c.caption, 4410, view->m_toolBar));
        PumpEvents();
        EXPECT_EQ(Titles(view), c.titles);
    }
    // The caption walk: the source's own text when it has one, else its
    // nearest ancestor's.
    auto* top = new wxFrame(nullptr, wxID_ANY, "outer.wav");
    auto* middle = new wxPanel(top);
    auto* named = new wxPanel(middle);
    named->SetLabel("inner");
    auto* plain = new wxPanel(named);
    EXPECT_EQ(AudioSourceCaption(plain), "inner");
    // The walk gives the caption as it stands, extension included. That part is cut later, when
    // the track is made, as "song" from "song.wav" shows.
    EXPECT_EQ(AudioSourceCaption(middle), "outer.wav");
    EXPECT_EQ(AudioSourceCaption(nullptr), "");
    top->Destroy();
    // A window that is no drop target takes nothing.
    auto* stranger = new wxFrame(nullptr, wxID_ANY, "other");
    EXPECT_FALSE(HandOver(RowPoint(view, 0), "x", 10, stranger));
    stranger->Destroy();
    // Three imported tracks and three drops; the refused one added nothing.
    EXPECT_EQ(view->GetDocument()->GetTrackCount(), 6);
}

TEST_F(CDViewTest, StatusTextsDeleteAndFilesThatCannotBeAdded)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    // Two kinds of failure are mixed in among good files: broken.wav ends right after its first
    // bytes, and gone.wav is never written. The good files after each must still be imported.
    WriteText(folder + "/broken.wav", "RIFF and nothing else");
    Import(view, {Wav("a.wav", 44100), folder + "/broken.wav", Wav("b.wav", 44100, 22050), folder + "/gone.wav",
                  Wav("c.wav", 22050)});
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(boxes.size(), 1u) << "one message names every file left out";
    EXPECT_NE(boxes[0].Find("broken.wav"), wxNOT_FOUND);
    EXPECT_NE(boxes[0].Find("gone.wav"), wxNOT_FOUND);

    // The rate counts, not just the frames: a is 44100 / 44100 = 1 s, b is 44100 / 22050 = 2 s and
    // c is 22050 / 44100 = 0.5 s, together 3.5 s.
    EXPECT_EQ(view->GetTotalText(), "Total duration of CD is 00:00:03:500");
    EXPECT_EQ(view->GetSelectionText(), "0 out of 3 tracks are selected");
    EXPECT_FALSE(Enabled(CCDProjectView::ID_DELETE));
    EXPECT_FALSE(Enabled(CCDProjectView::ID_PLAY));
    EXPECT_TRUE(Enabled(CCDProjectDoc::ID_BURN_CD)) << "a project with tracks can be burnt";
    EXPECT_TRUE(Enabled(CCDProjectView::ID_ERASE_DISC));
    // Delete with nothing selected changes nothing.
    view->GetDocument()->SetModifiedFlag(FALSE);
    // Called directly because the command is disabled at this point; the handler has to cope with
    // an empty selection by itself.
    view->OnDelete();
    EXPECT_EQ(Titles(view).size(), 3u);
    EXPECT_FALSE(view->GetDocument()->IsModified());

    // Two rows with a gap between them. Once row 0 is gone the track from row 2 sits at row 1, so
    // a delete that used the old positions in rising order would miss it.
    Select(view, {0, 2});
    EXPECT_EQ(view->GetSelectionText(), "2 out of 3 tracks are selected");
    EXPECT_TRUE(Enabled(CCDProjectView::ID_DELETE));
    frame->SendCommand(CCDProjectView::ID_DELETE);
    PumpEvents();
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(view->GetDocument()->IsModified());
    EXPECT_EQ(view->GetTotalText(), "Total duration of CD is 00:00:02:000");
}

TEST_F(CDViewTest, TracksPlayOnTheNullDeviceAndStop)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    Import(view, {Wav("short.wav", 2205)});
    CCDProjectDoc* doc = view->GetDocument();
    // Position -1 appends, which makes this row 1. Its 30 seconds keep it from running out before
    // the test stops it.
    ASSERT_TRUE(doc->InsertAudioTrack("long", -1, MakeAudio(44100, 2, 44100 * 30)));
    PumpEvents();
    // A file track plays to its end (50 ms in real time).
    Select(view, {0});
    EXPECT_TRUE(Enabled(CCDProjectView::ID_PLAY));
    frame->SendCommand(CCDProjectView::ID_PLAY);
    ASSERT_TRUE(view->m_pPlayTask);
    EXPECT_TRUE(WaitFor([&] { return !view->IsPlaying(); }));
    // Starts as S_FALSE so that a GetResult which writes nothing cannot pass for success. The view
    // still holds the finished task, which is why its result can be read here.
    HRESULT result = S_FALSE;
    view->m_pPlayTask->GetResult(&result);
    EXPECT_EQ(result, S_OK);
    // A track held in memory plays through the transfer job until stopped.
    Select(view, {1});
    frame->SendCommand(CCDProjectView::ID_PLAY);
    ASSERT_TRUE(view->IsPlaying());
    EXPECT_FALSE(Enabled(CCDProjectView::ID_PLAY));
    EXPECT_TRUE(Enabled(CCDProjectView::ID_STOP));
    frame->SendCommand(CCDProjectView::ID_STOP);
    // Checked without waiting, so the stop command has to have ended the playing by the time it
    // returns.
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_FALSE(Enabled(CCDProjectView::ID_STOP));
    // Closing the window stops what it plays.
    frame->SendCommand(CCDProjectView::ID_PLAY);
    // A reference of the test's own, because the view and its pointer go away with the window.
    CComPtr<ICoreTask> job = view->m_pPlayTask;
    ASSERT_TRUE(job);
    // The track inserted from memory was never saved, so closing may ask; No lets the window
    // close.
    boxAnswer = IDNO;
    dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())->OnClose();
    PumpEvents();
    // Starts as true, so the check fails unless the job itself reports that it has stopped.
    VARIANT_BOOL running = VARIANT_TRUE;
    job->IsRunning(&running);
    EXPECT_EQ(running, VARIANT_FALSE);
}

TEST_F(CDViewTest, TheTrackDialogShowsTheFirstTracksLeadInAndCancelKeepsTheTrack)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    Import(view, {Wav("a.wav", 100), Wav("b.wav", 100)});
    CCDProjectDoc* doc = view->GetDocument();
    // 1000 / 44100 is 0.0227 s, which the dialog shows as "0.02". OK reads that text back, so even
    // an unedited pause becomes 0.02 * 44100 = 882 frames, while Cancel leaves the 1000. The cases
    // run in order on the same track, so the third starts from 882.
    doc->m_tracks[1].m_nPause = 1000;
    struct Case {
        int row;
        const char* shown;
        bool pauseEnabled;
        const char* typed; // null: Cancel
        std::int32_t pause;
    } cases[] = {
        {1, "0.02", true, nullptr, 1000},  // Cancel: unchanged
        {1, "0.02", true, "", 882},        // OK without editing keeps two decimals
        {1, "0.02", true, "abc", 0},
        {0, "2.00", false, "", 88200},     // the lead-in of the first track
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << (c.typed ? c.typed : "cancel"));
        // A copy, not a reference, since the dialog works on this track and the test needs its
        // earlier state.
        const CCDTrack before = doc->m_tracks[size_t(c.row)];
        SetTrackDialogRunner([&](CCDTrack& track, bool first) {
            CCDTrackDlg dlg(track, first);
            wxTheApp->CallAfter([&] {
                EXPECT_EQ(dlg.GetDlgItemText(CCDTrackDlg::IDC_PAUSE), c.shown);
                EXPECT_EQ(dlg.GetDlgItem(CCDTrackDlg::IDC_PAUSE)->IsEnabled(), c.pauseEnabled);
                // Done in the Cancel case as well, so there is a change for Cancel to throw away.
                dlg.SetDlgItemText(CCDTrackDlg::IDC_PERFORMER, "Changed");
                // An empty text means OK without touching the pause, and "abc" is text that holds
                // no number and gives 0.
                if (c.typed && *c.typed)
                    dlg.SetDlgItemText(CCDTrackDlg::IDC_PAUSE, c.typed);
                dlg.OnCommand(MAKELONG(c.typed ? IDOK : IDCANCEL, BN_CLICKED), 0);
            });
            return dlg.DoModal() == IDOK;
        });
        Select(view, {c.row});
        view->OnEditTrack();
        EXPECT_EQ(doc->m_tracks[size_t(c.row)].m_nPause, c.pause);
        EXPECT_EQ(doc->m_tracks[size_t(c.row)].m_cdText.m_strPerformer, c.typed ? "Changed" : "");
        if (!c.typed) {
            EXPECT_TRUE(doc->m_tracks[size_t(c.row)].m_cdText == before.m_cdText);
        }
    }
}

TEST_F(CDViewTest, TheDiscDialogEditsGenreAndFieldsOnlyOnOk)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    CCDProjectDoc* doc = view->GetDocument();
    // The genre in the project need not be an entry of the list. "Rock" selects "Rock Music",
    // "Blues" finds nothing and falls back to "Not used", and OK stores the entry shown. Cancel
    // keeps the stored text.
    struct Case {
        const char* genre;
        const char* shown;
        bool ok;
        const char* stored;
    } cases[] = {
        {"", "Not used", true, "Not used"}, {"Rock", "Rock Music", true, "Rock Music"},
        {"Blues", "Not used", true, "Not used"}, {"Jazz", "Jazz", false, "Jazz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        doc->m_cdText = {};
        doc->m_cdText.m_strGenre = c.genre;
        doc->m_cdText.m_strMcn = "123";
        // Cleared for each case, so that the flag read at the end tells whether this dialog set
        // it.
        doc->SetModifiedFlag(FALSE);
        // Filled by the queued call and compared after the dialog has closed. It stays empty, and
        // the check fails, if that call never got to the combo box.
        wxString shown;
        wxTheApp->CallAfter([&] {
            CDialog* dlg = ShownDialog("CD Properties");
            ASSERT_NE(dlg, nullptr);
            auto* genre = dynamic_cast<wxComboBox*>(dlg->GetDlgItem(CCDPropertiesDlg::IDC_GENRE));
            shown = genre->GetStringSelection();
            EXPECT_EQ(genre->GetCount(), 29u);
            EXPECT_EQ(dlg->GetDlgItemText(CCDPropertiesDlg::IDC_MCN), "123");
            // Every text field is overwritten before Cancel too; the MCN must then still be "123".
            for (int id : {CCDPropertiesDlg::IDC_TITLE, CCDPropertiesDlg::IDC_PERFORMER, CCDPropertiesDlg::IDC_SONGWRITER,
                           CCDPropertiesDlg::IDC_COMPOSER, CCDPropertiesDlg::IDC_ARRANGER, CCDPropertiesDlg::IDC_MESSAGE,
                           CCDPropertiesDlg::IDC_DISC_ID, CCDPropertiesDlg::IDC_UPC, CCDPropertiesDlg::IDC_MCN})
                dlg->SetDlgItemText(id, "x");
            dlg->OnCommand(MAKELONG(c.ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
        frame->SendCommand(CCDProjectDoc::ID_DISC_PROPERTIES);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(doc->m_cdText.m_strGenre, c.stored);
        EXPECT_EQ(doc->m_cdText.m_strComposer, c.ok ? "x" : "");
        EXPECT_EQ(doc->m_cdText.m_strMcn, c.ok ? "x" : "123");
        EXPECT_EQ(bool(doc->IsModified()), c.ok);
    }
}

TEST_F(CDViewTest, RegionsBecomeTracksInTimelineOrder)
{
    auto audio = MakeAudio(44100, 2, 44100 * 4);
    auto anchors = audio.As<IAnchorCollection>();
    // Added out of order, at 2 s, 0 s and 3 s, so the right track order can only come from the
    // positions.
    const std::tuple<const char*, LONGLONG, LONGLONG> regions[] = {
        {"Second.part", 44100 * 2, 22050}, {"First", 0, 44100}, {"Third", 44100 * 3, 4410}};
    for (const auto& [name, start, length] : regions) {
        CComPtr<IBaseAnchor> anchor;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_RegionAnchor, anchor));
        anchor->SetName(CComBSTR(name));
        anchor->SetPosition(start);
        anchor.As<IRegionAnchor>()->SetLength(length);
        anchors->Add(anchor, 0);
    }
    ASSERT_TRUE(app->NewCDProjectFromRegions(audio));
    ASSERT_EQ(tmpl->GetDocuments().size(), 1u);
    auto* doc = dynamic_cast<CCDProjectDoc*>(tmpl->GetDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTrackCount(), 3);
    EXPECT_EQ(doc->m_tracks[0].m_cdText.m_strTitle, "First");
    // The region was named "Second.part"; the title loses the part after the dot, just as a window
    // caption does.
    EXPECT_EQ(doc->m_tracks[1].m_cdText.m_strTitle, "Second");
    EXPECT_EQ(doc->m_tracks[2].m_cdText.m_strTitle, "Third");
    EXPECT_EQ(doc->m_tracks[1].m_nLength, 22050);
    EXPECT_EQ(doc->m_tracks[2].m_nLength, 4410);
    // Audio without regions opens nothing.
    EXPECT_FALSE(app->NewCDProjectFromRegions(MakeAudio(44100, 1, 100)));
    // Still the project from the first call, so the refused one left no empty document behind.
    EXPECT_EQ(tmpl->GetDocuments().size(), 1u);
}

TEST_F(CDViewTest, ASelectionDraggedOutOfAWaveDisplayLandsOnTheRowUnderThePointer)
{
    CCDProjectView* view = NewProject();
    ASSERT_NE(view, nullptr);
    Import(view, {Wav("a.wav", 100), Wav("b.wav", 100)});
    // An editing window's wave display, in a window of its own below the
    // main window.
    auto* editor = new wxFrame(nullptr, wxID_ANY, "song.wav", wxPoint(0, 760), wxSize(600, 200));
    wxWindow* display = CreateHostedControl(CLSID_WaveDisplayCtrl, editor, 3000, wxRect(0, 0, 600, 200));
    ASSERT_NE(display, nullptr);
    auto wave = GetHostedControl(display).As<IWaveDisplayCtrl>();
    ASSERT_TRUE(wave);
    ASSERT_EQ(S_OK, wave->SetData(MakeAudio(44100, 2, 44100)));
    // 33075 - 11025 = 22050 frames are selected, the length the new track must have.
    wave->SetSelectionStart(11025);
    wave->SetSelectionEnd(33075);
    editor->Show();
    frame->m_hWnd->Raise();
    PumpEvents();
    // With the whole second spread over 600 pixels the selection runs from x = 150 to 450, so 300
    // presses inside it.
    const wxPoint from = display->ClientToScreen(wxPoint(300, 60));
    const wxPoint to = RowPoint(view, 1);
    // The simulator moves the real pointer, so the drag only works if the display and the list are
    // what lies under the two points. A window manager may have placed them elsewhere.
    if (wxFindWindowAtPoint(from) != display || FindAudioDropTarget(wxFindWindowAtPoint(to)) == nullptr) {
        editor->Destroy();
        GTEST_SKIP() << "the display server does not place the windows where asked";
    }
    wxUIActionSimulator mouse;
    // Events are pumped after each step, so that the windows see press, moves and release one at a
    // time.
    mouse.MouseMove(from);
    PumpEvents();
    mouse.MouseDown();
    PumpEvents();
    // A first move that stays within the display, 90 pixels down of 200, before the pointer jumps
    // to the list.
    mouse.MouseMove(from + wxPoint(0, 30));
    PumpEvents();
    mouse.MouseMove(to);
    PumpEvents();
    mouse.MouseUp();
    EXPECT_TRUE(WaitFor([&] { return view->GetDocument()->GetTrackCount() == 3; }, 5000));
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"a", "song", "b"}));
    if (const CCDTrack* t = view->GetDocument()->GetTrack(1)) {
        EXPECT_EQ(t->m_nLength, 22050);
        EXPECT_TRUE(t->m_pAudio);
    }
    editor->Destroy();
    PumpEvents();
}
