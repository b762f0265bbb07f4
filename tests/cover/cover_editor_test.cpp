// Editing the cover view without a window: clicks with modifier keys, drags,
// handles, z-order, insertion and its sizing, zoom limits and undo pushes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "cover/cover_classes.h"
#include "cover/image_obj.h"
#include "coveredit/cover_editor.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

// A booklet at a scale of one pixel per millimetre (100 units), zoom 1, with
// three rectangles A, B, C: A at 10..30 mm, B at 40..60 mm, C over B.
class CoverEditorTest : public ::testing::Test {
protected:
    // Coordinates are hundredths of a millimetre with y growing downwards as negative numbers. At
    // scale 0.01 and zoom 1 a pixel is 100 units, so the mouse point (20, 20) is (2000, -2000) on
    // the canvas.
    void SetUp() override
    {
        RegisterCoverClasses();
        doc.CreateCdLayout();
        ed.m_dScale = 0.01;
        ed.SetCanvas(kCanvasBooklet);
        auto& list = doc.FindCanvas(kCanvasBooklet)->m_objects;
        // The push order matters: the list runs from bottom to top, so C, added last, covers the
        // corner of B where both span 5000 to 6000.
        for (CoverRect r : {CoverRect{1000, -1000, 3000, -3000}, CoverRect{4000, -4000, 6000, -6000},
                            CoverRect{5000, -5000, 7000, -7000}})
            list.push_back(std::make_unique<CRectangleObj>(r, 0, 0xFFFFFF));
        // These pointers only observe; the canvas list owns the objects. A test that clears the
        // list or deletes an object must not use the matching pointer afterwards.
        a = list[0].get();
        b = list[1].get();
        c = list[2].get();
    }
    // Returns the objects from bottom to top as plain pointers, so a test can compare identity and
    // order in one step.
    std::vector<CBaseObject*> Order() const
    {
        std::vector<CBaseObject*> order;
        for (const auto& o : doc.FindCanvas(kCanvasBooklet)->m_objects)
            order.push_back(o.get());
        return order;
    }
    CPlakoraDoc doc;
    // Declared after doc because it is built from a reference to it: members are constructed in
    // this order and destroyed in reverse, so the document outlives the editor.
    CCoverEditor ed{doc};
    CBaseObject* a = nullptr;
    CBaseObject* b = nullptr;
    CBaseObject* c = nullptr;
};

} // namespace

TEST_F(CoverEditorTest, ClickSelectsByModifierKeys)
{
    struct Case {
        bool aSelected, bSelected;
        CoverPoint at;
        bool ctrl, shift;
        bool aAfter, bAfter;
    };
    // (20, 20) is the centre of A, away from the handles on its border. (45, 45) lies in B but
    // left of and above C, which starts at 50 mm, so no other object competes for the click.
    const CoverPoint onA{20, 20}, onB{45, 45};
    const Case cases[] = {
        {true, false, onB, false, false, false, true},   // plain click: only the clicked one
        {true, false, onB, false, true, true, true},     // Shift keeps the others
        {true, false, onB, true, false, true, true},     // Ctrl toggles on
        {true, true, onB, true, false, true, false},     // Ctrl toggles off
        {true, true, onA, false, false, true, false},    // a click on one of several: it alone
        {true, true, onA, false, true, true, true},      // with Shift the group stays
    };
    for (const Case& k : cases) {
        // All three flags are set again for each case, because the clicks of the previous case
        // changed them.
        a->m_bSelected = k.aSelected;
        b->m_bSelected = k.bSelected;
        c->m_bSelected = false;
        ed.OnLButtonDown(k.at, k.ctrl, k.shift);
        // State 2 is a press on an object; the tests below see 1 for a press on empty canvas and 3
        // for a press on a handle.
        EXPECT_EQ(ed.m_nDragState, 2);
        // A plain click on one of several selected objects can narrow the selection only at the
        // release. At the press it is not yet known whether a drag follows, and a drag has to move
        // the whole group.
        ed.OnLButtonUp(k.at);
        EXPECT_EQ(a->m_bSelected, k.aAfter) << k.at.x << k.ctrl << k.shift;
        EXPECT_EQ(b->m_bSelected, k.bAfter) << k.at.x << k.ctrl << k.shift;
    }
    EXPECT_TRUE(doc.m_undoStates.empty()) << "clicks push nothing";
}

