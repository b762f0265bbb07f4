// The CD project window under a display: importing, audio handed over from
// an editing window, drag reordering, the track and disc dialogs, the status
// texts, playing on the null device, saving, the question on close,
// reopening, and the hand-over to the cover designer.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include "appdoc/DocumentServices.h"
#include "appdoc/SaveServices.h"
#include "appshell/ChildFrame.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "cd_test_env.h"
#include "cdproject/CDProjectView.h"
#include "cdproject/CDPropertiesDlg.h"
#include "cdproject/CoverDesignerLauncher.h"
#include "cdproject/DiscInfoFile.h"
#include "com/com.h"
#include "enginedevices/device_guids.h"
#include "framework/msgbox.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

// The top-level dialog now shown with that caption, as its dialog object.
CDialog* ShownDialog(const wxString& caption)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && w->GetLabel() == caption)
            if (auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w)))
                return dlg;
    return nullptr;
}

class CDViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        folder = TestFolder("view");
        previousBoxes = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            boxes.push_back(text);
            return boxAnswer;
        });
        app = std::make_unique<CSonavelleApp>();
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create("Sonavelle", wxSize(1000, 700)));
        app->m_pMainWnd = frame;
        frame->ShowWindow(true);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, app->m_pPlaybackDevice));
        tmpl = CreateCDProjectTemplate();
        app->AddDocTemplate(tmpl);
        app->m_pCDProjectTemplate = tmpl;
        previousRunner = SetModalTaskRunner([](IAudioTask& task) -> INT_PTR {
            if (task.Start())
                WaitForTaskToStop(task);
            return IDOK;
        });
        PumpEvents();
    }
    void TearDown() override
    {
        boxAnswer = IDNO;
        app->CloseAllDocuments(TRUE);
        if (frame && frame->m_hWnd)
            frame->OnCloseMainFrame();
        PumpEvents();
        delete frame;
        frame = nullptr;
        if (app->m_pPlaybackDevice)
            app->m_pPlaybackDevice->Stop();
        app->m_pPlaybackDevice = nullptr;
        app.reset();
        PumpEvents();
        SetMessageBoxPresenter(previousBoxes);
        SetImportFilesPrompt({});
        SetTrackDialogRunner({});
        SetCoverDesignerLauncher({});
        SetSaveDialogRunner({});
        SetModalTaskRunner(previousRunner);
    }

    CCDProjectView* ViewOf(CDocument* doc)
    {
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
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(WriteWav(path, rate, 2, frames));
        return path;
    }
    void Import(CCDProjectView* view, std::vector<std::string> paths)
    {
        SetImportFilesPrompt([paths](std::vector<std::string>& out) {
            out = paths;
            return true;
        });
        view->OnImport();
        PumpEvents();
    }
    static wxListCtrl* List(CCDProjectView* view) { return view->m_list.GetList(); }
    static wxPoint RowPoint(CCDProjectView* view, int row)
    {
        wxRect r;
        List(view)->GetItemRect(row, r);
        return List(view)->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
    }
    static void Select(CCDProjectView* view, std::vector<int> rows)
    {
        wxListCtrl* list = List(view);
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
        CCmdUI ui(id);
        frame->UpdateCommandUI(ui);
        return ui.m_bEnabled;
    }
    // Audio handed over from a window inside a frame captioned `caption`,
    // released at `screen`.
    bool HandOver(wxPoint screen, const wxString& caption, LONGLONG frames, wxWindow* target)
    {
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
    CMainFrame* frame = nullptr;
    CDocTemplate* tmpl = nullptr;
    std::string folder;
    std::vector<wxString> boxes;
    int boxAnswer = IDOK;
    MessageBoxPresenter previousBoxes;
    ModalTaskRunner previousRunner;
};

} // namespace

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
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"first", "song", "second"}));
    // Dragged within the list from row 1 to the last row.
    view->m_list.BeginDrag(1);
    view->m_list.DragOver(RowPoint(view, 2));
    view->m_list.EndDrag();
    EXPECT_EQ(Titles(view), (std::vector<std::string>{"first", "second", "song"}));

    // The track dialog on the moved track: a pause of 1.5 s and a title.
    SetTrackDialogRunner([](CCDTrack& track, bool first) {
        EXPECT_FALSE(first);
        CCDTrackDlg dlg(track, first);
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
    EXPECT_EQ(doc->m_tracks[2].m_nPause, 66150);
    EXPECT_EQ(List(view)->GetItemText(2, 1), "00:00:03:000") << "begin: 1 s + 0.5 s + the 1.5 s pause";
    EXPECT_EQ(List(view)->GetItemText(2, 2), "00:00:03:250");

    // The disc's title in the disc dialog.
    wxTheApp->CallAfter([] {
        CDialog* dlg = ShownDialog("CD Properties");
        ASSERT_NE(dlg, nullptr);
        dlg->SetDlgItemText(CCDPropertiesDlg::IDC_TITLE, "Winter");
        dlg->OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    frame->SendCommand(CCDProjectDoc::ID_DISC_PROPERTIES);
    EXPECT_EQ(doc->m_cdText.m_strTitle, "Winter");
    EXPECT_EQ(doc->m_cdText.m_strGenre, "Not used");
    ASSERT_TRUE(doc->IsModified());

    // Closing asks; Yes saves. The dropped audio is saved as a file first.
    const std::string path = folder + "/disc.cdp";
    const std::string dropped = folder + "/dropped.wav";
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        request.strPath = wxString::FromUTF8(dropped);
        return true;
    });
    ASSERT_TRUE(doc->DoSave(wxString::FromUTF8(path)));
    EXPECT_EQ(doc->m_tracks[2].m_strSource, dropped);
    EXPECT_EQ(boxes.size(), 1u) << "the question for the dropped audio";
    boxes.clear();
    doc->m_cdText.m_strPerformer = "Ana";
    doc->SetModifiedFlag(TRUE);
    boxAnswer = IDYES;
    dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())->OnClose();
    PumpEvents();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].Find("disc"), wxNOT_FOUND) << boxes[0];
    ASSERT_TRUE(tmpl->GetDocuments().empty()) << "the project closed";
    ASSERT_TRUE(std::filesystem::exists(path));

    CDocument* reopened = app->OpenDocumentFile(wxString::FromUTF8(path));
    CCDProjectView* again = ViewOf(reopened);
    ASSERT_NE(again, nullptr);
    PumpEvents();
    CCDProjectDoc* back = again->GetDocument();
    EXPECT_EQ(Titles(again), (std::vector<std::string>{"first", "second", "Dropped Song"}));
    ASSERT_EQ(back->m_tracks.size(), 3u);
    EXPECT_EQ(back->m_tracks[0].m_nLength, 44100);
    EXPECT_EQ(back->m_tracks[1].m_nLength, 22050);
    EXPECT_EQ(back->m_tracks[2].m_nLength, 11025);
    EXPECT_EQ(back->m_tracks[2].m_nPause, 66150);
    EXPECT_EQ(back->m_cdText.m_strTitle, "Winter");
    EXPECT_EQ(back->m_cdText.m_strPerformer, "Ana");
    EXPECT_FALSE(back->m_tracks[2].m_strSource.empty());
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
}
