#pragma once
// The numbered hints an audio document sends to its views
// (CDocument::UpdateAllViews), and the hint object of a new selection.
#include "appcore/Section.h"
#include "framework/types.h"

inline constexpr LPARAM HINT_TASK_FINISHED = 0;  // a task was completed; undo or redo ran
inline constexpr LPARAM HINT_FRAME_UPDATE = 1;   // tags, tempo, meter or key changed
inline constexpr LPARAM HINT_AUDIO_ATTACHED = 2; // new, opened, filled, or an insert found nothing
inline constexpr LPARAM HINT_TASK_STARTED = 3;   // views start their 100 ms task poll
inline constexpr LPARAM HINT_VIEW_SETTINGS = 4;  // sent by the view options, not by documents
inline constexpr LPARAM HINT_NEW_SELECTION = 5;  // the object is a CSectionHint with the new range

// The range that hint 5 carries; views may cast the hint object to either
// base. It lives only for the duration of the UpdateAllViews call: views copy it.
class CSectionHint : public CObject, public CSection {
public:
    explicit CSectionHint(const CSection& range) : CSection(range) {}
};