TEST_F(CoverEditorTest, TopmostObjectWinsTheHitTest)
{
    // (5500, -5500) is inside both B and C, so the search has to prefer the later list entry. With
    // both flags false it only looks, which the zero selection count below confirms.
    EXPECT_EQ(ed.HitTestObjects(false, false, {5500, -5500}), c);
    // Horizontally the bounds are half open: for A, x = 1000 hits and x = 3000 misses. Two objects
    // that share an edge therefore never both claim a point on it.
    EXPECT_EQ(ed.HitTestObjects(false, false, {3000, -2000}), nullptr) << "right edge is outside";
    EXPECT_EQ(ed.HitTestObjects(false, false, {1000, -2000}), a) << "left edge is inside";
    EXPECT_EQ(ed.SelectedCount(), 0u);
    a->m_bSelected = true;
    // With both flags true the same search also changes the selection: C becomes selected, A loses
    // its mark, and B, which lies under the point too, stays unselected.
    EXPECT_EQ(ed.HitTestObjects(true, true, {5500, -5500}), c);
    EXPECT_TRUE(c->m_bSelected) << "the object found is the one selected";
    EXPECT_FALSE(b->m_bSelected);
    EXPECT_FALSE(a->m_bSelected) << "others are deselected";
}

TEST_F(CoverEditorTest, EmptyClickDeselectsAndABandSelectsWhatItTouches)
{
    ed.SelectAll();
    // (90, 90) is beyond C, which ends at 70 mm, so the press meets no object and starts a band.
    // Releasing at the same point leaves the band empty, and the selection is cleared.
    ed.OnLButtonDown({90, 90}, false, false);
    EXPECT_EQ(ed.m_nDragState, 1);
    ed.OnLButtonUp({90, 90});
    EXPECT_EQ(ed.SelectedCount(), 0u);

    // The band covers 3500 to 4100 units on both axes. It overlaps only the first millimetre of B,
    // so touching is enough and enclosing is not required; A ends at 3000 and C starts at 5000.
    ed.OnLButtonDown({35, 35}, false, false);
    ed.OnMouseMove({41, 41});
    ed.OnLButtonUp({41, 41});
    EXPECT_FALSE(a->m_bSelected);
    EXPECT_TRUE(b->m_bSelected);
    EXPECT_FALSE(c->m_bSelected);
    EXPECT_TRUE(doc.m_undoStates.empty());
}

