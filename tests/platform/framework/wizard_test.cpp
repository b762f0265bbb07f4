// The wizard framework: a two-page wizard document in a wizard view.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "app_fixture.h"
#include "appui/wizard.h"
#include "framework/command_ids.h"

namespace {
// Opens a wizard document through a document template and checks the view that shows its pages.
// Next, Previous and the step list are test controls that log the calls made on them, and clicks
// are simulated by firing their event. A button click ends in OnNext or OnPrevious of the current
// page, which moves on through its manager's GoToPage; a step click asks the target page's
// CanJumpTo. The pages write their hide and show calls to a shared log, so the tests can compare
// the order of events.
const char kPages[] =
    "dialog\t9501\t0\t0\t160\t90\tchild\tSource\n"
    "static\t-1\t5\t5\t100\t8\t-\tChoose a source\n"
    "edit\t1601\t5\t20\t100\t12\t-\t\n"
    "edit\t1602\t5\t40\t100\t30\tmultiline\t\n"
    "dialog\t9502\t0\t0\t120\t60\tchild\tTarget\n"
    "static\t-1\t5\t5\t100\t8\t-\tChoose a target\n";

// The log and the deletion count are global because pages still write to them while they are being
// destroyed. SetUp resets both, or one test's closing pages would show up in the next.
std::vector<std::string> g_log;
int g_deleted = 0;

class CPage : public CWizardPage {
public:
    CPage(UINT id, CWizardDoc* doc, CWizardMgr* mgr, UINT next, UINT previous)
        : CWizardPage(id, doc, mgr), m_id(id), m_next(next), m_previous(previous) {}
    // The document below has no code that deletes its pages, so this count shows whether the
    // framework frees them.
    ~CPage() override { ++g_deleted; }
    bool CanJumpTo() override { return m_canJump; }
    // Returning false leaves both out parameters alone, and the button then carries the caption
    // "Next". With m_finish set, the page supplies its own caption and picture.
    bool GetNextButton(CString& caption, UINT& bitmap) override
    {
        if (!m_finish)
            return false;
        caption = "Finish";
        bitmap = 286;
        return true;
    }
    void OnShow() override { g_log.push_back("show " + std::to_string(m_id)); }
    void OnHide() override { g_log.push_back("hide " + std::to_string(m_id)); }
    // Zero means that there is no neighbour, so Next on the last page and Previous on the first do
    // nothing.
    void OnNext() override { if (m_next) m_pMgr->GoToPage(m_next); }
    void OnPrevious() override { if (m_previous) m_pMgr->GoToPage(m_previous); }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
    UINT m_id, m_next, m_previous;
    bool m_canJump = true;
    bool m_finish = false;
    std::vector<LPARAM> hints;
};

class CTwoPageDoc : public CWizardDoc {
public:
    // The steps are added separately from the pages, and their order gives the index that a step
    // click sends: 0 leads to 9501 and 1 to 9502. The first and second pointers are kept for the
    // tests and are invalid once the wizard has closed.
    BOOL CreatePages(CWizardPageList& pages, CWizardMgr* mgr) override
    {
        first = new CPage(9501, this, mgr, 9502, 0);
        second = new CPage(9502, this, mgr, 0, 9501);
        pages.push_back(first);
        pages.push_back(second);
        mgr->AddStep(9501, "Source");
        mgr->AddStep(9502, "Target");
        return TRUE;
    }
    void OnPagesCreated() override { g_log.push_back("pages created"); }
    CPage* first = nullptr;
    CPage* second = nullptr;
};

// Leaves CreatePages to the base class and so supplies no pages, which must make opening it fail.
class CEmptyDoc : public CWizardDoc {};
} // namespace

