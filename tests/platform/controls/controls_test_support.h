#pragma once

#include "testsupport/toolkit.h"
// Shared helpers of the control tests: the toolkit and the class tables set
// up once per process, an event pump that waits on a condition, a frame
// that hosts controls and records their events, and test signals.
#include <functional>
#include <vector>

#include <wx/frame.h>

#include "appui/window_control.h"
#include "controls/controls.h"
#include "engine/engine.h"

// Runs the event loop until cond() holds or about `ms` passed; answers cond().
bool PumpUntil(const std::function<bool()>& cond, int ms = kGenerousWaitMs);
void PumpEvents();

struct RecordedEvent {
    int id = 0;
    int dispid = 0;
    std::vector<CComVariant> args;
};

// A frame that hosts controls by class id and records every control event.
class HostFrame {
public:
    HostFrame();
    ~HostFrame();
    wxWindow* Create(REFCLSID clsid, int id, const wxRect& rect);
    template <class I>
    CComPtr<I> Control(wxWindow* w)
    {
        return GetHostedControl(w).As<I>();
    }
    // Events with this dispid, oldest first.
    std::vector<RecordedEvent> Of(int dispid) const;
    wxFrame* frame = nullptr;
    wxWindow* panel = nullptr;
    std::vector<RecordedEvent> events;
};

// A new engine audio object of `channels` channels at `rate` filled by
// gen(frame, channel).
CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, std::int64_t frames,
                              const std::function<float(std::int64_t, int)>& gen);
