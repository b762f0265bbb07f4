/*
 * Turns mouse, key and menu input into changes of the shown canvas. A button press picks a drag
 * state, mouse moves act on it step by step and the release finishes it by selecting, inserting or
 * settling a click. Client pixels pass through DeviceToCanvas, which adds the scroll offset and
 * undoes scale and zoom, before they meet object bounds in 0.01 mm. Selection is a flag on the
 * objects themselves. Editing commands push an undo step before they alter the document, then mark
 * it modified and ask the window to repaint.
 */
#include "coveredit/cover_editor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cover/cover_strings.h"
#include "cover/image_obj.h"

namespace {

// String numbers that Push looks up with CoverString to describe an undo step.
constexpr UINT IDS_ADDED_TEXT = 126;
constexpr UINT IDS_ADDED_RECTANGLE = 127;
constexpr UINT IDS_ADDED_IMAGE = 130;
constexpr UINT IDS_DELETE = 132;
constexpr UINT IDS_MOVE = 133;
constexpr UINT IDS_PASTE = 134;
constexpr UINT IDS_CHANGE_PROPERTIES = 135;
constexpr UINT IDS_CUT = 137;
constexpr UINT IDS_ARRANGE = 138;

CoverRect Normalized(const CoverRect& r)
{
    // y grows upwards, but hit tests compare as the window does: left <= right
    // and top <= bottom.
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// Callers do their sums in long long and narrow them here, so a coordinate past the 32-bit range
// stops at the limit instead of wrapping to the other side.
LONG Saturate(long long v)
{
    return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The document is held by reference and must outlive the editor. A hook may be left empty, as each
// is tested before it is called.
CCoverEditor::CCoverEditor(CPlakoraDoc& doc, CCoverEditorHooks hooks) : m_doc(doc), m_hooks(std::move(hooks)) {}

CCanvas* CCoverEditor::Canvas() const
{
    // 4 stands for no canvas, so callers get null here and return early.
    if (m_nCanvas < 0 || m_nCanvas > 3)
        return nullptr;
    return m_doc.FindCanvas(static_cast<SHORT>(m_nCanvas));
}

void CCoverEditor::Push(UINT descriptionId)
{
    // Call this before altering the document, so that the step holds the state to go back to.
    m_doc.PushUndoState(CoverString(descriptionId), true);
}

void CCoverEditor::Invalidate()
{
    if (m_hooks.invalidate)
        m_hooks.invalidate();
}

void CCoverEditor::ScrollSizesChanged()
{
    if (m_hooks.scrollSizesChanged)
        m_hooks.scrollSizesChanged();
    Invalidate();
}

void CCoverEditor::OnUpdate()
{
    // Objects that left the document with an undo or a reload must not stay
    // grabbed.
    m_pHandleObject = nullptr;
    // m_nHandle may keep an old number: ResizeObject reads it only while m_pHandleObject is set.
    m_pPressedSelected = nullptr;
    m_nDragState = 0;
    // If kind 2 was shown and the document now has 1 and 3, the search ends at 1.
    if (!Canvas()) {
        m_nCanvas = 4;
        for (LONG kind = 0; kind <= 3; ++kind)
            if (HasCanvas(kind)) {
                m_nCanvas = kind;
                break;
            }
    }
    ScrollSizesChanged();
}

void CCoverEditor::SetCanvas(LONG kind)
{
    if (!HasCanvas(kind))
        return;
    m_nCanvas = kind;
    ScrollSizesChanged();
}

void CCoverEditor::SetZoom(float zoom)
{
    // Comparisons with NaN are false, so the negated test catches it where zoom < kMinZoom would
    // let it through.
    if (!(zoom >= kMinZoom))  // also NaN
        zoom = kMinZoom;
    m_fZoom = std::min(zoom, kMaxZoom);
    ScrollSizesChanged();
}

void CCoverEditor::ZoomToFit(LONG clientWidth, LONG clientHeight)
{
    CCanvas* canvas = Canvas();
    if (!canvas || canvas->m_nWidth <= 0 || canvas->m_nHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return;
    // The client area is turned into canvas units and the smaller ratio wins, so both sides fit.
    // At 0.0378 pixels per 0.01 mm, 800 x 600 pixels is about 21167 x 15875 units; a 12000 x 12000
    // canvas gives 1.76 and 1.32, and 1.32 is used.
    float cw = static_cast<float>(clientWidth / m_dScale), ch = static_cast<float>(clientHeight / m_dScale);
    float zx = cw / static_cast<float>(canvas->m_nWidth), zy = ch / static_cast<float>(canvas->m_nHeight);
    SetZoom(zy > zx ? zx : zy);
}

CoverPoint CCoverEditor::TotalSize() const
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return {};
    return {static_cast<LONG>(std::lround(CoverZoom(canvas->m_nWidth, m_fZoom) * m_dScale)),
            static_cast<LONG>(std::lround(CoverZoom(canvas->m_nHeight, m_fZoom) * m_dScale))};
}

CoverMapping CCoverEditor::Mapping(bool scrolled) const
{
    CoverMapping map{m_dScale, 0, 0};
    if (scrolled) {
        map.originX = -m_ptScroll.x;
        map.originY = -m_ptScroll.y;
    }
    return map;
}

CoverPoint CCoverEditor::DeviceToCanvas(CoverPoint client) const
{
    // The scroll offset is added first, then the point is rounded to whole page units before the
    // zoom is divided out. y changes sign because canvas y grows upwards. At 96 dpi and zoom 2,
    // unscrolled client point (96, 96) is 2540 page units each way and becomes (1270, -1270).
    double lx = std::round((client.x + m_ptScroll.x) / m_dScale);
    double ly = -std::round((client.y + m_ptScroll.y) / m_dScale);
    return {Saturate(static_cast<long long>(std::trunc(lx / m_fZoom))),
            Saturate(static_cast<long long>(std::trunc(ly / m_fZoom)))};
}

CoverPixelRect CCoverEditor::GetHandleRect(const CBaseObject& obj, int i) const
{
    // The mapping leaves out scrolling, so HitTestHandles adds the scroll offset to the client
    // point instead.
    return CoverHandleRect(obj.m_rcBounds, i, m_fZoom, Mapping(false));
}

int CCoverEditor::HitTestHandles(CoverPoint client, CBaseObject** object) const
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return -1;
    // Objects are tried in list order, so where handles overlap the earlier object in the list
    // wins. object is written on a hit alone.
    for (const auto& obj : canvas->m_objects) {
        if (!obj->m_bSelected)
            continue;
        for (int i = 0; i < 8; ++i) {
            CoverPixelRect r = GetHandleRect(*obj, i);
            if (r.Contains(client.x + m_ptScroll.x, client.y + m_ptScroll.y)) {
                if (object)
                    *object = obj.get();
                return i;
            }
        }
    }
    return -1;
}

CBaseObject* CCoverEditor::HitTestObjects(bool selectFirst, bool deselectOthers, CoverPoint pt)
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return nullptr;
    CBaseObject* result = nullptr;
    for (const auto& obj : canvas->m_objects) {
        CoverRect r = Normalized(obj->m_rcBounds);
        // Right and bottom edges are outside, so a point on the shared edge of two adjoining
        // objects belongs to one of them.
        bool inside = pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
        if (inside)
            result = obj.get();  // the last one found lies on top
        // Objects under the point keep their marks even when another covers them, so more than one
        // can stay selected.
        if (deselectOthers && !inside)
            obj->m_bSelected = false;
    }
    // The object selected is the one returned (the topmost), so the marks show
    // the object whose properties open.
    if (selectFirst && result)
        result->m_bSelected = true;
    return result;
}

void CCoverEditor::SelectInBand(const CoverRect& band)
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return;
    CoverRect b = Normalized(band);
    for (const auto& obj : canvas->m_objects) {
        CoverRect r = Normalized(obj->m_rcBounds);
        // This replaces earlier marks, on or off. Touching edges do not count: an object from 0 to
        // 100 and a band from 100 to 200 give 100 < 100, which is false.
        obj->m_bSelected = std::max(r.left, b.left) < std::min(r.right, b.right) &&
                           std::max(r.top, b.top) < std::min(r.bottom, b.bottom);
    }
}

