// Documents, views and command routing through the main frame.
#include <gtest/gtest.h>

#include <thread>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "app_fixture.h"
#include "appui/bar_dialog.h"
#include "framework/command_ids.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace {
// The bar dialog test spells 32900 out in its template text and lookups, so this value and those
// literals have to change together.
constexpr UINT ID_PROBE = 32900;
constexpr UINT ID_PROBE2 = 32901;
// Points at the running fixture's calls between SetUp and TearDown. The handlers write through it
// without a null check, so a probe command may only run within that time.
std::vector<std::string>* g_calls = nullptr;

// The test compares only the address of this object, to show that the very pointer given to
// UpdateAllViews arrives in OnUpdate.
struct CHint : CObject {
    int value = 0;
};

class CProbeDoc : public CDocument {
public:
    // With handles false nothing is registered for ID_PROBE, so the command passes this document
    // by and goes on to the next candidate.
    explicit CProbeDoc(bool handles) { if (handles) AddCommand(ID_PROBE, [] { g_calls->push_back("doc"); }); }
    // Reports success after noting the path and writes no file, so tests can use paths that do not
    // exist. It leaves the modified flag alone.
    BOOL OnSaveDocument(const wxString& path) override
    {
        savedTo = path;
        return TRUE;
    }
    wxString savedTo;
};

class CProbeView : public CView {
public:
    explicit CProbeView(bool handles)
    {
        if (handles)
            AddCommand(ID_PROBE, [] { g_calls->push_back("view"); });
        // ID_PROBE2 has an update handler but no command handler, while ID_PROBE has a command
        // handler and no update handler. The update tests need both kinds.
        AddUpdateUI(ID_PROBE2, [](CCmdUI* ui) {
            ui->Enable(FALSE);
            ui->SetCheck(1);
            ui->SetText("Probe");
        });
    }
    // Keeps every hint but only the latest sender and object. Tests that count hints clear the
    // list first, so that updates sent while the views were being set up do not count.
    void OnUpdate(CView* sender, LPARAM hint, CObject* obj) override
    {
        hints.push_back(hint);
        lastHintObject = obj;
        lastSender = sender;
    }
    std::vector<LPARAM> hints;
    CObject* lastHintObject = nullptr;
    CView* lastSender = nullptr;
};

class CTarget : public CCmdTarget {
public:
    // The lambda keeps the pointer, not a copy of the text, so name must outlive the target. The
    // callers pass string literals.
    explicit CTarget(const char* name) { AddCommand(ID_PROBE, [name] { g_calls->push_back(name); }); }
};

class CAppTarget : public CTestApp {
public:
    CAppTarget() { AddCommand(ID_PROBE, [] { g_calls->push_back("app"); }); }
};

struct RoutingCase {
    bool view, doc, target;
    const char* expected;
};
} // namespace

// The test framework builds a new fixture for each test, so calls starts empty. TearDown runs
// before calls is destroyed, so g_calls does not outlive the vector it points at.
class DocViewTest : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override { g_calls = nullptr; }
    // The factories run later, at each opened document or new frame, so they capture the flags by
    // value. The template is handed to the application as a raw pointer and is not deleted here.
    CDocTemplate* AddTemplate(bool viewHandles, bool docHandles)
    {
        auto* t = new CDocTemplate(
            200, [docHandles] { return new CProbeDoc(docHandles); }, [] { return new CMDIChildWnd; },
            [viewHandles] { return new CProbeView(viewHandles); }, "Probe files (*.prb)|*.prb", "prb");
        app->AddDocTemplate(t);
        return t;
    }
    std::vector<std::string> calls;
};

