#include <mutex>
#include <unordered_map>

#include <wx/menu.h>
#include <wx/window.h>

#include "framework/command_ids.h"

namespace {
constexpr UINT kFirstMapped = 0x7FFF;
struct Map {
    std::mutex lock;
    std::unordered_map<UINT, int> toWx;
    std::unordered_map<int, UINT> toCommand;
};
Map& TheMap()
{
    static Map m;
    return m;
}

// The toolkit's own stock ids (Open, Close, Save, ... from wxID_LOWEST to
// wxID_HIGHEST): a menu item with one of them gets the stock command's key
// and picture, and the toolkit may act on it itself. Command ids there (the
// plug-in entries start at 5000) are mapped like the large ones.
bool IsStockId(UINT nID)
{
    return nID >= UINT(wxID_LOWEST) && nID <= UINT(wxID_HIGHEST);
}

} // namespace

int CommandToWxId(UINT nID)
{
    if (nID < kFirstMapped && !IsStockId(nID))
        return int(nID);
    Map& m = TheMap();
    std::lock_guard g(m.lock);
    auto it = m.toWx.find(nID);
    if (it != m.toWx.end())
        return it->second;
    int id = wxWindow::NewControlId(); // reserved: no window gets it
    m.toWx[nID] = id;
    m.toCommand[id] = nID;
    return id;
}

UINT WxIdToCommand(int wxId)
{
    if (wxId >= 0)
        return IsStockId(UINT(wxId)) ? 0 : UINT(wxId);
    Map& m = TheMap();
    std::lock_guard g(m.lock);
    auto it = m.toCommand.find(wxId);
    return it == m.toCommand.end() ? 0 : it->second;
}

void AppendMenuCommand(wxMenu* menu, UINT nID, const wxString& text, int kind)
{
    menu->Append(CommandToWxId(nID), text, wxString(), wxItemKind(kind));
}