CoverCursor CCoverEditor::CursorAt(CoverPoint client) const
{
    // Opposite handles add up to 7 and share a cursor, as 0 and 7 do for the two corners on one
    // diagonal.
    switch (HitTestHandles(client, nullptr)) {
    case 1: case 6: return CoverCursor::SizeNS;
    case 2: case 5: return CoverCursor::SizeNESW;
    case 3: case 4: return CoverCursor::SizeWE;
    case 0: case 7: return CoverCursor::SizeNWSE;
    default: return CoverCursor::Arrow;
    }
}

void CCoverEditor::OnLButtonDown(CoverPoint p, bool ctrl, bool shift)
{
    m_ptBandStart = m_ptBandEnd = m_ptLast = p;
    m_bNoMoveYet = true;
    m_pPressedSelected = nullptr;
    CBaseObject* handleObject = nullptr;
    // Handles are tried before objects and in every draw mode, so a handle lying over another
    // object can still be grabbed.
    int handle = HitTestHandles(p, &handleObject);
    if (handle >= 0) {
        m_nHandle = handle;
        m_pHandleObject = handleObject;
        m_nDragState = 3;
    } else {
        CBaseObject* o = HitTestObjects(false, false, DeviceToCanvas(p));
        // A band is the starting assumption. It becomes a move only in select mode with an object
        // under the pointer, so in a drawing mode a new object can be started on top of an old
        // one.
        m_nDragState = 1;
        if (o && m_nDrawMode == 0) {
            if (ctrl) {
                o->m_bSelected = !o->m_bSelected;
            } else if (!o->m_bSelected && !shift) {
                m_doc.SetSelection(static_cast<SHORT>(m_nCanvas), false);
                o->m_bSelected = true;
            } else if (shift) {
                o->m_bSelected = true;
            } else {
                // Already selected: a drag moves the whole selection, a
                // click without moving selects this object alone.
                m_pPressedSelected = o;
            }
            m_nDragState = 2;
        }
    }
    Invalidate();
}

