/*
 * Shows the cover in a scrolling window and passes mouse and keyboard input to m_editor, which
 * holds the zoom, the scroll position and the drag state. The editor calls back through two hooks,
 * one to repaint and one to recompute the scroll range. The view owns the real scroll position, so
 * it is copied into the editor before painting and before points are passed on. Each paint renders
 * the visible part into an image and fills the rest of the window around it.
 */
#include "coverapp/plakora_view.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>

#include "coverapp/command_ids.h"
#include "coverdraw/cover_render.h"

namespace {

CoverPoint ToPoint(const wxPoint& p)
{
    return {p.x, p.y};
}

// Drops the top byte and splits the rest: 0x00FF8040 becomes the bytes FF, 80, 40. The image is
// created without being cleared, so the bitmap must bring width times height pixels to fill it.
wxImage ToImage(const CoverBitmap& bitmap)
{
    wxImage image(bitmap.width, bitmap.height, false);
    unsigned char* rgb = image.GetData();
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        std::uint32_t p = bitmap.pixels[i];
        rgb[3 * i] = static_cast<unsigned char>(p >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(p);
    }
    return image;
}

} // namespace

CPlakoraView::CPlakoraView(wxWindow* parent, CPlakoraDoc& doc)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxHSCROLL | wxVSCROLL),
      m_editor(doc)
{
    // The toolkit then does not erase the background before a paint, which avoids flicker but
    // obliges OnPaint to cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(1, 1);
    wxSize ppi = wxGetDisplayPPI();
    // A display that reports no resolution leaves the editor's own scale in place.
    if (ppi.x > 0)
        m_editor.m_dScale = CoverMapping::ScaleForDpi(ppi.x);
    m_editor.Hooks().invalidate = [this] { Refresh(false); };
    m_editor.Hooks().scrollSizesChanged = [this] { UpdateScrollSizes(); };

    Bind(wxEVT_PAINT, &CPlakoraView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CPlakoraView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPlakoraView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CPlakoraView::OnLeftDClick, this);
    Bind(wxEVT_RIGHT_UP, &CPlakoraView::OnRightUp, this);
    Bind(wxEVT_MOTION, &CPlakoraView::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CPlakoraView::OnWheel, this);
    Bind(wxEVT_KEY_DOWN, &CPlakoraView::OnKeyDown, this);
    Bind(wxEVT_SIZE, &CPlakoraView::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlakoraView::OnCaptureLost, this);
}

void CPlakoraView::OnUpdate()
{
    m_editor.OnUpdate();
}

void CPlakoraView::UpdateScrollSizes()
{
    CoverPoint total = m_editor.TotalSize();
    SetVirtualSize(total.x, total.y);
    wxSize client = GetClientSize();
    // One scroll step is a hundredth of the window: 850 pixels give 8. The lower limit matters
    // below 100 pixels, where the division gives 0 and a rate of 0 turns scrolling off.
    SetScrollRate(std::max(1, client.x / 100), std::max(1, client.y / 100));
    Refresh(true);
}

void CPlakoraView::SyncScroll()
{
    // The canvas position now shown in the window's top left corner. Scroll bars move it without
    // telling the editor, so a handler that skips this step would hit-test against an old
    // position.
    wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    m_editor.m_ptScroll = {origin.x, origin.y};
}

wxImage CPlakoraView::RenderClient()
{
    SyncScroll();
    wxSize client = GetClientSize();
    CoverPoint total = m_editor.TotalSize();
    // Renders no more than is both visible and part of the canvas. With a window 800 wide and a
    // canvas 600 wide, w is 600 and OnPaint fills the other 200.
    int w = std::min<int>(client.x, total.x), h = std::min<int>(client.y, total.y);
    CCanvas* canvas = m_editor.Canvas();
    // The empty image returned here fails IsOk, and OnPaint then paints workspace only.
    if (!canvas || w <= 0 || h <= 0)
        return wxImage();
    CoverViewPaint paint;
    paint.zoom = m_editor.m_fZoom;
    paint.scale = m_editor.m_dScale;
    paint.scrollX = m_editor.m_ptScroll.x;
    paint.scrollY = m_editor.m_ptScroll.y;
    // Drag state 1 is the selection band; only then are its two corners meant to be drawn.
    paint.band = m_editor.m_nDragState == 1;
    paint.bandStart = {static_cast<double>(m_editor.m_ptBandStart.x), static_cast<double>(m_editor.m_ptBandStart.y)};
    paint.bandEnd = {static_cast<double>(m_editor.m_ptBandEnd.x), static_cast<double>(m_editor.m_ptBandEnd.y)};
    return ToImage(RenderCanvas(&m_editor.Doc(), *canvas, paint, w, h));
}

void CPlakoraView::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create this object even when there is nothing to draw, or the system
    // may keep asking for a repaint.
    wxPaintDC dc(this);
    wxImage image = RenderClient();
    wxSize client = GetClientSize();
    int w = 0, h = 0;
    if (image.IsOk()) {
        dc.DrawBitmap(wxBitmap(image), 0, 0);
        w = image.GetWidth();
        h = image.GetHeight();
    }
    // The workspace beyond the canvas.
    dc.SetPen(*wxTRANSPARENT_PEN);
    // Themes that give the workspace the canvas's own white get a grey, so
    // the edge of the paper stays visible.
    wxColour workspace = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
    if (workspace.GetLuminance() > 0.9)
        workspace = wxColour(160, 160, 160);
    dc.SetBrush(wxBrush(workspace));
    // The right strip takes the full height and the lower one only the image's width, so the
    // corner is filled once. A 500 x 400 image in an 800 x 600 window leaves 300 x 600 and 500 x
    // 200. Without an image the first strip covers everything.
    if (client.x > w)
        dc.DrawRectangle(w, 0, client.x - w, client.y);
    if (client.y > h)
        dc.DrawRectangle(0, h, w, client.y - h);
}

