#include "controls/drag_feedback.h"

#include <cstdlib>

#include <gio/gio.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/settings.h>

namespace sv::controls {

namespace {
// Used only when the toolkit reports no threshold of its own.
constexpr int kFallbackThresholdPx = 4;
// GTK's built-in picture for a move drag (its tip is the hot spot), the one
// its drag and drop falls back on when the cursor theme has none.
constexpr const char* kMoveCursorResource = "/org/gtk/libgtk/cursor/dnd-move.png";

wxCursor LoadMoveCursor()
{
    GBytes* bytes = g_resources_lookup_data(kMoveCursorResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return wxCursor(wxCURSOR_HAND);
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(data, size);
    wxImage image(in, wxBITMAP_TYPE_PNG);
    g_bytes_unref(bytes);
    if (!image.IsOk())
        return wxCursor(wxCURSOR_HAND);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
}
} // namespace

bool BeyondDragThreshold(const wxWindow* window, wxPoint down, wxPoint now)
{
    // The toolkit gives its threshold itself (GTK's "gtk-dnd-drag-threshold").
    const int thresholdX = wxSystemSettings::GetMetric(wxSYS_DRAG_X, window);
    const int thresholdY = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, window);
    const int limitX = thresholdX > 0 ? thresholdX : kFallbackThresholdPx;
    const int limitY = thresholdY > 0 ? thresholdY : kFallbackThresholdPx;
    return std::abs(now.x - down.x) > limitX || std::abs(now.y - down.y) > limitY;
}

const wxCursor& DragMoveCursor()
{
    // Kept for the life of the process: freeing it after the toolkit has
    // closed its display would touch a dead connection.
    static const wxCursor* cursor = new wxCursor(LoadMoveCursor());
    return *cursor;
}

} // namespace sv::controls