void CCoverEditor::OnMouseMove(CoverPoint p)
{
    switch (m_nDragState) {
    case 1:
        m_ptBandEnd = p;
        Invalidate();
        break;
    case 2:
        // The first move of a drag pushes the undo step, so the whole drag is undone at once and a
        // plain click leaves none.
        if (m_bNoMoveYet)
            Push(IDS_MOVE);
        MoveSelection(m_ptLast, p);
        Modified();
        break;
    case 3:
        if (m_bNoMoveYet)
            Push(IDS_MOVE);
        ResizeObject(m_ptLast, p);
        Modified();
        break;
    default: break;
    }
    // Steps run from the last point, yet rounding does not add up because both ends are converted
    // whole. At 96 dpi and zoom 1, pixels 0, 1 and 2 are units 0, 26 and 53: steps of 26 and 27
    // still total 53.
    m_ptLast = p;
    m_bNoMoveYet = false;
}

void CCoverEditor::OnLButtonUp(CoverPoint p)
{
    if (m_nDragState == 1) {
        m_ptBandEnd = p;
        CoverPoint a = DeviceToCanvas(m_ptBandStart), b = DeviceToCanvas(m_ptBandEnd);
        // The corners stay in drawing order. SelectInBand, InsertText and InsertImage put them the
        // usual way round, while InsertRectangle stores them as drawn.
        CoverRect r{a.x, a.y, b.x, b.y};
        switch (m_nDrawMode) {
        case 0:
            // Without a move this was a click on empty canvas, which clears the selection.
            if (m_bNoMoveYet)
                m_doc.SetSelection(static_cast<SHORT>(m_nCanvas), false);
            else
                SelectInBand(r);
            break;
        case 1: InsertRectangle(r); break;
        case 2: InsertText(r); break;
        case 3: InsertImage(r); break;
        default: break;
        }
        // A drawing mode lasts for one band, even when its dialog is cancelled.
        m_nDrawMode = 0;
    } else if (m_nDragState == 2 && m_bNoMoveYet && m_pPressedSelected) {
        // Only an object still on the canvas is touched (a key may have
        // deleted it while the button was down).
        CCanvas* canvas = Canvas();
        // The search compares addresses alone, so the pointer is not followed until the object is
        // known to exist.
        const bool present = canvas && std::any_of(canvas->m_objects.begin(), canvas->m_objects.end(),
                                                   [this](const auto& o) { return o.get() == m_pPressedSelected; });
        if (present) {
            m_doc.SetSelection(static_cast<SHORT>(m_nCanvas), false);
            m_pPressedSelected->m_bSelected = true;
        }
    }
    m_nDragState = 0;
    m_pHandleObject = nullptr;
    m_pPressedSelected = nullptr;
    Invalidate();
}