TEST_F(DocViewTest, CommandGoesToViewThenDocumentThenTargetThenApplication)
{
    // The application here handles the command itself.
    app.reset();
    // The old application is destroyed before this one is constructed; a plain assignment would
    // have both alive for a moment. The new one does not know the frame yet, so its main window is
    // set by hand.
    app = std::make_unique<CAppTarget>();
    app->m_pMainWnd = frame;
    CTarget pane("target");
    frame->RegisterCommandTarget(&pane);
    // Each row takes away the foremost handler of the row before, while the application handles
    // the command in all of them. Row two, for example, still has document, target and
    // application, and "doc" must win.
    const RoutingCase cases[] = {
        {true, true, true, "view"},
        {false, true, true, "doc"},
        {false, false, true, "target"},
        {false, false, false, "app"},
    };
    for (const RoutingCase& c : cases) {
        // The pane is not registered again, so a row without the target has to come after all rows
        // with it. This also removes the pane before it goes out of scope.
        if (!c.target)
            frame->UnregisterCommandTarget(&pane);
        CDocTemplate* t = AddTemplate(c.view, c.doc);
        CDocument* doc = t->OpenDocumentFile(wxString());
        ASSERT_NE(doc, nullptr);
        // Cleared after opening, so that only the command sent next is counted.
        calls.clear();
        frame->SendCommand(ID_PROBE);
        EXPECT_EQ(calls, std::vector<std::string>{c.expected});
        // Closing leaves no active view or document from this row to catch the next row's command.
        // After the last row only the application can answer, which the menu event below relies
        // on.
        doc->OnCloseDocument();
    }
    // A menu event from the toolkit takes the same road.
    calls.clear();
    wxCommandEvent menu(wxEVT_MENU, CommandToWxId(ID_PROBE)); // command ids above 0x7FFE travel as stand-in ids
    frame->m_hWnd->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(calls, std::vector<std::string>{"app"});
}

TEST_F(DocViewTest, ActiveViewDecidesWhereCommandsGo)
{
    CDocTemplate* t = AddTemplate(true, false);
    CDocument* first = t->OpenDocumentFile(wxString());
    CDocument* second = t->OpenDocumentFile(wxString());
    ASSERT_TRUE(first && second);
    // Opening a document makes its view the active one, so the second is in front until the first
    // frame is activated by hand.
    EXPECT_EQ(frame->GetActiveView(), second->GetViews().front());
    EXPECT_EQ(frame->GetChildFrames().size(), 2u);
    EXPECT_EQ(first->GetTitle(), "Untitled1");
    EXPECT_EQ(second->GetTitle(), "Untitled2");
    auto* firstFrame = dynamic_cast<CMDIChildWnd*>(first->GetViews().front()->GetParentFrame());
    firstFrame->MDIActivate();
    EXPECT_EQ(frame->GetActiveView(), first->GetViews().front());
    EXPECT_EQ(frame->GetActiveDocument(), first);
}

TEST_F(DocViewTest, UpdateUiDisablesChecksAndNamesAndUnhandledItemsAreOff)
{
    CDocTemplate* t = AddTemplate(true, false);
    ASSERT_NE(t->OpenDocumentFile(wxString()), nullptr);
    CCmdUI ui(ID_PROBE2);
    // The return value tells whether anybody handles the command, apart from whether it is
    // enabled. Here it is true although the handler switches the item off.
    EXPECT_TRUE(frame->UpdateCommandUI(ui));
    EXPECT_FALSE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 1);
    EXPECT_EQ(ui.m_strText, "Probe");
    // A command handler without an update handler counts as handled, and the item stays enabled.
    CCmdUI handledNoUpdate(ID_PROBE);
    EXPECT_TRUE(frame->UpdateCommandUI(handledNoUpdate));
    EXPECT_TRUE(handledNoUpdate.m_bEnabled);
    CCmdUI nobody(32999);
    EXPECT_FALSE(frame->UpdateCommandUI(nobody));

    // Through the toolkit: a tool bar button's update-UI event.
    wxAuiToolBar* bar = frame->CreateToolBar("Probe", {{ID_PROBE, wxBitmap(), "probe"}, {0, {}, {}}, {32999, wxBitmap(), "none"}});
    // ID_PROBE2 is not among the bar's buttons. The event is answered by its id, with the bar only
    // as its source.
    wxUpdateUIEvent up{CommandToWxId(ID_PROBE2)};
    up.SetEventObject(bar);
    frame->m_hWnd->GetEventHandler()->ProcessEvent(up);
    // GetSetEnabled is true only after a handler has called Enable. Checking both parts tells an
    // item that was switched off from one that nobody answered for.
    EXPECT_TRUE(up.GetSetEnabled() && !up.GetEnabled());
    EXPECT_TRUE(up.GetSetChecked() && up.GetChecked());
    wxUpdateUIEvent none(CommandToWxId(32999));
    none.SetEventObject(bar);
    frame->m_hWnd->GetEventHandler()->ProcessEvent(none);
    EXPECT_TRUE(none.GetSetEnabled() && !none.GetEnabled());

    // A bar in a pane also asks about itself with its own window id: that is
    // no command, so the bar stays on while its unhandled tool goes off.
    auto* pane = new wxPanel(frame->m_hWnd);
    auto* own = new wxToolBar(pane, 412);
    own->AddTool(CommandToWxId(32999), "none", wxBitmap(16, 16));
    own->Realize();
    own->UpdateWindowUI(wxUPDATE_UI_NONE);
    EXPECT_TRUE(own->IsEnabled());
    EXPECT_FALSE(own->GetToolEnabled(CommandToWxId(32999)));
    pane->Destroy();
}