class WizardTest : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        // The static registers the templates once per process, although SetUp runs before each
        // test.
        static bool once = RegisterDialogTemplates(kPages);
        ASSERT_TRUE(once);
        g_log.clear();
        g_deleted = 0;
        // The three factories make the document, its child frame and its view. The first one makes
        // the cast of the opened document to CTwoPageDoc valid.
        tmpl = new CDocTemplate(
            279, [] { return new CTwoPageDoc; }, [] { return new CMDIChildWnd; }, [] { return new CWizardView; });
        app->AddDocTemplate(tmpl);
        doc = static_cast<CTwoPageDoc*>(tmpl->OpenDocumentFile(wxString()));
        ASSERT_NE(doc, nullptr);
        view = dynamic_cast<CWizardView*>(doc->GetViews().front());
        ASSERT_NE(view, nullptr);
        steps = CTestControl::FromWindow(view->GetDlgItem(100));
        next = CTestControl::FromWindow(view->GetDlgItem(101));
        previous = CTestControl::FromWindow(view->GetDlgItem(102));
        ASSERT_TRUE(steps && next && previous);
        PumpEvents();
    }
    // Fires event 1 on the control's window. The buttons send it without arguments, the step list
    // with the step's index as a SHORT.
    void Click(CTestControl* control, std::vector<CComVariant> args = {}) { FireControlEvent(control->window, 1, std::move(args)); }

    CDocTemplate* tmpl = nullptr;
    CTwoPageDoc* doc = nullptr;
    CWizardView* view = nullptr;
    CTestControl* steps = nullptr;
    CTestControl* next = nullptr;
    CTestControl* previous = nullptr;
};

TEST_F(WizardTest, CreationBuildsHeaderButtonsAndPagesAndShowsTheFirst)
{
    // The first page becomes visible without an OnShow call, so the log holds no "show 9501" here.
    EXPECT_EQ(g_log, std::vector<std::string>{"pages created"});
    EXPECT_EQ(steps->log, (std::vector<std::string>{"SetBackColor(16772840)", "AddStep(Source)", "AddStep(Target)"}));
    ASSERT_GE(next->log.size(), 3u);
    EXPECT_EQ(next->log[1], "SetCaption(Next)");
    EXPECT_EQ(previous->log[1], "SetCaption(Previous)");
    EXPECT_EQ(view->GetCurrentPage(), doc->first);
    EXPECT_TRUE(doc->first->IsWindowVisible());
    EXPECT_FALSE(doc->second->IsWindowVisible());
    EXPECT_EQ(view->GetStepPageIds(), (std::vector<UINT>{9501, 9502}));
    EXPECT_EQ(doc->first->GetTitle(), "Source");
}

TEST_F(WizardTest, NextAndPreviousAreThePagesDecision)
{
    Click(next);
    EXPECT_EQ(view->GetCurrentPage(), doc->second);
    EXPECT_FALSE(doc->first->IsWindowVisible());
    EXPECT_TRUE(doc->second->IsWindowVisible());
    EXPECT_EQ(steps->log.back(), "SetCurrentStep(1)");
    Click(next); // the last page does not move on by itself
    EXPECT_EQ(view->GetCurrentPage(), doc->second);
    Click(previous);
    EXPECT_EQ(view->GetCurrentPage(), doc->first);
    // The old page is told that it is hidden before the new one is told that it is shown. The
    // second click on Next leaves no trace, since that page has no next page.
    EXPECT_EQ(g_log, (std::vector<std::string>{"pages created", "hide 9501", "show 9502", "hide 9502", "show 9501"}));
}

TEST_F(WizardTest, StepClicksObeyCanJumpTo)
{
    doc->second->m_canJump = false;
    g_log.clear();
    Click(steps, {CComVariant(SHORT(1))});
    EXPECT_EQ(view->GetCurrentPage(), doc->first);
    // A refused jump still ends as a switch to the page that is already current, so that page is
    // hidden and shown once, and the step list is set back to 0.
    EXPECT_EQ(g_log, (std::vector<std::string>{"hide 9501", "show 9501"}));
    EXPECT_EQ(steps->log.back(), "SetCurrentStep(0)") << "the highlight goes back to the current page";

    doc->second->m_canJump = true;
    Click(steps, {CComVariant(SHORT(1))});
    EXPECT_EQ(view->GetCurrentPage(), doc->second);

    g_log.clear();
    size_t before = steps->log.size();
    // Two steps give the valid indexes 0 and 1. Both 2 and -1 lie just outside and must be dropped
    // before any page or control is called.
    Click(steps, {CComVariant(SHORT(2))});
    Click(steps, {CComVariant(SHORT(-1))});
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(steps->log.size(), before);
}

