#pragma once
// What a drag of data out of a control looks like, the toolkit's way: the
// distance the pointer must travel before a press becomes a drag, and the
// pointer shown while the drag runs. UI thread only.
#include <wx/cursor.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

namespace sv::controls {

// True when the pointer has moved from `down` to `now` farther than the
// toolkit's drag threshold (the desktop setting; 8 pixels on a stock GTK)
// along either axis. A shorter movement is still a click.
bool BeyondDragThreshold(const wxWindow* window, wxPoint down, wxPoint now);

// The toolkit's "move" drag pointer, the one its own drag and drop shows;
// a hand when the toolkit has none. Made once, then shared.
const wxCursor& DragMoveCursor();

} // namespace sv::controls