TEST_F(DocViewTest, MenuItemSwitchedOffWithoutADocumentComesBackWithOne)
{
    // The document handles the command without an update handler.
    CDocTemplate* t = AddTemplate(false, true);
    wxMenu menu;
    menu.Append(CommandToWxId(ID_PROBE), "Probe");
    // Sends an update event for the item to the frame's window. No document is open yet, so nobody
    // handles the command.
    menu.UpdateUI(frame->m_hWnd);
    EXPECT_FALSE(menu.IsEnabled(CommandToWxId(ID_PROBE)));
    CDocument* doc = t->OpenDocumentFile(wxString());
    ASSERT_NE(doc, nullptr);
    // The item is still grey from the pass before, so the answer has to switch it on explicitly;
    // leaving it untouched would keep it off.
    menu.UpdateUI(frame->m_hWnd);
    EXPECT_TRUE(menu.IsEnabled(CommandToWxId(ID_PROBE)));
    doc->OnCloseDocument();
    menu.UpdateUI(frame->m_hWnd);
    EXPECT_FALSE(menu.IsEnabled(CommandToWxId(ID_PROBE)));
}

TEST_F(DocViewTest, UpdateAllViewsSkipsTheSenderAndCarriesTheHint)
{
    CDocTemplate* t = AddTemplate(false, false);
    CDocument* doc = t->OpenDocumentFile(wxString());
    ASSERT_NE(doc, nullptr);
    // A second frame on the same document brings a second view, so the document now has one view
    // to act as sender and one to be told.
    CMDIChildWnd* second = t->CreateNewFrame(doc);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(doc->GetViews().size(), 2u);
    // The cast is sound because the template's view factory makes nothing but CProbeView.
    auto* a = static_cast<CProbeView*>(doc->GetViews()[0]);
    auto* b = static_cast<CProbeView*>(doc->GetViews()[1]);
    a->hints.clear();
    b->hints.clear();
    CHint hint;
    doc->UpdateAllViews(a, 5, &hint);
    EXPECT_TRUE(a->hints.empty());
    EXPECT_EQ(b->hints, std::vector<LPARAM>{5});
    EXPECT_EQ(b->lastHintObject, &hint);
    EXPECT_EQ(b->lastSender, a);
    // A null sender means no view is skipped. The list of a then holds just 3, which also confirms
    // that the earlier 5 did not reach it.
    doc->UpdateAllViews(nullptr, 3);
    EXPECT_EQ(a->hints, std::vector<LPARAM>{3});

    // Closing one of two frames keeps the document; closing the last deletes it.
    second->OnClose();
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_EQ(t->GetDocuments().size(), 1u);
    dynamic_cast<CMDIChildWnd*>(a->GetParentFrame())->OnClose();
    EXPECT_TRUE(t->GetDocuments().empty());
    EXPECT_TRUE(frame->GetChildFrames().empty());
}

// A document that says when it is deleted.
class CGoneDoc : public CProbeDoc {
public:
    // The reference is written in the destructor, so the flag must outlive the document. It is
    // never set back here; a test that reuses the flag clears it first.
    explicit CGoneDoc(bool& gone) : CProbeDoc(false), m_gone(gone) {}
    ~CGoneDoc() override { m_gone = true; }
    bool& m_gone;
};