TEST_F(WizardTest, UnknownPageChangesNothing)
{
    g_log.clear();
    // The target has to be looked up before the current page is hidden, or a failed switch would
    // leave the wizard with no page shown.
    EXPECT_FALSE(view->GoToPage(777));
    EXPECT_TRUE(g_log.empty()) << "the current page is not told it is hidden";
    EXPECT_EQ(view->GetCurrentPage(), doc->first);
    EXPECT_TRUE(doc->first->IsWindowVisible());
    EXPECT_TRUE(view->GoToPage(9501)); // its own id: hidden and shown again
    EXPECT_EQ(g_log, (std::vector<std::string>{"hide 9501", "show 9501"}));
    EXPECT_TRUE(doc->first->IsWindowVisible());
}

TEST_F(WizardTest, ButtonsFollowTheCurrentPage)
{
    wxWindow* nextWnd = view->GetDlgItem(101);
    wxWindow* prevWnd = view->GetDlgItem(102);
    doc->first->EnableNext(true);
    EXPECT_TRUE(nextWnd->IsEnabled());
    EXPECT_FALSE(prevWnd->IsEnabled());
    doc->first->EnableNext(false);
    EXPECT_FALSE(nextWnd->IsEnabled());

    doc->second->m_finish = true;
    // The second page is not current yet, so it has to remember this state until GoToPage applies
    // it to the button. Next was not enabled for it and stays off.
    doc->second->EnablePrevious();
    view->GoToPage(9502);
    EXPECT_TRUE(prevWnd->IsEnabled());
    EXPECT_FALSE(nextWnd->IsEnabled());
    EXPECT_EQ(next->log[next->log.size() - 2], "SetCaption(Finish)");
    // Searching backwards from position 0 is a test for a prefix; the picture argument itself is
    // left open.
    EXPECT_EQ(next->log.back().rfind("SetPicture(", 0), 0u);
    bool prev = false, nxt = true;
    doc->second->GetButtonStates(prev, nxt);
    EXPECT_TRUE(prev);
    EXPECT_FALSE(nxt);
}

TEST_F(WizardTest, DocumentHintsReachEveryPage)
{
    // The second page is hidden all the while and must still get the hints.
    doc->UpdateAllViews(nullptr, 3);
    doc->UpdateAllViews(nullptr, 5);
    EXPECT_EQ(doc->first->hints, (std::vector<LPARAM>{0, 3, 5})) << "0 from the initial update";
    EXPECT_EQ(doc->second->hints, (std::vector<LPARAM>{0, 3, 5}));
}