void CCoverEditor::OnArrowKey(int dx, int dy)
{
    // Nothing to move: no undo step and no change to the document.
    if (SelectedCount() == 0 || (dx == 0 && dy == 0))
        return;
    Push(IDS_MOVE);
    // The key is played as a mouse move of one pixel: dx = -1 goes from x 1 to x 0. At 96 dpi and
    // zoom 1 that is 26 or 27 units, and the step shrinks as the zoom grows.
    CoverPoint from{dx < 0 ? 1 : 0, dy < 0 ? 1 : 0};
    CoverPoint to{dx > 0 ? 1 : 0, dy > 0 ? 1 : 0};
    MoveSelection(from, to);
    Modified();
}

void CCoverEditor::MoveSelection(CoverPoint from, CoverPoint to)
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return;
    // Undo step and modified flag are left to the callers, since a drag calls this many times for
    // a single step.
    CoverPoint a = DeviceToCanvas(from), b = DeviceToCanvas(to);
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    for (const auto& obj : canvas->m_objects) {
        if (!obj->m_bSelected)
            continue;
        CoverRect& r = obj->m_rcBounds;
        r = {Saturate(r.left + dx), Saturate(r.top + dy), Saturate(r.right + dx), Saturate(r.bottom + dy)};
    }
    Invalidate();
}

void CCoverEditor::ResizeObject(CoverPoint from, CoverPoint to)
{
    if (!m_pHandleObject)
        return;
    CoverPoint a = DeviceToCanvas(from), b = DeviceToCanvas(to);
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    CoverRect& r = m_pHandleObject->m_rcBounds;
    auto addX = [dx](LONG& v) { v = Saturate(v + dx); };
    auto addY = [dy](LONG& v) { v = Saturate(v + dy); };
    // Handles count row by row from the top left: 0 to 2 along the top, 3 and 4 at the sides, 5 to
    // 7 along the bottom. An edge may be dragged past its opposite, leaving the bounds reversed;
    // the hit tests therefore normalise them first.
    switch (m_nHandle) {
    case 0: addY(r.top); addX(r.left); break;
    case 1: addY(r.top); break;
    case 2: addY(r.top); addX(r.right); break;
    case 3: addX(r.left); break;
    case 4: addX(r.right); break;
    case 5: addY(r.bottom); addX(r.left); break;
    case 6: addY(r.bottom); break;
    case 7: addY(r.bottom); addX(r.right); break;
    default: break;
    }
    Invalidate();
}

void CCoverEditor::ReleaseDeletedHandle()
{
    // A key can delete the object whose handle the mouse still holds.
    if (m_pHandleObject && m_pHandleObject->m_bSelected) {
        m_pHandleObject = nullptr;
        m_nDragState = 0;
    }
}

std::size_t CCoverEditor::SelectedCount() const
{
    return m_doc.GetSelectedCount(static_cast<SHORT>(m_nCanvas));
}

void CCoverEditor::Delete()
{
    // Testing first keeps a key press with nothing selected from leaving an empty undo step.
    if (SelectedCount() == 0)
        return;
    Push(IDS_DELETE);
    DeleteSelection();
}

void CCoverEditor::Cut()
{
    if (SelectedCount() == 0)
        return;
    Push(IDS_CUT);
    // The copy must be made while the selected objects are still on the canvas.
    m_doc.CopySelection(static_cast<SHORT>(m_nCanvas));
    DeleteSelection();
}

void CCoverEditor::DeleteSelection()
{
    // This must come before the deletion, because it reads the selected flag of the object held by
    // the mouse.
    ReleaseDeletedHandle();
    m_doc.DeleteSelection(static_cast<SHORT>(m_nCanvas));
    Modified();
    Invalidate();
}