TEST_F(DocViewTest, AFrameMadeWithItsTabDeferredIsHiddenUntilItsTabIsAddedAndTakesItsDocumentWhenDestroyed)
{
    CDocTemplate* t = AddTemplate(false, false);
    wxAuiNotebook* book = frame->GetClientNotebook();
    bool gone = false;
    auto* doc = new CGoneDoc(gone);
    // With true as second argument the frame and its view are made and tied to the document, but
    // the notebook and the list of child frames do not know the frame until AddTab.
    CMDIChildWnd* pending = t->CreateNewFrame(doc, true);
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_EQ(doc->GetViews().front()->GetParentFrame(), pending);
    EXPECT_EQ(book->GetPageCount(), 0u);
    EXPECT_TRUE(frame->GetChildFrames().empty());
    EXPECT_FALSE(pending->m_hWnd->IsShown());
    EXPECT_EQ(frame->MDIGetActive(), nullptr);

    // The caption given before the tab is the tab's; the tab comes once.
    pending->SetWindowText("Result");
    EXPECT_TRUE(pending->AddTab());
    EXPECT_FALSE(pending->AddTab());
    ASSERT_EQ(book->GetPageCount(), 1u);
    EXPECT_EQ(book->GetPageText(0), "Result");
    EXPECT_EQ(frame->GetChildFrames(), std::vector<CMDIChildWnd*>{pending});
    pending->MDIActivate();
    EXPECT_EQ(frame->MDIGetActive(), pending);
    pending->OnClose();
    EXPECT_TRUE(gone);

    // Destroyed before its tab came (a result that never came): nothing is
    // left of the window or its document.
    gone = false;
    // An unseen frame is not a page, so the page count would stay 0 even if its window were left
    // behind. Counting the notebook's child windows catches that.
    const size_t windowsBefore = book->GetChildren().GetCount();
    CMDIChildWnd* unseen = t->CreateNewFrame(new CGoneDoc(gone), true);
    ASSERT_NE(unseen, nullptr);
    EXPECT_TRUE(unseen->DestroyWindow());
    EXPECT_TRUE(gone);
    EXPECT_EQ(book->GetPageCount(), 0u);
    EXPECT_EQ(book->GetChildren().GetCount(), windowsBefore);
    EXPECT_TRUE(t->GetDocuments().empty());
}

TEST_F(DocViewTest, ModifiedDocumentAsksBeforeItsLastFrameCloses)
{
    CDocTemplate* t = AddTemplate(false, false);
    auto* doc = static_cast<CProbeDoc*>(t->OpenDocumentFile(wxString()));
    ASSERT_NE(doc, nullptr);
    // Gives Save a place to write to. The question shown on closing names only the last part of
    // the path, take.prb.
    doc->SetPathName(SvTestHome() + "/take.prb", FALSE);
    doc->SetModifiedFlag();
    auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame());
    {
        // Each recorder lives in its own block, so its count starts at zero and the former
        // presenter is back before the next step.
        MessageBoxRecorder boxes(IDCANCEL);
        child->OnClose();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "Save changes to take.prb?");
        EXPECT_EQ(t->GetDocuments().size(), 1u) << "Cancel keeps the document open";
    }
    {
        MessageBoxRecorder boxes(IDYES);
        // Yes runs OnSaveDocument with the document's path and ends with the modified flag
        // cleared.
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_EQ(doc->savedTo, SvTestHome() + "/take.prb");
        EXPECT_FALSE(doc->IsModified());
    }
    doc->savedTo.clear();
    frame->SendCommand(ID_FILE_SAVE); // Save reaches the active document
    EXPECT_EQ(doc->savedTo, SvTestHome() + "/take.prb");
    doc->SetModifiedFlag();
    {
        MessageBoxRecorder boxes(IDNO);
        // No drops the changes and lets the close go on. The document is asked about once, then it
        // is gone and the application has no main window.
        EXPECT_TRUE(frame->OnCloseMainFrame());
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(t->GetDocuments().empty());
    }
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

TEST_F(DocViewTest, RecentFileListKeepsEightNewestInTheProfile)
{
    app->LoadStdProfileSettings(8);
    for (int i = 1; i <= 10; ++i)
        app->AddToRecentFileList(wxString::Format("/music/take%d.wav", i));
    // Ten additions with room for eight leave take10 down to take3. Moving take5 to the front
    // gives 5, 10, 9, 8, 7, 6, 4, 3, so nothing is dropped and take3 stays last.
    app->AddToRecentFileList("/music/take5.wav"); // again: moves to the front
    const auto& recent = app->GetRecentFiles();
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent[0], "/music/take5.wav");
    EXPECT_EQ(recent[1], "/music/take10.wav");
    EXPECT_EQ(recent[7], "/music/take3.wav");
    EXPECT_EQ(GetProfileString("Recent File List", "File1"), "/music/take5.wav");

    // A second application reads the list back from the profile, which shows that it was stored
    // and not just held in memory.
    CTestApp other;
    other.LoadStdProfileSettings(8);
    EXPECT_EQ(other.GetRecentFiles(), recent);
    // Offset 8 is the ninth entry, one past the eight that exist, so it is switched off. Offset 1
    // is the second, shown with its number counted from one and without its folder.
    CCmdUI mru9(ID_FILE_MRU_FILE1 + 8);
    other.OnCmdMsg(mru9.m_nID, &mru9);
    EXPECT_FALSE(mru9.m_bEnabled);
    CCmdUI mru2(ID_FILE_MRU_FILE1 + 1);
    other.OnCmdMsg(mru2.m_nID, &mru2);
    EXPECT_TRUE(mru2.m_bEnabled);
    EXPECT_EQ(mru2.m_strText, "&2 take10.wav");
}