TEST_F(CoverEditorTest, DragMovesTheWholeSelectionWithOneUndoState)
{
    a->m_bSelected = b->m_bSelected = true;
    // The press is on A without a modifier key. Because A is already selected, B stays selected as
    // well and both follow the mouse.
    ed.OnLButtonDown({20, 20}, false, false);
    ed.OnMouseMove({25, 22});
    // The second move must not add another undo state. The whole drag is +10 and +4 pixels, that
    // is +1000 and -400 units, so A's left edge goes from 1000 to 2000 and its top from -1000 to
    // -1400.
    ed.OnMouseMove({30, 24});
    ed.OnLButtonUp({30, 24});
    EXPECT_EQ(a->m_rcBounds, (CoverRect{2000, -1400, 4000, -3400}));
    EXPECT_EQ(b->m_rcBounds, (CoverRect{5000, -4400, 7000, -6400}));
    EXPECT_EQ(c->m_rcBounds, (CoverRect{5000, -5000, 7000, -7000}));
    EXPECT_EQ(doc.m_undoStates.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    doc.OnEditUndo();
    // Read back through the document and not through a, so the check holds whether or not undo
    // rebuilds the object list.
    auto* restored = doc.FindCanvas(kCanvasBooklet)->m_objects[0].get();
    EXPECT_EQ(restored->m_rcBounds, (CoverRect{1000, -1000, 3000, -3000}));
}

TEST_F(CoverEditorTest, EachHandleMovesItsOwnEdges)
{
    struct Case {
        int handle;
        CoverRect after;  // A (1000,-1000)-(3000,-3000) dragged by +5 mm, +2 mm down
    };
    // Handles are numbered row by row: 0, 1, 2 along the top, 3 and 4 at the left and right, 5, 6,
    // 7 along the bottom. A corner moves two edges, a side handle one. Handle 1 takes the 2 mm
    // down and ignores the 5 mm sideways, so only the top changes, from -1000 to -1200.
    const Case cases[] = {
        {0, {1500, -1200, 3000, -3000}}, {1, {1000, -1200, 3000, -3000}}, {2, {1000, -1200, 3500, -3000}},
        {3, {1500, -1000, 3000, -3000}}, {4, {1000, -1000, 3500, -3000}}, {5, {1500, -1000, 3000, -3200}},
        {6, {1000, -1000, 3000, -3200}}, {7, {1000, -1000, 3500, -3200}},
    };
    for (const Case& k : cases) {
        // Each case starts from the same rectangle; otherwise the drags would add up and the
        // expected bounds would not fit.
        a->m_rcBounds = {1000, -1000, 3000, -3000};
        a->m_bSelected = true;
        CoverPixelRect h = ed.GetHandleRect(*a, k.handle);
        // The grab point is a few pixels inside the handle, not at its corner. The edges must move
        // by the mouse's travel and not jump to the mouse position, or this offset would show up
        // in the result.
        CoverPoint grab{h.left + 3, h.top + 3};
        CBaseObject* hit = nullptr;
        ASSERT_EQ(ed.HitTestHandles(grab, &hit), k.handle);
        EXPECT_EQ(hit, a);
        ed.OnLButtonDown(grab, false, false);
        EXPECT_EQ(ed.m_nDragState, 3);
        ed.OnMouseMove({grab.x + 5, grab.y + 2});
        ed.OnLButtonUp({grab.x + 5, grab.y + 2});
        EXPECT_EQ(a->m_rcBounds, k.after) << "handle " << k.handle;
    }
    EXPECT_EQ(doc.m_undoStates.size(), 8u);
    // A is still selected here, so its handles react. Its left edge at half height gives a
    // horizontal cursor, its top left corner a diagonal one, and the centre, which has no handle,
    // the arrow.
    a->m_rcBounds = {1000, -1000, 3000, -3000};
    EXPECT_EQ(ed.CursorAt({10, 20}), CoverCursor::SizeWE);
    EXPECT_EQ(ed.CursorAt({10, 10}), CoverCursor::SizeNWSE);
    EXPECT_EQ(ed.CursorAt({20, 10}), CoverCursor::SizeNS);
    EXPECT_EQ(ed.CursorAt({20, 20}), CoverCursor::Arrow);
}

TEST_F(CoverEditorTest, ClickWithoutMovingPushesNothing)
{
    a->m_bSelected = true;
    // Pressing on a selected object prepares a drag, but the undo state has to wait for a real
    // movement. If it were pushed at the press, every click would leave an empty undo step and
    // mark the document as modified.
    ed.OnLButtonDown({20, 20}, false, false);
    ed.OnLButtonUp({20, 20});
    EXPECT_TRUE(doc.m_undoStates.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(CoverEditorTest, ArrowKeysMoveOnePixelAndPushOnlyWhenSomethingMoves)
{
    ed.OnArrowKey(1, 0);
    EXPECT_TRUE(doc.m_undoStates.empty()) << "nothing selected: no undo step";
    EXPECT_FALSE(doc.IsModified());
    b->m_bSelected = true;
    // One pixel down is 1 / (0.01 * 1) = 100 units, and down is negative, so the top goes from
    // -4000 to -4100.
    ed.OnArrowKey(0, 1);
    EXPECT_EQ(doc.m_undoStates.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(b->m_rcBounds, (CoverRect{4000, -4100, 6000, -6100}));
    ed.SetZoom(2.0f);
    // The step follows the zoom: 1 / (0.01 * 2) = 50 units, so the left edge goes from 4000 to
    // 3950.
    ed.OnArrowKey(-1, 0);
    EXPECT_EQ(b->m_rcBounds.left, 3950) << "one pixel is half a millimetre at zoom 2";
}

TEST_F(CoverEditorTest, ZOrderMovesTheSelectedObject)
{
    struct Case {
        int which;  // 0 a, 1 b, 2 c
        CoverZOrder order;
        std::vector<int> after;
    };
    // The last column lists indices into a, b, c from bottom to top. A sent backward from the
    // bottom and C brought forward from the top stay where they are.
    const Case cases[] = {
        {0, CoverZOrder::Front, {1, 2, 0}}, {0, CoverZOrder::Forward, {1, 0, 2}}, {0, CoverZOrder::Backward, {0, 1, 2}},
        {2, CoverZOrder::Back, {2, 0, 1}},  {2, CoverZOrder::Forward, {0, 1, 2}}, {1, CoverZOrder::Backward, {1, 0, 2}},
    };
    for (const Case& k : cases) {
        auto& list = doc.FindCanvas(kCanvasBooklet)->m_objects;
        // Sorting by the left edge (1000, 4000, 5000) restores the order a, b, c without
        // recreating anything: only the owning pointers change places, so a, b and c remain valid.
        std::sort(list.begin(), list.end(), [](const auto& l, const auto& r) { return l->m_rcBounds.left < r->m_rcBounds.left; });
        const std::vector<CBaseObject*> base{a, b, c};
        for (CBaseObject* o : base)
            o->m_bSelected = false;
        base[k.which]->m_bSelected = true;
        // Checked for the cases without effect too: what counts is that something is selected, not
        // that the order would change.
        ASSERT_TRUE(ed.CanArrange());
        ed.Arrange(k.order);
        std::vector<CBaseObject*> expected;
        for (int i : k.after)
            expected.push_back(base[i]);
        EXPECT_EQ(Order(), expected) << k.which << " " << static_cast<int>(k.order);
    }
    for (CBaseObject* o : {a, b, c})
        o->m_bSelected = false;
    EXPECT_FALSE(ed.CanArrange()) << "nothing selected";
}

TEST_F(CoverEditorTest, SeveralSelectedObjectsArrangeTogether)
{
    // Five objects a b c d e (bottom to top); the selected ones move as a
    // group and keep their own order.
    auto& list = doc.FindCanvas(kCanvasBooklet)->m_objects;
    list.push_back(std::make_unique<CRectangleObj>(CoverRect{8000, -8000, 9000, -9000}, 0, 0));
    list.push_back(std::make_unique<CRectangleObj>(CoverRect{9000, -9000, 9500, -9500}, 0, 0));
    // Used only to collect the bounds below. The first list.clear() destroys these objects, and
    // from then on neither base nor the fixture's a, b and c may be dereferenced.
    const std::vector<CBaseObject*> base{a, b, c, list[3].get(), list[4].get()};
    struct Case {
        std::vector<int> selected;
        CoverZOrder order;
        std::vector<int> after;
    };
    // Forward lifts each selected block over the one unselected object above it. With 1 and 2
    // selected, object 3 slips beneath both, giving 0 3 1 2 4; with 0 and 2 selected, each passes
    // its own neighbour, giving 1 0 3 2 4.
    const Case cases[] = {
        {{0, 2}, CoverZOrder::Front, {1, 3, 4, 0, 2}},
        {{2, 4}, CoverZOrder::Back, {2, 4, 0, 1, 3}},
        {{0, 2}, CoverZOrder::Forward, {1, 0, 3, 2, 4}},
        {{1, 2}, CoverZOrder::Forward, {0, 3, 1, 2, 4}},
        {{3, 4}, CoverZOrder::Forward, {0, 1, 2, 3, 4}},   // already on top
        {{1, 3}, CoverZOrder::Backward, {1, 0, 3, 2, 4}},
        {{0, 1}, CoverZOrder::Backward, {0, 1, 2, 3, 4}},  // already at the bottom
        {{0, 1}, CoverZOrder::Back, {0, 1, 2, 3, 4}},
    };
    // The list owns its objects: each case rebuilds them from their bounds.
    std::vector<CoverRect> bounds;
    for (CBaseObject* o : base)
        bounds.push_back(o->m_rcBounds);
    for (const Case& k : cases) {
        list.clear();
        std::vector<CBaseObject*> objects;
        for (const CoverRect& r : bounds) {
            list.push_back(std::make_unique<CRectangleObj>(r, 0, 0));
            objects.push_back(list.back().get());
        }
        for (int i : k.selected)
            objects[static_cast<std::size_t>(i)]->m_bSelected = true;
        // Emptied so that the count at the end of the case covers this Arrange alone.
        doc.m_undoStates.clear();
        ASSERT_TRUE(ed.CanArrange());
        ed.Arrange(k.order);
        std::vector<CBaseObject*> expected;
        for (int i : k.after)
            expected.push_back(objects[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Order(), expected) << k.selected[0] << "," << k.selected[1] << " " << static_cast<int>(k.order);
        EXPECT_EQ(doc.m_undoStates.size(), expected == objects ? 0u : 1u) << "an unchanged order pushes nothing";
    }
}

TEST_F(CoverEditorTest, ClipboardCommandsAndTheirUndoStates)
{
    EXPECT_FALSE(ed.CanPaste()) << "paste waits for the first copy";
    b->m_bSelected = true;
    ed.Copy();
    EXPECT_TRUE(doc.m_undoStates.empty());
    // Paste and Cut push one state each; Copy and the Delete without a selection push none, which
    // makes two. The list goes from three objects to four and back to three, so Cut took exactly
    // one.
    ed.Paste();
    ed.Cut();
    ed.Delete();  // nothing selected after the cut
    EXPECT_EQ(doc.m_undoStates.size(), 2u);
    EXPECT_EQ(doc.FindCanvas(kCanvasBooklet)->m_objects.size(), 3u);

    // Deleting the object whose handle is held ends the drag.
    a->m_bSelected = true;
    CoverPixelRect h = ed.GetHandleRect(*a, 7);
    ed.OnLButtonDown({h.left + 3, h.top + 3}, false, false);
    ASSERT_EQ(ed.m_nDragState, 3);
    ed.Delete();
    // A no longer exists at this point. The move and the release must find no drag in progress,
    // since the pointer held for it would refer to a destroyed object.
    ed.OnMouseMove({h.left + 9, h.top + 9});
    ed.OnLButtonUp({h.left + 9, h.top + 9});
    EXPECT_EQ(doc.FindCanvas(kCanvasBooklet)->m_objects.size(), 2u);
}

TEST_F(CoverEditorTest, NewRectanglesTakeTheBandAndTheColours)
{
    // Set before drawing, because the new rectangle takes over the editor's current pen colour.
    ed.m_clrPen = 0x0000FF;
    ed.SetDrawMode(CoverDrawMode::Rectangles);
    ed.OnLButtonDown({80, 80}, false, false);
    ed.OnLButtonUp({80, 80});
    auto& list = doc.FindCanvas(kCanvasBooklet)->m_objects;
    ASSERT_EQ(list.size(), 4u);
    auto& r = static_cast<CRectangleObj&>(*list.back());
    EXPECT_EQ(r.m_rcBounds, (CoverRect{8000, -8000, 8000, -8000})) << "a click makes a zero-size rectangle";
    EXPECT_EQ(r.m_clrPen, 0x0000FFu);
    // The drawing mode lasts for one object, which is why the tests that insert again call
    // SetDrawMode each time.
    EXPECT_EQ(ed.m_nDrawMode, 0) << "back to selection mode";
    EXPECT_EQ(doc.m_undoStates.size(), 1u);
}

TEST_F(CoverEditorTest, NewTextBoxesAreSizedToTheirTextOrNormalised)
{
    struct Case {
        CoverPoint from, to;
        LONG orientation;
        bool ok;
    };
    const Case cases[] = {
        {{80, 80}, {80, 80}, 0, true},      // click: measured box
        {{80, 80}, {80, 80}, 900, true},    // click, turned: width and height exchange
        {{90, 90}, {70, 70}, 0, true},      // drawn from bottom right to top left
        {{70, 70}, {90, 90}, 0, false},     // cancelled
    };
    for (const Case& k : cases) {
        doc.SetSelection(kCanvasBooklet, false);  // no handle under the click
        // Objects and undo states pile up over the cases, so each case compares with the counts
        // taken just before it.
        const std::size_t before = doc.FindCanvas(kCanvasBooklet)->m_objects.size();
        const std::size_t undo = doc.m_undoStates.size();
        // The hook stands in for the text dialog: it fills in the object and returns whether the
        // user accepted. It is replaced in every pass because it refers to the current case.
        ed.Hooks().editText = [&](CTextObj& t) {
            t.m_strText = "A";
            t.m_lf.lfOrientation = t.m_lf.lfEscapement = k.orientation;
            return k.ok;
        };
        ed.SetDrawMode(CoverDrawMode::Text);
        ed.OnLButtonDown(k.from, false, false);
        ed.OnMouseMove(k.to);
        ed.OnLButtonUp(k.to);
        auto& list = doc.FindCanvas(kCanvasBooklet)->m_objects;
        if (!k.ok) {
            EXPECT_EQ(list.size(), before);
            EXPECT_EQ(doc.m_undoStates.size(), undo);
            continue;
        }
        ASSERT_EQ(list.size(), before + 1);
        const CTextObj& t = static_cast<const CTextObj&>(*list.back());
        EXPECT_TRUE(t.m_bSelected);
        if (k.from == k.to) {
            CoverTextExtent e = MeasureCoverText(t.m_lf, "A");
            EXPECT_EQ(e.cy, 423);
            const bool turned = k.orientation == 900;
            // The click point is the top left corner in both cases. An orientation of 900 is a
            // quarter turn in tenths of a degree, so the line height e.cy becomes the width and
            // the text width e.cx the height.
            EXPECT_EQ(t.m_rcBounds, (CoverRect{8000, -8000, 8000 + (turned ? e.cy : e.cx), -8000 - (turned ? e.cx : e.cy)}));
        } else {
            EXPECT_EQ(t.m_rcBounds, (CoverRect{7000, -7000, 9000, -9000}));
        }
    }
}

TEST_F(CoverEditorTest, NewImagesAreSizedAtThreeHundredDotsPerInch)
{
    const std::string png = (fs::path(SvTestHome()) / "editor-pic.png").string();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 150);
    ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    ed.Hooks().chooseImage = [&](const std::string&) { return std::optional<std::string>(png); };
    ed.SetDrawMode(CoverDrawMode::Images);
    ed.OnLButtonDown({80, 80}, false, false);
    ed.OnLButtonUp({80, 80});
    auto& img = *doc.FindCanvas(kCanvasBooklet)->m_objects.back();
    EXPECT_EQ(img.m_nType, kObjectImage);
    // 300 by 150 pixels at 300 dots per inch are 1 by 0.5 inch, or 2540 by 1270 units. From (8000,
    // -8000) that gives a right edge of 10540 and a bottom of -9270.
    EXPECT_EQ(img.m_rcBounds, (CoverRect{8000, -8000, 10540, -9270}));
    ed.Hooks().chooseImage = [](const std::string&) { return std::optional<std::string>(); };
    ed.SetDrawMode(CoverDrawMode::Images);
    ed.OnLButtonDown({80, 80}, false, false);
    ed.OnLButtonUp({80, 80});
    EXPECT_EQ(doc.m_undoStates.size(), 1u) << "cancel changes nothing";
}

TEST_F(CoverEditorTest, PropertiesPushOnceAndDropOnCancel)
{
    bool ok = false;
    // The hook reads ok by reference, so the same function first acts as a cancelled dialog and
    // then as an accepted one.
    ed.Hooks().editRectangle = [&](CRectangleObj& r) {
        r.m_clrFill = 0x123456;
        return ok;
    };
    ed.ShowProperties({20, 20});
    // Cancelling leaves no undo state, yet the object under the point has become selected.
    EXPECT_TRUE(doc.m_undoStates.empty());
    EXPECT_TRUE(a->m_bSelected);
    ok = true;
    ed.ShowProperties({20, 20});
    EXPECT_EQ(doc.m_undoStates.size(), 1u);
    EXPECT_EQ(static_cast<CRectangleObj*>(a)->m_clrFill, 0x123456u);
    ed.ShowProperties({95, 95});  // nothing there
    EXPECT_EQ(doc.m_undoStates.size(), 1u);
}

TEST_F(CoverEditorTest, ZoomStaysWithinItsBounds)
{
    // Far more wheel steps than the range needs, so the zoom has to stop at its limit. The way
    // down takes twice as many because it crosses the whole range.
    for (int i = 0; i < 200; ++i)
        ed.OnMouseWheel(120);
    EXPECT_EQ(ed.m_fZoom, CCoverEditor::kMaxZoom);
    // At the largest zoom the canvas size in pixels must still be a positive number.
    EXPECT_GT(ed.TotalSize().x, 0);
    for (int i = 0; i < 400; ++i)
        ed.OnMouseWheel(-120);
    EXPECT_EQ(ed.m_fZoom, CCoverEditor::kMinZoom);
    // A NaN compares false with both limits, so a plain range check would let it through and spoil
    // every later conversion.
    ed.SetZoom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ed.m_fZoom, CCoverEditor::kMinZoom);

    ed.ZoomToFit(121, 500);  // 121 mm wide at 1 px/mm: exactly fits the booklet
    EXPECT_FLOAT_EQ(ed.m_fZoom, 1.0f);
    // A window without size, like the canvas without width below, gives no usable ratio, so the
    // zoom keeps its last value.
    ed.ZoomToFit(0, 0);
    EXPECT_FLOAT_EQ(ed.m_fZoom, 1.0f);
    doc.FindCanvas(kCanvasBooklet)->m_nWidth = 0;
    ed.ZoomToFit(100, 100);
    EXPECT_FLOAT_EQ(ed.m_fZoom, 1.0f) << "a canvas without size leaves the zoom alone";
}

TEST_F(CoverEditorTest, MissingCanvasFallsBackToTheLowestKind)
{
    ed.m_nCanvas = 3;
    doc.m_canvases.erase(doc.m_canvases.begin());  // the disc
    // Changing the document's list does not inform the editor. OnUpdate is where it notices that
    // its canvas is gone and picks another.
    ed.OnUpdate();
    EXPECT_EQ(ed.m_nCanvas, kCanvasBooklet);
    doc.ClearContents();
    ed.OnUpdate();
    EXPECT_EQ(ed.m_nCanvas, 4);
    EXPECT_EQ(ed.TotalSize(), (CoverPoint{0, 0}));
    // With no canvas at all, mouse and keyboard input must simply do nothing. There is no
    // expectation here: getting through the calls is the test.
    ed.OnLButtonDown({5, 5}, false, false);
    ed.OnArrowKey(1, 0);
    ed.OnLButtonUp({5, 5});
}

TEST_F(CoverEditorTest, TextBoxMeasureStopsAfterTheFirstEmptyLine)
{
    doc.m_fields.SetAt("disctitle", "WWWWWW");
    CTextObj text(CoverRect{});
    struct Case {
        const char* text;
        const char* widest;
        int lines;
    };
    // The width is that of the widest counted line and the height 423 per line. In the second case
    // the empty line is the second and last one counted, so the box is 846 high and only as wide
    // as A.
    const Case cases[] = {
        {"A\r\nBBBB", "BBBB", 2},
        {"A\r\n\r\nBBBB", "A", 2},         // the empty line counts, what follows does not
        {"<disctitle>\r\nA", "WWWWWW", 2},  // placeholders are measured expanded
    };
    for (const Case& c : cases) {
        text.m_strText = c.text;
        CoverTextExtent e = ed.MeasureTextBox(text);
        // The expected width is measured with the same font, so the test does not depend on the
        // fonts installed.
        EXPECT_EQ(e.cx, MeasureCoverText(text.m_lf, c.widest).cx) << c.text;
        EXPECT_EQ(e.cy, 423 * c.lines) << c.text;
    }
}
