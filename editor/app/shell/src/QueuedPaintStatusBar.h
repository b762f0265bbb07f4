#pragma once
// A status bar whose changed pane is painted with the window's next paint
// rather than at once. The toolkit's own bar paints a changed pane on the
// spot (a round trip to the display server and a paint of the frame around
// it) so that a text shows before a long wait on the same thread; here no
// such wait happens (tasks run on workers), and a task's percentage would
// otherwise cost one synchronous paint per change while the task runs. The
// text itself changes at once: GetStatusText reads each change.
#include <wx/statusbr.h>

class CQueuedPaintStatusBar final : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int number) override
    {
        wxRect rect;
        if (GetFieldRect(number, rect))
            RefreshRect(rect);
    }
};
