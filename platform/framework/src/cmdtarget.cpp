/*
 * Keeps tables of command handlers and update handlers and sends an incoming command id to the one
 * that claims it. A null CCmdUI means the command is to be run, a non-null one that only its state
 * in the user interface is wanted. An entry for the exact id is tried before the ranges. Two small
 * helpers convert between COLORREF and wxColour.
 */
#include "framework/cmdtarget.h"

#include <wx/colour.h>

#include <new>

#include "framework/msgbox.h"
#include "framework_strings.h"

wxColour ColourFromRef(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF RefFromColour(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) { return DispatchOwn(nID, pCmdUI); }

namespace {
// A command that runs out of memory ends with a message; the program and
// the user's unsaved work stay.
template <typename Fn>
void RunCommand(const Fn& fn)
{
    try {
        fn();
    } catch (const std::bad_alloc&) {
        AfxMessageBox(LoadFrameworkString(IDS_FW_NO_MEMORY), MB_OK | MB_ICONERROR);
    }
}
} // namespace

// True means that an entry claimed the id, not that the command succeeded: a handler that ended in
// the out-of-memory message still counts as handled.
bool CCmdTarget::DispatchOwn(UINT nID, CCmdUI* pCmdUI)
{
    if (pCmdUI == nullptr) {
        if (auto it = m_commands.find(nID); it != m_commands.end()) {
            RunCommand(it->second);
            return true;
        }
        for (const Range& r : m_commandRanges) {
            if (nID >= r.first && nID <= r.last) {
                RunCommand([&] { r.fn(nID); });
                return true;
            }
        }
        return false;
    }
    // A registered update handler is tried before the default below, so it can disable a command
    // that has a handler. The flag is set before the call, so the update handler already sees it.
    if (auto it = m_updates.find(nID); it != m_updates.end()) {
        pCmdUI->m_bHandled = true;
        it->second(pCmdUI);
        return true;
    }
    for (const UpdateRange& r : m_updateRanges) {
        if (nID >= r.first && nID <= r.last) {
            pCmdUI->m_bHandled = true;
            r.fn(pCmdUI);
            return true;
        }
    }
    // A command with a handler but no update handler is enabled.
    if (m_commands.count(nID) != 0) {
        pCmdUI->m_bHandled = true;
        return true;
    }
    for (const Range& r : m_commandRanges) {
        if (nID >= r.first && nID <= r.last) {
            pCmdUI->m_bHandled = true;
            return true;
        }
    }
    return false;
}

// Adding an id a second time replaces its earlier handler.
void CCmdTarget::AddCommand(UINT nID, CommandFn fn) { m_commands[nID] = std::move(fn); }
// Ranges include both ends and are searched in the order added: with 10 to 20 and then 15 to 30,
// id 17 goes to the first.
void CCmdTarget::AddCommandRange(UINT first, UINT last, RangeFn fn) { m_commandRanges.push_back({first, last, std::move(fn)}); }
void CCmdTarget::AddUpdateUI(UINT nID, UpdateFn fn) { m_updates[nID] = std::move(fn); }
void CCmdTarget::AddUpdateUIRange(UINT first, UINT last, UpdateFn fn) { m_updateRanges.push_back({first, last, std::move(fn)}); }
