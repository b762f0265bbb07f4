/*
 * Keeps one drop handler per window and routes a drop to it. DeliverAudioDrop climbs from the
 * given window through its parents to the nearest registered one and returns its handler's answer.
 */
#include "controls/audio_drop.h"

#include <map>

namespace {

// Only the user-interface thread registers, drags and drops: no lock.
std::map<wxWindow*, AudioDropHandler>& Targets()
{
    static std::map<wxWindow*, AudioDropHandler> targets;
    return targets;
}

} // namespace

void RegisterAudioDropTarget(wxWindow* target, AudioDropHandler handler)
{
    if (!target)
        return;
    // Registering a window again only replaces its handler; binding again would stack up destroy
    // handlers.
    const bool known = Targets().count(target) != 0;
    Targets()[target] = std::move(handler);
    if (!known)
        target->Bind(wxEVT_DESTROY, [target](wxWindowDestroyEvent& e) {
            e.Skip();
            // Destroy events of child windows propagate up to here too and must not end the
            // target's registration.
            if (e.GetWindow() == target)
                Targets().erase(target);
        });
}

void RevokeAudioDropTarget(wxWindow* target) { Targets().erase(target); }

wxWindow* FindAudioDropTarget(wxWindow* window)
{
    for (; window; window = window->GetParent())
        if (Targets().count(window))
            return window;
    return nullptr;
}

bool DeliverAudioDrop(wxWindow* window, const AudioHandOver& handOver)
{
    wxWindow* target = FindAudioDropTarget(window);
    if (!target)
        return false;
    // A copy: the handler may revoke its own registration.
    AudioDropHandler handler = Targets()[target];
    return handler && handler(handOver);
}
