// The hyperlink control: its look under the pointer, opening addresses only
// through the safe opener, and the failure message.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "appui/hyperlink.h"
#include "fw_test_support.h"
#include "win32/paths.h"

namespace {
// Replaces the real pointer position, so a test can move the pointer without a mouse. The starting
// value lies far from the link.
class CTestLink : public CHyperLink {
public:
    wxPoint pointer{-1000, -1000};

protected:
    wxPoint GetPointerPosition() const override { return pointer; }
};

struct LinkFixture : ::testing::Test {
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "link");
        panel = new wxPanel(frame);
        new wxStaticText(panel, 700, "", wxPoint(10, 10), wxSize(200, 20));
        new wxStaticText(panel, 701, "Visit us", wxPoint(10, 40), wxSize(200, 20));
        parent.Attach(panel);
        // Nothing is really started: the arguments are recorded and launcherAnswer decides whether
        // the launch succeeds. The lambda captures this, so TearDown has to put the previous
        // launcher back.
        previous = SetShellLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return launcherAnswer;
        });
        frame->Show();
    }
    void TearDown() override
    {
        SetShellLauncher(previous);
        // The wrapper lets go of the panel before the frame destroys it. Destroy only schedules a
        // top-level window for deletion, and the pump afterwards lets that happen.
        parent.Detach();
        frame->Destroy();
        PumpEvents();
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CWnd parent;
    ShellLauncher previous;
    std::vector<std::vector<std::string>> launched;
    bool launcherAnswer = true;
};
} // namespace

TEST_F(LinkFixture, EmptyTextShowsTheAddressAndEmptyAddressTakesTheText)
{
    CTestLink a, b;
    // The address is set before the control is attached, because attaching is when an empty label
    // takes the address or an empty address takes the label.
    a.SetURL("https://example.org/update");
    ASSERT_TRUE(a.SubclassDlgItem(700, &parent));
    EXPECT_EQ(a.m_hWnd->GetLabel(), "https://example.org/update");
    EXPECT_EQ(a.m_hWnd->GetId(), 700);
    EXPECT_EQ(a.m_hWnd->GetToolTipText(), "https://example.org/update");
    ASSERT_TRUE(b.SubclassDlgItem(701, &parent));
    EXPECT_EQ(b.GetURL(), "Visit us");
    // The control was sized to its text.
    EXPECT_LT(b.m_hWnd->GetSize().x, 200);
    EXPECT_GT(b.m_hWnd->GetSize().x, 0);
    EXPECT_EQ(b.m_hWnd->GetPosition(), wxPoint(10, 40));
}

TEST_F(LinkFixture, PointerOverTheLinkTurnsItRedAndUnderlinedUntilItLeaves)
{
    CTestLink link;
    link.SetURL("https://example.org");
    ASSERT_TRUE(link.SubclassDlgItem(700, &parent));
    // Colours are written as 0xBBGGRR, so 0xEE0000 is a blue and 0x0000FF is the full red compared
    // with wxRED below.
    EXPECT_EQ(link.GetTextColour(), 0xEE0000u);
    EXPECT_FALSE(link.IsUnderlined());

    // Two pixels inside the link's corner. It has to be set before the motion event, since the
    // link looks the position up through GetPointerPosition.
    link.pointer = link.m_hWnd->GetScreenRect().GetPosition() + wxPoint(2, 2);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(link.m_hWnd);
    link.m_hWnd->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(link.GetTextColour(), 0x0000FFu);
    EXPECT_TRUE(link.IsUnderlined());
    EXPECT_TRUE(link.m_hWnd->GetFont().GetUnderlined());
    EXPECT_EQ(link.m_hWnd->GetForegroundColour(), *wxRED);

    PumpEvents();
    EXPECT_TRUE(link.m_bOverControl) << "still over it";
    link.pointer = wxPoint(-1000, -1000);
    // No leave event is sent; the link's own timer has to find the pointer gone. The timer must
    // also stop then, as checked at the end.
    EXPECT_TRUE(PumpUntil([&] { return !link.m_bOverControl; })) << "the 100 ms watch notices the pointer left";
    EXPECT_FALSE(link.IsUnderlined());
    EXPECT_EQ(link.GetTextColour(), 0xEE0000u);
    EXPECT_FALSE(link.IsTimerRunning(link.m_nTimerID));
}

TEST_F(LinkFixture, ClickOpensThroughTheSafeOpenerOnly)
{
    CTestLink link;
    link.SetURL("https://example.org/a b");
    ASSERT_TRUE(link.SubclassDlgItem(700, &parent));
    link.OnClicked();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://example.org/a b") << "one argument, no shell";
    EXPECT_TRUE(link.m_bVisited);
    EXPECT_EQ(link.GetTextColour(), 0x8B1A55u);

    // Lives to the end of the test, so its count goes on from the refused address to the failed
    // launch and reaches 2.
    MessageBoxRecorder boxes;
    CTestLink bad;
    // Holds an https address, but not at the start, so finding one somewhere in the text is not
    // enough to open it.
    bad.SetURL("sh -c 'rm -rf ~'; https://x");
    ASSERT_TRUE(bad.SubclassDlgItem(701, &parent));
    bad.OnClicked();
    EXPECT_EQ(launched.size(), 1u) << "refused before anything runs";
    EXPECT_FALSE(bad.m_bVisited);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_EQ(boxes.types[0], MB_ICONEXCLAMATION);

    launcherAnswer = false; // an allowed address whose opener fails
    // The first click left the link visited. Without this reset the check after the failed launch
    // could not tell whether that launch marked it.
    link.SetVisited(false);
    link.OnClicked();
    EXPECT_FALSE(link.m_bVisited);
    EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST(HyperLinkText, ErrorMessagesByCode)
{
    EXPECT_EQ(CHyperLink::ErrorText(26), "A sharing violation occurred. ");
    EXPECT_EQ(CHyperLink::ErrorText(2), "The specified file was not found.");
    EXPECT_EQ(CHyperLink::ErrorText(0), "The operating system is out\nof memory or resources.");
    // A code without a text of its own is named by its number.
    EXPECT_EQ(CHyperLink::ErrorText(77), "Unknown Error (77) occurred.");
    MessageBoxRecorder boxes;
    // Works on a link that has no window, and puts the fixed opening line before the text for the
    // code.
    CHyperLink().ReportError(26);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Unable to open hyperlink:\n\nA sharing violation occurred. ");
}
