/*
 * Looks up the picture of a tool bar command in one static table and turns it into a bitmap
 * bundle. ToolGlyph asks the art provider first when the row names a theme picture, then falls
 * back to the program's own SVG; a command without a row, or with neither picture available, gets
 * an empty bundle. ToolIconName reads the same table but does not ask the theme. ProgramIcon
 * stands apart and decodes a PNG resource.
 */
#include "ToolbarImages.h"

#include <wx/artprov.h>
#include <wx/mstream.h>

#include "framework/command_ids.h"
#include "resources/icon_table.h"
#include "resources/image_table.h"

namespace {

const wxSize kSize(16, 16);

struct ToolPicture {
    UINT nID;
    const char* theme; // an art id or a desktop icon name; null: our own only
    const char* own;   // our SVG icon
};

// Standard actions come from the theme; our icons stand in where it has none.
const ToolPicture kPictures[] = {
    {1000, wxART_NEW, nullptr},
    {ID_FILE_OPEN, wxART_FILE_OPEN, nullptr},
    {ID_FILE_SAVE, wxART_FILE_SAVE, nullptr},
    {ID_EDIT_CUT, wxART_CUT, nullptr},
    {ID_EDIT_COPY, wxART_COPY, nullptr},
    {ID_EDIT_PASTE, wxART_PASTE, nullptr},
    {ID_EDIT_UNDO, wxART_UNDO, nullptr},
    {ID_EDIT_REDO, wxART_REDO, nullptr},
    {328, nullptr, "select-mode"},
    {324, "zoom-in", "zoom-mode"},
    {32856, nullptr, "scrub"},
    {257, nullptr, "previous-view"},
    {304, "zoom-fit-best", "select-all"},
    {512, nullptr, "channels-all"},
    // Transport.
    {1400, "media-record", "record"},
    {1203, "media-skip-backward", "to-begin"},
    {252, "media-seek-backward", "rewind"},
    {1401, "media-playback-start", "play"},
    {1403, nullptr, "play-all"},
    {1402, nullptr, "play-loop"},
    {1404, "media-playback-stop", "stop"},
    {275, "media-playback-pause", "pause"},
    {239, "media-seek-forward", "forward"},
    {1204, "media-skip-forward", "to-end"},
    // Volume.
    {1300, nullptr, "mute"},
    {1301, nullptr, "normalize"},
    {1302, nullptr, "gain"},
    {1303, nullptr, "volume-curve"},
    {1304, nullptr, "fades"},
    {1305, nullptr, "mixer"},
    // Effects.
    {1500, nullptr, "dynamics"},
    {32974, nullptr, "limiter"},
    {1501, nullptr, "echo"},
    {1502, nullptr, "reverb"},
    {1503, nullptr, "modulation"},
    {1504, nullptr, "modulation"},
    {1505, nullptr, "pitch"},
    {1506, nullptr, "pitch"},
    {1507, nullptr, "stretch"},
    {1119, nullptr, "reverse"},
    {33004, nullptr, "distortion"},
    // Enhancement.
    {1600, nullptr, "interpolate"},
    {1601, nullptr, "click"},
    {32958, nullptr, "click"},
    {32868, nullptr, "noise"},
    {1602, nullptr, "analysis"},
    {1604, nullptr, "noise"},
    {32952, nullptr, "click"},
    {1605, nullptr, "equalizer"},
    {32913, nullptr, "stereo"},
    {1606, nullptr, "dc-offset"},
    {1607, nullptr, "rebirth"},
    // Markers.
    {32839, nullptr, "label"},
    {32861, nullptr, "region"},
    // Channels.
    {32929, nullptr, "channel-1"},
    {32930, nullptr, "channel-2"},
    {32931, nullptr, "channel-3"},
    {32932, nullptr, "channel-4"},
    {32933, nullptr, "channel-5"},
    {32934, nullptr, "channel-6"},
    {32935, nullptr, "channel-7"},
    {32936, nullptr, "channel-8"},
};

// Linear search, so the first row with the id wins. The pointer leads into the static table and
// stays valid while the program runs.
const ToolPicture* Find(UINT nID)
{
    for (const ToolPicture& p : kPictures)
        if (p.nID == nID)
            return &p;
    return nullptr;
}

wxBitmapBundle OwnIcon(const char* name)
{
    // A null name, as the standard actions have, and a name without a resource both end in an
    // empty bundle.
    const char* svg = name ? LoadResIcon(name) : nullptr;
    return svg ? wxBitmapBundle::FromSVG(svg, kSize) : wxBitmapBundle();
}

} // namespace

const char* ToolIconName(UINT nID)
{
    // Gives "stop" for 1404 even where the theme supplies the picture. Null means an unknown id or
    // a row with a theme name alone.
    const ToolPicture* p = Find(nID);
    return p ? p->own : nullptr;
}

wxBitmapBundle ToolGlyph(UINT nID, const wxString&)
{
    const ToolPicture* p = Find(nID);
    if (!p)
        return {};
    if (p->theme) {
        // The theme may lack the name, so the result is tested before use: 324 shows "zoom-in" if
        // found, otherwise our "zoom-mode".
        wxBitmapBundle themed = wxArtProvider::GetBitmapBundle(wxString(p->theme), wxART_TOOLBAR, kSize);
        if (themed.IsOk())
            return themed;
    }
    return OwnIcon(p->own);
}

wxBitmap ProgramIcon()
{
    if (const auto* png = LoadResImage(128)) {
        // The stream reads the resource's bytes in place. Decoding needs the wxWidgets PNG handler
        // registered beforehand; without it, or with bad data, the caller gets an empty bitmap.
        wxMemoryInputStream in(png->data(), png->size());
        wxImage image(in, wxBITMAP_TYPE_PNG);
        if (image.IsOk())
            return wxBitmap(image);
    }
    return wxBitmap();
}