void CPlakoraView::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    SyncScroll();
    m_editor.OnLButtonDown(ToPoint(event.GetPosition()), event.ControlDown(), event.ShiftDown());
    // With the mouse captured, a drag goes on receiving motion and the button release outside the
    // window. Capturing twice is an error in the toolkit, hence the test.
    if (!HasCapture())
        CaptureMouse();
    Refresh(false);
}

void CPlakoraView::OnLeftUp(wxMouseEvent& event)
{
    // The capture may already have been lost during the drag, and releasing one that is not held
    // is an error.
    if (HasCapture())
        ReleaseMouse();
    SyncScroll();
    m_editor.OnLButtonUp(ToPoint(event.GetPosition()));
    Refresh(false);
}

void CPlakoraView::OnLeftDClick(wxMouseEvent& event)
{
    SyncScroll();
    m_editor.ShowProperties(ToPoint(event.GetPosition()));
    event.Skip();
}

void CPlakoraView::OnRightUp(wxMouseEvent& event)
{
    wxMenu menu;
    menu.Append(ID_EDIT_CUT, "Cu&t\tCtrl+X");
    menu.Append(ID_EDIT_COPY, "&Copy\tCtrl+C");
    menu.Append(ID_EDIT_PASTE, "&Paste\tCtrl+V");
    menu.AppendSeparator();
    menu.Append(ID_ARRANGE_FRONT, "Bring to &Front\tCtrl+Plus");
    menu.Append(ID_ARRANGE_FORWARD, "&Bring Forward\tPlus");
    menu.Append(ID_ARRANGE_BACKWARD, "&Send Backward\tMinus");
    menu.Append(ID_ARRANGE_BACK, "Send to &Back\tCtrl+Minus");
    menu.AppendSeparator();
    menu.Append(ID_OBJECT_PROPERTIES, "Object &Properties...");
    // Enabling and commands go through the frame like the menu bar's, except
    // Object Properties: it opens for the object that was right-clicked, not
    // for whatever lies under the menu item the pointer ends on.
    int chosen = GetPopupMenuSelectionFromUser(menu, event.GetPosition());
    if (chosen == wxID_NONE)
        return;
    if (chosen == ID_OBJECT_PROPERTIES) {
        SyncScroll();
        m_editor.ShowProperties(ToPoint(event.GetPosition()));
        // The dialog has already been shown, so the frame gets a separate id that tells it so; the
        // plain properties id would ask for the dialog again.
        wxCommandEvent changed(wxEVT_MENU, ID_OBJECT_PROPERTIES_DONE);
        changed.SetEventObject(this);
        ProcessWindowEvent(changed);
        return;
    }
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void CPlakoraView::UpdateCursor(CoverPoint p)
{
    wxStockCursor cursor = wxCURSOR_ARROW;
    switch (m_editor.CursorAt(p)) {
    case CoverCursor::SizeNS: cursor = wxCURSOR_SIZENS; break;
    case CoverCursor::SizeNESW: cursor = wxCURSOR_SIZENESW; break;
    case CoverCursor::SizeWE: cursor = wxCURSOR_SIZEWE; break;
    case CoverCursor::SizeNWSE: cursor = wxCURSOR_SIZENWSE; break;
    case CoverCursor::Arrow: break;
    }
    SetCursor(wxCursor(cursor));
}

void CPlakoraView::OnMotion(wxMouseEvent& event)
{
    SyncScroll();
    CoverPoint p = ToPoint(event.GetPosition());
    m_editor.OnMouseMove(p);
    // During a drag the pointer keeps the shape it had when the drag began, even when it passes
    // over other handles.
    if (m_editor.m_nDragState == 0)
        UpdateCursor(p);
}

void CPlakoraView::OnWheel(wxMouseEvent& event)
{
    m_editor.OnMouseWheel(event.GetWheelRotation());
}

void CPlakoraView::OnKeyDown(wxKeyEvent& event)
{
    SyncScroll();
    // The arrows move the selection; they do not scroll.
    switch (event.GetKeyCode()) {
    case WXK_LEFT: m_editor.OnArrowKey(-1, 0); break;
    case WXK_RIGHT: m_editor.OnArrowKey(1, 0); break;
    case WXK_UP: m_editor.OnArrowKey(0, -1); break;
    case WXK_DOWN: m_editor.OnArrowKey(0, 1); break;
    // Skipped keys go on to the toolkit's normal handling.
    default: event.Skip(); break;
    }
}

void CPlakoraView::OnSize(wxSizeEvent& event)
{
    // The scroll step depends on the window size, so it is worked out again here.
    UpdateScrollSizes();
    event.Skip();
}

void CPlakoraView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The system has taken the mouse away, so no button release will follow. The drag is dropped
    // without OnLButtonUp, and ReleaseMouse must not be called because the capture is already
    // gone.
    m_editor.m_nDragState = 0;
    Refresh(false);
}
