#include "effectspane/PlugInMenuEntries.h"

#include <wx/menu.h>

#include "appdoc/AudioDoc.h"
#include "appshell/EditorCommands.h"
#include "appshell/SonavelleApp.h"
#include "effectschain/PlugInTree.h"
#include "framework/command_ids.h"
#include "framework/frames.h"

namespace {

// Whether the items of `shown` from position `from` on are those of `built`:
// kinds, texts, ids and submenus alike. The enabled states are not compared
// (the update handlers set them on the shown items), nor the ids the toolkit
// gives items without a command of their own (negative).
bool SameItems(const wxMenu& shown, size_t from, const wxMenu& built)
{
    if (shown.GetMenuItemCount() < from || shown.GetMenuItemCount() - from != built.GetMenuItemCount())
        return false;
    for (size_t i = 0; i < built.GetMenuItemCount(); ++i) {
        const wxMenuItem* a = shown.FindItemByPosition(from + i);
        const wxMenuItem* b = built.FindItemByPosition(i);
        if (a->GetKind() != b->GetKind() || a->GetItemLabel() != b->GetItemLabel())
            return false;
        if ((a->GetId() >= 0 || b->GetId() >= 0) && a->GetId() != b->GetId())
            return false;
        if ((a->GetSubMenu() == nullptr) != (b->GetSubMenu() == nullptr))
            return false;
        if (a->GetSubMenu() && !SameItems(*a->GetSubMenu(), 0, *b->GetSubMenu()))
            return false;
    }
    return true;
}

// Where the entries start in the Plug-Ins menu: after the menu's own
// commands, that is after its last item that is a command of its own (not a
// separator, folder, plug-in command or the "Plug-In List" mark); -1 when the
// menu has no such item.
int EntriesPlace(const wxMenu& menu)
{
    int place = -1;
    for (size_t i = 0; i < menu.GetMenuItemCount(); ++i) {
        const wxMenuItem* item = menu.FindItemByPosition(i);
        const UINT command = WxIdToCommand(item->GetId());
        if (!item->IsSeparator() && !item->GetSubMenu() && command != 0 && command != EditorCmd::PlugInList &&
            PlugInCommandIndex(command, kMaxPlugInCommands) < 0)
            place = int(i) + 1;
    }
    return place;
}

} // namespace

void BuildPlugInEntries(wxMenu* menu, CView* view)
{
    if (!menu)
        return;
    const int place = EntriesPlace(*menu);
    if (place < 0)
        return;
    CSonavelleApp* app = GetSonavelleApp();
    if (!view)
        view = app ? app->GetActiveEditView() : nullptr;
    if (!view)
        if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
            view = main->GetActiveView();
    // An audio document puts its entries in place of the "Plug-In List" mark;
    // without one the mark stays, disabled.
    wxMenu built;
    if (auto* doc = view ? dynamic_cast<CAudioDoc*>(view->GetDocument()) : nullptr)
        doc->RebuildPlugInMenu(&built);
    else
        built.Append(CommandToWxId(EditorCmd::PlugInList), "Plug-In List");
    const size_t first = size_t(place);
    if (!SameItems(*menu, first, built)) {
        while (menu->GetMenuItemCount() > first)
            menu->Destroy(menu->FindItemByPosition(first));
        while (built.GetMenuItemCount() > 0)
            menu->Append(built.Remove(built.FindItemByPosition(0)));
    }
    if (menu->FindItem(CommandToWxId(EditorCmd::PlugInList)))
        menu->Enable(CommandToWxId(EditorCmd::PlugInList), false);
}
