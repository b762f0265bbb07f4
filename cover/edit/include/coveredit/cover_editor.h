#pragma once
// The editing logic of the cover view, free of windows: which canvas is shown
// at which zoom, selection by click and band, moving and resizing by handles
// and arrow keys, z-order, clipboard commands and inserting new objects. The
// window passes client points (pixels) and modifier keys and repaints when
// told; dialogs are reached through hooks.
#include <functional>
#include <optional>
#include <string>

#include "cover/plakora_doc.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "coverdraw/cover_painter.h"

struct CoverPoint {
    LONG x = 0;
    LONG y = 0;
    bool operator==(const CoverPoint&) const = default;
};

struct CCoverEditorHooks {
    // Text Properties for a new or existing text box; true on OK.
    std::function<bool(CTextObj&)> editText;
    // Rectangle Properties; true on OK.
    std::function<bool(CRectangleObj&)> editRectangle;
    // Image file choice with an initial path; nothing on Cancel.
    std::function<std::optional<std::string>(const std::string& initialPath)> chooseImage;
    // The view must repaint.
    std::function<void()> invalidate;
    // The canvas or the zoom changed: the scrollable size must be recomputed.
    std::function<void()> scrollSizesChanged;
};

enum class CoverCursor { Arrow, SizeNS, SizeNESW, SizeWE, SizeNWSE };

enum class CoverDrawMode : LONG { Select = 0, Rectangles = 1, Text = 2, Images = 3 };

enum class CoverZOrder { Front, Forward, Backward, Back };

class CCoverEditor {
public:
    static constexpr float kMinZoom = 0.05f;
    static constexpr float kMaxZoom = 20.0f;
    static constexpr float kZoomStep = 1.2f;

    explicit CCoverEditor(CPlakoraDoc& doc, CCoverEditorHooks hooks = {});

    // ---- view state ----------------------------------------------------------
    LONG m_nCanvas = kCanvasDisc;  // 4 when the document has no canvas
    LONG m_nDrawMode = 0;
    CoverColor m_clrFill = 0xFFFFFF;
    CoverColor m_clrPen = 0;
    float m_fZoom = 1.0f;
    CoverPoint m_ptBandStart, m_ptBandEnd, m_ptLast;
    LONG m_nDragState = 0;  // 0 none, 1 band, 2 move, 3 resize
    int m_nHandle = -1;
    CBaseObject* m_pHandleObject = nullptr;
    // An already selected object pressed without Ctrl or Shift: released
    // without moving, it becomes the only selected one.
    CBaseObject* m_pPressedSelected = nullptr;
    bool m_bNoMoveYet = false;

    // Device scroll position and pixels per 0.01 mm of the window.
    CoverPoint m_ptScroll;
    double m_dScale = CoverMapping::ScaleForDpi(96);

    CPlakoraDoc& Doc() { return m_doc; }
    CCoverEditorHooks& Hooks() { return m_hooks; }
    CCanvas* Canvas() const;

    // ---- canvas and zoom -----------------------------------------------------
    // After a document change: keeps the canvas kind when the document has it,
    // else takes the lowest kind it has (4 when none).
    void OnUpdate();
    bool HasCanvas(LONG kind) const { return m_doc.FindCanvas(static_cast<SHORT>(kind)) != nullptr; }
    void SetCanvas(LONG kind);
    void SetDrawMode(CoverDrawMode mode) { m_nDrawMode = static_cast<LONG>(mode); }
    // Sets the zoom within [kMinZoom, kMaxZoom]; other values (and NaN) are
    // brought to the nearest bound.
    void SetZoom(float zoom);
    void ZoomIn() { SetZoom(m_fZoom * kZoomStep); }
    void ZoomOut() { SetZoom(m_fZoom / kZoomStep); }
    void OnMouseWheel(int delta) { delta > 0 ? ZoomIn() : ZoomOut(); }
    // Fits the canvas into a client area of that many pixels.
    void ZoomToFit(LONG clientWidth, LONG clientHeight);
    // The zoomed canvas in device pixels (0 x 0 without a canvas).
    CoverPoint TotalSize() const;
    CoverMapping Mapping(bool scrolled) const;

    // ---- coordinates and hit tests -------------------------------------------
    CoverPoint DeviceToCanvas(CoverPoint client) const;
    // Handle i of an object, client pixels of the unscrolled page.
    CoverPixelRect GetHandleRect(const CBaseObject& obj, int i) const;
    // The handle under a client point: its index (or -1) and object.
    int HitTestHandles(CoverPoint client, CBaseObject** object) const;
    CBaseObject* HitTestObjects(bool selectFirst, bool deselectOthers, CoverPoint canvasPoint);
    void SelectInBand(const CoverRect& band);
    CoverCursor CursorAt(CoverPoint client) const;

    // ---- mouse and keys --------------------------------------------------------
    void OnLButtonDown(CoverPoint p, bool ctrl, bool shift);
    void OnMouseMove(CoverPoint p);
    void OnLButtonUp(CoverPoint p);
    // Arrow keys: dx, dy of -1, 0 or 1 (screen directions). With nothing
    // selected the key changes nothing and pushes no undo step.
    void OnArrowKey(int dx, int dy);
    void MoveSelection(CoverPoint from, CoverPoint to);
    void ResizeObject(CoverPoint from, CoverPoint to);

    // ---- commands ----------------------------------------------------------------
    std::size_t SelectedCount() const;
    bool CanPaste() const { return !m_doc.m_clipboard.empty(); }
    void Delete();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    // Any selection can be arranged: the selected objects move together and
    // keep their order among themselves. An order that would not change
    // pushes no undo step.
    bool CanArrange() const { return SelectedCount() > 0; }
    void Arrange(CoverZOrder order);
    // Object Properties for the object under a client point.
    void ShowProperties(CoverPoint client);

    void InsertRectangle(const CoverRect& r);
    void InsertText(const CoverRect& r);
    void InsertImage(const CoverRect& r);
    // The size of a text box that holds its text exactly (0.01 mm).
    CoverTextExtent MeasureTextBox(const CTextObj& obj);

private:
    void Push(UINT descriptionId);
    void ReleaseDeletedHandle();
    // Takes the selected objects of the canvas out (the undo step is the
    // caller's) and shows the canvas without them.
    void DeleteSelection();
    void Invalidate();
    void ScrollSizesChanged();
    void Modified() { m_doc.SetModifiedFlag(true); }

    CPlakoraDoc& m_doc;
    CCoverEditorHooks m_hooks;
};