void CCoverEditor::Copy()
{
    // With nothing selected, the earlier clipboard content stays.
    if (SelectedCount() == 0)
        return;
    m_doc.CopySelection(static_cast<SHORT>(m_nCanvas));
}

void CCoverEditor::Paste()
{
    if (!CanPaste() || !Canvas())
        return;
    Push(IDS_PASTE);
    m_doc.PasteObjects(static_cast<SHORT>(m_nCanvas));
    Modified();
    Invalidate();
}

void CCoverEditor::SelectAll()
{
    m_doc.SetSelection(static_cast<SHORT>(m_nCanvas), true);
    Invalidate();
}

void CCoverEditor::Arrange(CoverZOrder order)
{
    CCanvas* canvas = Canvas();
    if (!canvas || !CanArrange())
        return;
    // The new order is worked out on the object pointers first, so that an
    // order that stays as it was pushes no undo step.
    const auto& list = canvas->m_objects;
    std::vector<CBaseObject*> z;
    for (const auto& o : list)
        z.push_back(o.get());
    const std::vector<CBaseObject*> before = z;
    auto selected = [](const CBaseObject* o) { return o->m_bSelected; };
    switch (order) {
    // The list runs from bottom to top, and a stable partition keeps the order within both groups.
    // With A and C selected, A b C d becomes b d A C for Front and A C b d for Back.
    case CoverZOrder::Front: std::stable_partition(z.begin(), z.end(), [&](auto* o) { return !selected(o); }); break;
    case CoverZOrder::Back: std::stable_partition(z.begin(), z.end(), selected); break;
    // Walking from the top down lets a group move as one: with A and B selected, A B c becomes A c
    // B, then c A B. The other direction would leave A behind.
    case CoverZOrder::Forward:
        // Each selected object steps over the unselected one above it; a
        // selected group already on top stays.
        for (std::size_t i = z.size(); i-- > 1;)
            if (selected(z[i - 1]) && !selected(z[i]))
                std::swap(z[i - 1], z[i]);
        break;
    // The mirror image of Forward, walked from the bottom up: with B and C selected, a B C becomes
    // B a C, then B C a.
    case CoverZOrder::Backward:
        for (std::size_t i = 1; i < z.size(); ++i)
            if (selected(z[i]) && !selected(z[i - 1]))
                std::swap(z[i - 1], z[i]);
        break;
    }
    if (z == before)
        return;
    Push(IDS_ARRANGE);
    // The snapshot did not touch the list: reorder the owned objects to z.
    auto& owned = canvas->m_objects;
    std::vector<std::unique_ptr<CBaseObject>> reordered;
    reordered.reserve(owned.size());
    for (CBaseObject* o : z) {
        // z holds the same pointers as owned, so the search succeeds. Slots already moved from are
        // null and cannot match; the canvas must not be read until owned is replaced.
        auto it = std::find_if(owned.begin(), owned.end(), [o](const auto& p) { return p.get() == o; });
        reordered.push_back(std::move(*it));
    }
    owned = std::move(reordered);
    Modified();
    Invalidate();
}

void CCoverEditor::ShowProperties(CoverPoint client)
{
    // The click also changes the selection, and that stays even if the dialog is cancelled.
    CBaseObject* obj = HitTestObjects(true, true, DeviceToCanvas(client));
    if (!obj)
        return;
    bool ok = false;
    std::optional<std::string> path;
    switch (obj->m_nType) {
    case kObjectRectangle:
        // The hook is tested before the push, so a missing dialog leaves no undo step behind.
        if (!m_hooks.editRectangle)
            return;
        // The dialog edits the object in place, so the undo step has to exist before it opens; a
        // cancel drops it again below.
        Push(IDS_CHANGE_PROPERTIES);
        ok = m_hooks.editRectangle(static_cast<CRectangleObj&>(*obj));
        break;
    case kObjectText:
        if (!m_hooks.editText)
            return;
        Push(IDS_CHANGE_PROPERTIES);
        ok = m_hooks.editText(static_cast<CTextObj&>(*obj));
        break;
    case kObjectImage:
        if (!m_hooks.chooseImage)
            return;
        Push(IDS_CHANGE_PROPERTIES);
        path = m_hooks.chooseImage(static_cast<CImageObj&>(*obj).m_strPath);
        ok = path.has_value();
        break;
    default: return;
    }
    if (!ok) {
        m_doc.DropLastUndoState();
        Invalidate();
        return;
    }
    if (path)
        static_cast<CImageObj&>(*obj).SetImagePath(*path);
    Modified();
    Invalidate();
}

