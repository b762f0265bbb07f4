/*
 * Holds what the program plugs into the shell: document kinds, view panes, keys, commands, startup
 * steps and the VST directories dialog. The Register functions write into one shared Registry and
 * the Get functions read from it, with no locking. The list getters return references into it, so
 * registering more while a caller loops over a list can invalidate the loop.
 */
#include "appshell/EditorParts.h"

#include <array>
#include <cstring>

namespace {

struct Registry {
    // Indexed by the EditorDocKind value; at() throws for a value of 6 or more.
    std::array<EditorDocKindParts, 6> kinds;
    std::vector<EditorViewPane> panes;
    std::function<std::vector<ACCEL>()> keys;
    std::vector<EditorStartupStep> steps;
    std::vector<std::pair<UINT, std::function<void(CSonavelleApp&)>>> commands;
    std::function<bool()> vstDirectories;
};

Registry& Parts()
{
    // Built on first use, so registering works even from another file's static initializer.
    static Registry registry;
    return registry;
}

} // namespace

void RegisterDocKind(EditorDocKind kind, EditorDocKindParts parts) { Parts().kinds.at(size_t(kind)) = std::move(parts); }

void RegisterViewPane(EditorViewPane pane)
{
    for (EditorViewPane& p : Parts().panes)
        if (p.name && pane.name && std::strcmp(p.name, pane.name) == 0) {
            // Replaced in place, so a pane registered again under its name keeps its position in
            // the order.
            p = std::move(pane);
            return;
        }
    Parts().panes.push_back(std::move(pane));
}

void RegisterAppCommand(UINT nID, std::function<void(CSonavelleApp&)> run)
{
    for (auto& [id, fn] : Parts().commands)
        if (id == nID) {
            fn = std::move(run);
            return;
        }
    Parts().commands.emplace_back(nID, std::move(run));
}

const std::vector<std::pair<UINT, std::function<void(CSonavelleApp&)>>>& GetAppCommands() { return Parts().commands; }

void RegisterViewKeys(std::function<std::vector<ACCEL>()> keys) { Parts().keys = std::move(keys); }

void RegisterStartupStep(std::function<void(CSonavelleApp&)> start, std::function<void(CSonavelleApp&)> stop)
{
    Parts().steps.push_back({std::move(start), std::move(stop)});
}

const EditorDocKindParts* GetDocKindParts(EditorDocKind kind)
{
    const EditorDocKindParts& parts = Parts().kinds.at(size_t(kind));
    // A kind counts as registered once it has a makeTemplate; its other hooks may still be empty,
    // so callers test each one.
    return parts.makeTemplate ? &parts : nullptr;
}

const std::vector<EditorViewPane>& GetViewPanes() { return Parts().panes; }

// Calling an empty std::function would throw, hence the test.
std::vector<ACCEL> GetViewKeys() { return Parts().keys ? Parts().keys() : std::vector<ACCEL>{}; }

const std::vector<EditorStartupStep>& GetStartupSteps() { return Parts().steps; }

void RegisterVstDirectoriesDialog(std::function<bool()> dialog) { Parts().vstDirectories = std::move(dialog); }

const std::function<bool()>& GetVstDirectoriesDialog() { return Parts().vstDirectories; }
