// Anchoring of controls to the edges of a resizable dialog.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include "appui/anchor_logic.h"
#include "fw_test_support.h"

namespace {
// A client size and the placement expected there. The rectangle is checked for hidden controls
// too, so it can have a zero or negative width.
struct Step {
    int w, h;
    wxRect rect;
    bool visible;
};
struct Case {
    const char* name;
    // Sum of the edges held, as the cases show: 1 left, 2 top, 4 right, 8 bottom. So 7 = 1 + 2 + 4
    // holds left, top and right, and 12 = 4 + 8 holds right and bottom only.
    UINT flags;
    wxRect control; // in a 300 x 200 client area when anchored
    std::vector<Step> steps;
};
} // namespace

TEST(AnchorModel, KeepsEachEdgeAtTheDistanceItsFlagChooses)
{
    // In the first case the right edge is 20 + 270 = 290, 10 short of 300, and the bottom is 180,
    // 20 short of 200. At 400 x 300 the edges become 390 and 280, giving a size of 370 x 250. With
    // flags 12 the control starts 100 left of the right side, so at width 50 its left is 50 - 100
    // = -50 while its size stays.
    const Case cases[] = {
        {"15 stretches and keeps a 10 unit margin", 15, wxRect(20, 30, 270, 150),
         {{400, 300, wxRect(20, 30, 370, 250), true},
          {300, 200, wxRect(20, 30, 270, 150), true},
          {31, 200, wxRect(20, 30, 1, 150), true},
          {30, 200, wxRect(20, 30, 0, 150), false},      // narrower than left + margin: hidden
          {10, 200, wxRect(20, 30, -20, 150), false},
          {350, 220, wxRect(20, 30, 320, 170), true}}}, // shown again when it grows
        {"12 slides with the bottom right corner", 12, wxRect(200, 150, 80, 30),
         {{400, 300, wxRect(300, 250, 80, 30), true},
          {50, 40, wxRect(-50, -10, 80, 30), true}}},   // left and top below 0, still shown
        {"7 is a strip at the top", 7, wxRect(10, 10, 280, 20),
         {{500, 400, wxRect(10, 10, 480, 20), true},
          {300, 25, wxRect(10, 10, 280, 20), false}}},   // its bottom lies past the client area
        {"9 stays at the bottom left", 9, wxRect(10, 170, 60, 20),
         {{400, 300, wxRect(10, 270, 60, 20), true}}},
        {"6 stays at the top right", 6, wxRect(250, 10, 40, 20),
         {{400, 300, wxRect(350, 10, 40, 20), true}}},
        {"14 is a column at the right", 14, wxRect(260, 10, 30, 180),
         {{320, 260, wxRect(280, 10, 30, 240), true}}},
        // Flush with the right and bottom sides: offsets of 0 stay offsets.
        {"flush right stretching strip", 7, wxRect(0, 0, 300, 20),
         {{500, 300, wxRect(0, 0, 500, 20), true}, {100, 300, wxRect(0, 0, 100, 20), true}}},
        {"flush bottom right corner", 12, wxRect(220, 170, 80, 30),
         {{400, 300, wxRect(320, 270, 80, 30), true}, {250, 180, wxRect(170, 150, 80, 30), true}}},
        {"flush on all sides", 15, wxRect(0, 0, 300, 200),
         {{640, 480, wxRect(0, 0, 640, 480), true}}},
    };
    for (const Case& c : cases) {
        // Made once per case and used for all its steps, so each placement follows from the
        // original distances and not from the step before. That is why a control squeezed to width
        // -20 gets its full size back.
        CAnchorInfo info = CAnchorLogic::MakeAnchor(7, c.flags, c.control, 300, 200);
        CAnchorLogic::Placement same = CAnchorLogic::PlaceAnchor(info, 300, 200);
        // Placing at the size the anchor was made for must give back the starting rectangle.
        EXPECT_EQ(same.rect, c.control) << c.name;
        for (const Step& s : c.steps) {
            CAnchorLogic::Placement p = CAnchorLogic::PlaceAnchor(info, s.w, s.h);
            EXPECT_EQ(p.rect, s.rect) << c.name << " at " << s.w << "x" << s.h;
            EXPECT_EQ(p.visible, s.visible) << c.name << " at " << s.w << "x" << s.h;
        }
    }
}

TEST(AnchorWindows, MovesAndHidesRealControls)
{
    // The frame owns the panel and the panel owns both controls, so destroying the frame is enough
    // to free all four.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "anchors");
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    auto* strip = new wxPanel(panel, 501, wxPoint(0, 0), wxSize(300, 20));
    auto* corner = new wxPanel(panel, 502, wxPoint(220, 170), wxSize(80, 30));

    CAnchorLogic anchors;
    anchors.AddAnchor(501, 7); // no window yet: nothing recorded
    EXPECT_TRUE(anchors.m_anchors.empty());
    anchors.SetWindow(panel);
    anchors.AddAnchor(999, 15); // no such control
    EXPECT_TRUE(anchors.m_anchors.empty());
    EXPECT_EQ(anchors.GetControlHandle(501), strip);
    EXPECT_EQ(anchors.GetControlHandle(999), nullptr);
    // Set before the anchors are added, because their distances are measured against the client
    // size of that moment. Here both controls end flush with the right side, at distance 0.
    panel->SetClientSize(300, 200);
    anchors.AddAnchor(501, 7);
    anchors.AddAnchor(502, 12);
    ASSERT_EQ(anchors.m_anchors.size(), 2u);

    panel->SetClientSize(420, 260);
    anchors.RepositionAnchors();
    EXPECT_EQ(strip->GetRect(), wxRect(0, 0, 420, 20));
    // 420 - 80 = 340 and 260 - 30 = 230: the corner moves and keeps its size.
    EXPECT_EQ(corner->GetRect(), wxRect(340, 230, 80, 30));
    EXPECT_TRUE(strip->IsShown());

    panel->SetClientSize(300, 10);
    anchors.RepositionAnchors();
    EXPECT_FALSE(strip->IsShown()); // 20 high in a 10 high client
    panel->SetClientSize(300, 200);
    // A hidden control keeps its anchor, so the same call shows it again once there is room.
    anchors.RepositionAnchors();
    EXPECT_TRUE(strip->IsShown());
    // Destroy only queues a top-level window for deletion; pumping events lets it go before the
    // next test.
    frame->Destroy();
    PumpEvents();
}