void CCoverEditor::InsertRectangle(const CoverRect& r)
{
    CCanvas* canvas = Canvas();
    if (!canvas)
        return;
    Push(IDS_ADDED_RECTANGLE);
    // Appending puts the object on top of the others. Unlike text and images, it is not marked
    // selected here.
    canvas->m_objects.push_back(std::make_unique<CRectangleObj>(r, m_clrPen, m_clrFill));
    Modified();
    Invalidate();
}

CoverTextExtent CCoverEditor::MeasureTextBox(const CTextObj& obj)
{
    CoverTextExtent total;
    // Placeholders are expanded first, so the size fits the text they stand for. The widest line
    // gives the width and the heights add up: 3000 x 500 and 2000 x 500 make 3000 x 1000.
    for (const std::string& line : SplitCoverTextLines(m_doc.ExpandPlaceholders(obj.m_strText))) {
        CoverTextExtent e = MeasureCoverText(obj.m_lf, line);
        total.cx = std::max(total.cx, e.cx);
        total.cy += e.cy;
        if (line.empty())
            break;
    }
    return total;
}

void CCoverEditor::InsertText(const CoverRect& band)
{
    CCanvas* canvas = Canvas();
    if (!canvas || !m_hooks.editText)
        return;
    // A box drawn right-to-left or bottom-to-top is stored the usual way
    // round, so its text lies inside it.
    CoverRect r = NormalizeCoverBox(band);
    auto obj = std::make_unique<CTextObj>(r);
    // The object is not in the document yet, so a cancel just frees it and the undo step can wait
    // until OK.
    if (!m_hooks.editText(*obj))
        return;
    Push(IDS_ADDED_TEXT);
    if (r.right == r.left || r.bottom == r.top) {
        CoverTextExtent e = MeasureTextBox(*obj);
        CoverRect& b = obj->m_rcBounds;
        // Orientation is in tenths of a degree, so multiples of 1800 are level text and other
        // angles swap width and height. For a click and a text of 3000 x 500, level text gets a
        // box 3000 wide and 500 high, text at 900 one 500 wide and 3000 high. bottom is lowered
        // because y grows upwards.
        if (obj->m_lf.lfOrientation % 1800 == 0) {
            b.right = Saturate(static_cast<long long>(b.left) + e.cx);
            b.bottom = Saturate(static_cast<long long>(b.bottom) - e.cy);
        } else {
            b.right = Saturate(static_cast<long long>(b.left) + e.cy);
            b.bottom = Saturate(static_cast<long long>(b.bottom) - e.cx);
        }
    }
    obj->m_bSelected = true;
    canvas->m_objects.push_back(std::move(obj));
    Modified();
    Invalidate();
}

void CCoverEditor::InsertImage(const CoverRect& band)
{
    CCanvas* canvas = Canvas();
    if (!canvas || !m_hooks.chooseImage)
        return;
    std::optional<std::string> path = m_hooks.chooseImage(std::string());
    if (!path)
        return;
    Push(IDS_ADDED_IMAGE);
    // Normalised like a text box: the picture is never stored mirrored.
    CoverRect r = NormalizeCoverBox(band);
    auto obj = std::make_unique<CImageObj>(r, *path);
    // A click or a band without area takes the picture's size at 300 pixels per inch: 600 pixels
    // become 600 * 2540 / 300 = 5080 units, or 50.8 mm. Without a loaded image the box stays as
    // drawn.
    if ((r.right == r.left || r.bottom == r.top) && obj->m_image) {
        obj->m_rcBounds.right = Saturate(static_cast<long long>(r.left) + obj->m_image->nWidth * 2540LL / 300);
        obj->m_rcBounds.bottom = Saturate(static_cast<long long>(r.bottom) - obj->m_image->nHeight * 2540LL / 300);
    }
    obj->m_bSelected = true;
    canvas->m_objects.push_back(std::move(obj));
    Modified();
    Invalidate();
}