TEST_F(WizardTest, LayoutPlacesPagesAsTheNumbersSay)
{
    struct Case {
        int cx, cy;
        wxSize initial;
        bool fills;
        wxRect expected;
    };
    // In a 400 by 300 client the page area starts at 27, 47 and is at most 346 by 181. A page is
    // centred by its initial size, then held to that area's left and top and to its greatest size.
    // For 500 by 200, x would be -50 and becomes 27, y is (300 - 200) / 2 = 50, and the height is
    // cut to 181 without centring again. For 100 by 80 the result is 150, 110 with nothing cut.
    const Case cases[] = {
        {400, 300, wxSize(500, 200), false, wxRect(27, 50, 346, 181)},
        {400, 300, wxSize(100, 80), false, wxRect(150, 110, 100, 80)},
        {400, 300, wxSize(100, 400), false, wxRect(150, 47, 100, 181)}, // clipped at the bottom, not moved up
        {400, 300, wxSize(100, 80), true, wxRect(27, 47, 346, 181)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWizardView::PageRect(c.cx, c.cy, c.initial, c.fills), c.expected) << c.initial.x << "x" << c.initial.y;

    wxSize client = view->m_hWnd->GetClientSize();
    ASSERT_GT(client.x, 300);
    EXPECT_EQ(doc->first->m_hWnd->GetRect(), CWizardView::PageRect(client.x, client.y, doc->first->GetInitialSize(), false));
    // The margins are 15: Next starts 100 + 15 = 115 from the right edge, Previous another 115
    // further left, and both start 30 + 15 = 45 above the bottom. The step list ends at client.y -
    // 60, which leaves 15 above the buttons.
    EXPECT_EQ(view->GetDlgItem(101)->GetRect(), wxRect(client.x - 115, client.y - 45, 100, 30));
    EXPECT_EQ(view->GetDlgItem(102)->GetRect(), wxRect(client.x - 230, client.y - 45, 100, 30));
    EXPECT_EQ(view->GetDlgItem(100)->GetRect(), wxRect(15, 15, client.x - 30, client.y - 75));
}

TEST_F(WizardTest, PagesSwallowEscapeAndEnterExceptInMultiLineEdits)
{
    auto* single = doc->first->GetDlgItem(1601);
    auto* multi = doc->first->GetDlgItem(1602);
    ASSERT_TRUE(dynamic_cast<wxTextCtrl*>(multi)->IsMultiLine());
    struct Case {
        wxWindow* target;
        WPARAM key;
        BOOL swallowed;
    };
    // TRUE means that the message is consumed. Return must get through to the multi-line edit, or
    // no line break could be typed there; ordinary keys pass in any case.
    const Case cases[] = {{single, VK_ESCAPE, TRUE}, {multi, VK_ESCAPE, TRUE}, {single, VK_RETURN, TRUE}, {multi, VK_RETURN, FALSE}, {single, 'A', FALSE}};
    for (const Case& c : cases) {
        MSG msg{c.target, WM_KEYDOWN, c.key, 0};
        EXPECT_EQ(doc->first->PreTranslateMessage(&msg), c.swallowed) << c.key;
    }
}

TEST_F(WizardTest, SaveIsDisabledAndClosingDeletesThePages)
{
    CCmdUI save(ID_FILE_SAVE);
    EXPECT_TRUE(frame->UpdateCommandUI(save));
    EXPECT_FALSE(save.m_bEnabled);

    view->GoToPage(9502);
    g_log.clear();
    view->CloseWizard();
    // Closing is completed while events are pumped. After this wait the pages are deleted, so
    // doc->first and doc->second must not be used any more.
    EXPECT_TRUE(PumpUntil([&] { return tmpl->GetDocuments().empty(); }));
    // Only the page that was current is told that it is hidden; the first page was already hidden.
    EXPECT_EQ(g_log, std::vector<std::string>{"hide 9502"});
    EXPECT_EQ(g_deleted, 2);
    EXPECT_TRUE(frame->GetChildFrames().empty());
}

TEST_F(WizardTest, DocumentWithoutPagesCannotBeShown)
{
    auto* empty = new CDocTemplate(
        280, [] { return new CEmptyDoc; }, [] { return new CMDIChildWnd; }, [] { return new CWizardView; });
    app->AddDocTemplate(empty);
    // The fixture's own wizard is still open, so the number of frames is compared with the one
    // before and not with zero. The failed opening must take back its frame and its document.
    size_t frames = frame->GetChildFrames().size();
    EXPECT_EQ(empty->OpenDocumentFile(wxString()), nullptr);
    EXPECT_EQ(frame->GetChildFrames().size(), frames);
    EXPECT_TRUE(empty->GetDocuments().empty());
}
