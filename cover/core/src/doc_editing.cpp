// The cover document's undo snapshots, internal clipboard and selection.
#include <algorithm>
#include <limits>

#include "cover/plakora_doc.h"
#include "framework/archive.h"

namespace {

// Adds in 64 bits and clamps to the LONG range, so an edge near the limit stops there instead of
// overflowing.
LONG Offset(LONG value, long long delta)
{
    long long moved = static_cast<long long>(value) + delta;
    moved = std::clamp<long long>(moved, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
    return static_cast<LONG>(moved);
}

} // namespace

// A state is the whole document as the storing branch of Serialize writes it, held in memory;
// LoadFromBytes reads the same bytes back.
std::unique_ptr<CEditingState> CPlakoraDoc::Snapshot(const std::string& description)
{
    auto state = std::make_unique<CEditingState>();
    state->m_strDescription = description;
    CMemFile mem;
    mem.SetFilePath(m_strPathName);
    {
        CArchive ar(&mem, CArchive::store, 4096);
        Serialize(ar);
        ar.Close();
    }
    state->m_file = mem.Data();
    return state;
}

// A new edit passes clearRedo as true, since the redo states no longer follow from the document.
// Redo itself passes false, or it would erase the steps still to be redone.
void CPlakoraDoc::PushUndoState(const std::string& description, bool clearRedo)
{
    m_undoStates.push_back(Snapshot(description));
    if (clearRedo)
        m_redoStates.clear();
}

void CPlakoraDoc::PushRedoState(const std::string& description)
{
    m_redoStates.push_back(Snapshot(description));
}

void CPlakoraDoc::DropLastUndoState()
{
    if (!m_undoStates.empty())
        m_undoStates.pop_back();
}

void CPlakoraDoc::OnEditUndo()
{
    RestoreState(m_undoStates, m_redoStates, [this](const std::string& d) { PushRedoState(d); });
}

void CPlakoraDoc::OnEditRedo()
{
    RestoreState(m_redoStates, m_undoStates, [this](const std::string& d) { PushUndoState(d, false); });
}

// Shared by undo and redo. pushCurrent must push exactly one state onto `to`, because the failure
// path pops one from there. With 3 undo and 0 redo states, one undo leaves 2 and 1.
void CPlakoraDoc::RestoreState(std::vector<std::unique_ptr<CEditingState>>& from,
                               std::vector<std::unique_ptr<CEditingState>>& to,
                               const std::function<void(const std::string&)>& pushCurrent)
{
    if (from.empty())
        return;
    std::unique_ptr<CEditingState> state = std::move(from.back());
    from.pop_back();
    // The present contents are saved before the load replaces them, under the restored state's
    // description, so the text stays with the same edit in both directions.
    pushCurrent(state->m_strDescription);
    // Passing false keeps both stacks alive during the load. On failure the contents are
    // untouched, so putting the two stacks back is enough.
    if (!LoadFromBytes(state->m_file, m_strPathName, false)) {
        to.pop_back();
        from.push_back(std::move(state));
        return;
    }
    SetModifiedFlag();
    UpdateAllViews(0);
}

void CPlakoraDoc::CopySelection(SHORT kind)
{
    CCanvas* canvas = FindCanvas(kind);
    if (!canvas)
        return;
    std::vector<const CBaseObject*> selected;
    for (const auto& object : canvas->m_objects)
        if (object->m_bSelected)
            selected.push_back(object.get());
    CMemFile mem;
    mem.SetFilePath(m_strPathName);
    CArchive ar(&mem, CArchive::store, 4096);
    CCanvas::StoreObjects(ar, selected);
    ar.Close();
    // The clipboard is replaced even when nothing was selected. Resetting the paste count makes
    // the next paste start again at the smallest shift.
    m_clipboard = mem.Data();
    m_nPasteCount = 0;
}

void CPlakoraDoc::PasteObjects(SHORT kind)
{
    CCanvas* canvas = FindCanvas(kind);
    if (!canvas || m_clipboard.empty())
        return;
    CMemFile mem(m_clipboard.data(), m_clipboard.size());
    // Image objects resolve relative paths against the folder of this path while they load.
    mem.SetFilePath(m_strPathName);
    // Objects are read into a separate list and join the canvas only after the whole read has
    // succeeded.
    CoverObjectList pasted;
    try {
        CArchive ar(&mem, CArchive::load, 4096);
        canvas->SerializeObjects(ar, pasted);
    } catch (const CArchiveException& e) {
        ReportError(e.what());
        return;
    }
    if (m_nPasteCount < std::numeric_limits<LONG>::max())
        ++m_nPasteCount;
    for (auto& object : canvas->m_objects)
        object->m_bSelected = false;
    // Repeated pastes of one clipboard do not cover each other: the first moves by 1000, the
    // second by 2000, with left and right increasing and top and bottom decreasing.
    long long shift = 1000LL * m_nPasteCount;
    for (auto& object : pasted) {
        CoverRect& rc = object->m_rcBounds;
        rc.left = Offset(rc.left, shift);
        rc.right = Offset(rc.right, shift);
        rc.top = Offset(rc.top, -shift);
        rc.bottom = Offset(rc.bottom, -shift);
        object->m_bSelected = true;
        canvas->m_objects.push_back(std::move(object));
    }
}

void CPlakoraDoc::DeleteSelection(SHORT kind)
{
    if (CCanvas* canvas = FindCanvas(kind))
        std::erase_if(canvas->m_objects, [](const auto& object) { return object->m_bSelected; });
}

void CPlakoraDoc::SetSelection(SHORT kind, bool selected)
{
    if (CCanvas* canvas = FindCanvas(kind))
        for (auto& object : canvas->m_objects)
            object->m_bSelected = selected;
}

std::size_t CPlakoraDoc::GetSelectedCount(SHORT kind) const
{
    CCanvas* canvas = FindCanvas(kind);
    if (!canvas)
        return 0;
    return static_cast<std::size_t>(std::count_if(canvas->m_objects.begin(), canvas->m_objects.end(),
                                                  [](const auto& object) { return object->m_bSelected; }));
}