TEST_F(DocViewTest, BarDialogButtonsActAsMainWindowCommands)
{
    // The fields are separated by tabs. Button 32900 is ID_PROBE, which the target handles, and
    // nobody handles 32998.
    ASSERT_TRUE(RegisterDialogTemplates("dialog\t9400\t0\t0\t100\t20\tchild\tZoom\n"
                                        "button\t32900\t2\t2\t40\t14\t-\tIn\n"
                                        "button\t32998\t50\t2\t40\t14\t-\tOut\n"));
    CTarget pane("target");
    frame->RegisterCommandTarget(&pane);
    CBarDialog bar(9400);
    ASSERT_TRUE(bar.CreateInBar(9400, frame->m_hWnd));
    wxCommandEvent click(wxEVT_BUTTON, 32900);
    click.SetEventObject(bar.GetDlgItem(32900));
    // The event starts at the button itself, as a real click does, and has to find its way from
    // there to the frame's command routing.
    bar.GetDlgItem(32900)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(calls, std::vector<std::string>{"target"});
    bar.UpdateButtons();
    EXPECT_TRUE(bar.GetDlgItem(32900)->IsEnabled());
    EXPECT_FALSE(bar.GetDlgItem(32998)->IsEnabled()) << "no handler anywhere";
    // The frame was given a raw pointer to a local object, so it has to be taken back before the
    // test returns.
    frame->UnregisterCommandTarget(&pane);
    bar.DestroyWindow();
}

TEST_F(DocViewTest, CommandPostedFromAWorkerRunsLaterOnTheUiThread)
{
    CTarget pane("target");
    frame->RegisterCommandTarget(&pane);
    std::thread worker([&] { frame->PostCommand(ID_PROBE); });
    // After the join the command has surely been posted, so an empty list shows that it ran
    // neither on the worker nor at once. Only the pump below lets it run, so calls needs no lock.
    worker.join();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(PumpUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"target"});
    frame->UnregisterCommandTarget(&pane);
}

TEST_F(DocViewTest, DockingPanesShowAndHideByName)
{
    auto* pane = new wxPanel(frame->m_hWnd, wxID_ANY);
    frame->AddPane(pane, wxAuiPaneInfo().Name("browser").Caption("File Browser").Right());
    EXPECT_TRUE(frame->IsPaneVisible("browser"));
    frame->ShowPane("browser", false);
    EXPECT_FALSE(frame->IsPaneVisible("browser"));
    // Looks at the window itself, not just at the pane's record of being visible.
    EXPECT_FALSE(pane->IsShown());
    frame->ShowPane("browser", true);
    EXPECT_TRUE(pane->IsShown());
    EXPECT_FALSE(frame->IsPaneVisible("no such pane"));
    frame->ShowPane("no such pane", true); // ignored
}

TEST_F(DocViewTest, StatusPanesShowWhatTheirHandlersSay)
{
    class CIndicator : public CCmdTarget {
    public:
        CIndicator() { AddUpdateUI(32950, [](CCmdUI* ui) { ui->SetText("44100 Hz"); }); }
    } indicator;
    frame->RegisterCommandTarget(&indicator);
    frame->CreateStatusBar({0, 32950});
    frame->SetMessageText("Ready");
    // The text does not come with CreateStatusBar but from an update pass in the event loop, hence
    // the wait. Pane 1 belongs to 32950, the second id in the list; the message goes to pane 0.
    EXPECT_TRUE(PumpUntil([&] { return frame->GetPaneText(1) == "44100 Hz"; }));
    EXPECT_EQ(frame->GetPaneText(0), "Ready");
    frame->UnregisterCommandTarget(&indicator);
}
