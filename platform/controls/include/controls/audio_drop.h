#pragma once
// Windows outside the wave displays that take audio dragged out of one.
//
// A selection dragged out of a wave display and released over a window that
// is, or lies inside, a registered drop target is copied into a new audio
// object (no samples are copied: the engine shares its blocks) and handed
// to the target's handler with the drop point and the window the drag came
// from. All of this happens inside the program, on the user-interface
// thread; a drop over another wave display keeps that display's own
// handling.
#include <functional>

#include <wx/gdicmn.h>
#include <wx/window.h>

#include "com/unknown.h"
#include "engine/audio_data.h"

struct AudioHandOver {
    CComPtr<IAudioData> audio;   // the copied selection; the handler may keep it
    wxPoint screenPoint;         // where the drag was released, screen coordinates
    wxWindow* source = nullptr;  // the wave display the drag started in
    DWORD channelMask = 0xFFFF;  // the channels selected at the drag's start
};

// Answers whether the target took the audio.
using AudioDropHandler = std::function<bool(const AudioHandOver& handOver)>;

// Makes `target` a drop target; registering it again replaces its handler.
// The registration ends with the window or with RevokeAudioDropTarget.
void RegisterAudioDropTarget(wxWindow* target, AudioDropHandler handler);
void RevokeAudioDropTarget(wxWindow* target);
// The registered target that is `window` or its nearest ancestor; null
// when there is none.
wxWindow* FindAudioDropTarget(wxWindow* window);
// Hands the audio to the target under `window`; false when there is none or
// it refused.
bool DeliverAudioDrop(wxWindow* window, const AudioHandOver& handOver);
