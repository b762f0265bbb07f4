/*
 * Shows the markers of the active view's document as rows of a list and turns list actions into
 * selections, edits and keys for the wave display. FillList writes the rows and records each
 * listed marker's place in m_rows; selecting, deleting and renaming go from a row number back to
 * the marker through that table. The marker collection is fetched again from the view's document
 * on each use, not kept. m_bLabels chooses between labels and regions. Edits are refused while the
 * document is busy and run between BeginEdit and EndEdit.
 */
#include "appview/AnchorBar.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "appcore/MarkerWalk.h"
#include "appview/WaveView.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

// The columns are laid out once, here, while FillList tests m_bLabels on every fill, so the flag
// must have its final value before this call: two columns for labels, four for regions.
bool CAnchorBar::Create(wxWindow* parent, int id)
{
    // Pane ids lie above the toolkit's range: the window gets its id after creation.
    auto* pane = new wxPanel(parent, CreationWindowId(id));
    pane->SetId(id);
    m_pList = new wxListCtrl(pane, kListId, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    pane->SetSizer(sizer);
    Attach(pane);

    m_pList->AppendColumn(LoadFrameworkString(174), wxLIST_FORMAT_LEFT, 150);
    if (m_bLabels) {
        m_pList->AppendColumn(LoadFrameworkString(181), wxLIST_FORMAT_LEFT, 80);
    } else {
        m_pList->AppendColumn(LoadFrameworkString(175), wxLIST_FORMAT_LEFT, 80);
        m_pList->AppendColumn(LoadFrameworkString(176), wxLIST_FORMAT_LEFT, 80);
        m_pList->AppendColumn(LoadFrameworkString(406), wxLIST_FORMAT_LEFT, 80);
    }

    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        e.Skip();
        SelectMarker(e.GetIndex());
    });
    m_pList->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) { OnListKey(e); });
    // Refuses the edit before the text box opens. RenameMarker tests again at the end, because a
    // task may have started while the user was typing.
    m_pList->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent& e) {
        if (!m_pView || !CanEditMarkers())
            e.Veto();
    });
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
        if (e.IsEditCancelled())
            return;
        // The veto makes the list keep the old text when the marker could not be renamed.
        if (!RenameMarker(e.GetIndex(), e.GetLabel()))
            e.Veto();
    });
    // With a view the event is not skipped, so the wheel acts on the display and the list itself
    // does not scroll.
    m_pList->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        if (m_pView)
            ForwardToDisplay(e);
        else
            e.Skip();
    });
    return true;
}

void CAnchorBar::OnActiveViewChanged(CView* pView)
{
    // The rows belong to the previous view's document, so they go before the view changes. For
    // null or another kind of view the cast gives null and the pane stays empty.
    m_rows.clear();
    if (m_pList)
        m_pList->DeleteAllItems();
    m_pView = dynamic_cast<CWaveView*>(pView);
    if (m_pView)
        FillList();
}

void CAnchorBar::OnViewUpdate(LPARAM, CObject*)
{
    if (m_pView)
        FillList();
}

IAudioData* CAnchorBar::GetAudio() const
{
    CWaveViewDocument* doc = m_pView ? m_pView->GetViewDocument() : nullptr;
    return doc ? doc->GetViewAudio() : nullptr;
}

CComPtr<IAnchorCollection> CAnchorBar::GetAnchors() const
{
    IAudioData* audio = GetAudio();
    return audio ? CComPtr<IAudioData>(audio).As<IAnchorCollection>() : nullptr;
}

// True also promises that GetAnchors found a collection, which is why DeleteSelected and
// RenameMarker use it without a null test.
bool CAnchorBar::CanEditMarkers() const
{
    CWaveViewDocument* doc = m_pView ? m_pView->GetViewDocument() : nullptr;
    return doc && !doc->IsViewDocumentBusy() && GetAnchors();
}

void CAnchorBar::FillList()
{
    if (!m_pList)
        return;
    m_pList->DeleteAllItems();
    m_rows.clear();
    CComPtr<IAnchorCollection> anchors = GetAnchors();
    if (!anchors)
        return;
    CTimeString ts;
    // m_pView needs no test here: without a view GetAnchors would have returned null above.
    if (CWaveViewDocument* doc = m_pView->GetViewDocument())
        doc->InitViewTimeString(ts);
    auto T = [&ts](LONGLONG x) {
        ts.Format(x);
        return wxString::FromUTF8(ts.GetText());
    };
    // Counts listed markers only, so that a list row and its index in m_rows stay equal. With a
    // label, a region and a label in a label pane, rows 0 and 1 hold the places of the first and
    // third marker.
    long row = 0;
    ForEachMarker(anchors, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS place) {
        CLSID type{};
        anchor->GetTypeId(&type);
        LONGLONG p = 0;
        anchor->GetPosition(&p);
        CComBSTR name;
        anchor->GetName(&name);
        CComPtr<IRegionAnchor> region = anchor.As<IRegionAnchor>();
        // Labels are matched by exact type; the other pane takes whatever offers the region
        // interface, whatever its type.
        const bool listed = m_bLabels ? type == CLSID_LabelAnchor : region != nullptr;
        if (listed) {
            wxString title = type == CLSID_LoopAnchor ? LoadFrameworkString(561) : wxString::FromUTF8(name.ToUtf8());
            m_pList->InsertItem(row, title);
            m_pList->SetItem(row, 1, T(p));
            if (region) {
                LONGLONG length = 0;
                region->GetLength(&length);
                if (!m_bLabels) {
                    // The end is worked out, not stored: position 1000 with length 500 shows the
                    // times of 1500 and 500.
                    m_pList->SetItem(row, 2, T(p + length));
                    m_pList->SetItem(row, 3, T(length));
                }
            }
            m_rows.push_back({place, p});
            ++row;
        }
    });
}

bool CAnchorBar::SelectMarker(long row)
{
    if (!m_pView || row < 0 || size_t(row) >= m_rows.size())
        return false;
    CComPtr<IAnchorCollection> anchors = GetAnchors();
    CComPtr<IBaseAnchor> anchor;
    // A marker removed since the list was filled is not found.
    if (!anchors || FAILED(anchors->GetAt(m_rows[size_t(row)].place, &anchor)) || !anchor)
        return false;
    // The length stays 0 for a marker that is no region, so start and end of the selection both
    // fall on its position.
    LONGLONG p = 0, length = 0;
    anchor->GetPosition(&p);
    if (auto region = anchor.As<IRegionAnchor>())
        region->GetLength(&length);
    if (IWaveDisplayCtrl* display = m_pView->GetWaveDisplay()) {
        display->SetSelectionStart(p);
        display->SetSelectionEnd(p + length);
        display->SetCursor(p);
    }
    return true;
}

bool CAnchorBar::DeleteSelected()
{
    if (!m_pList || !CanEditMarkers())
        return false;
    std::vector<ANCHORPOS> places;
    for (long i = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = m_pList->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (size_t(i) < m_rows.size())
            places.push_back(m_rows[size_t(i)].place);
    // Leaves before BeginEdit, so an empty selection opens no edit step.
    if (places.empty())
        return false;
    IAudioData* audio = GetAudio();
    CComPtr<IAnchorCollection> anchors = GetAnchors();
    CComBSTR step(LoadFrameworkString(m_bLabels ? 153 : 186).utf8_string());
    audio->BeginEdit(1, step);
    bool removed = false;
    // The |= still calls RemoveAt after an earlier success, and a failure does not stop the loop;
    // the result is true when at least one marker went.
    for (ANCHORPOS place : places)
        removed |= SUCCEEDED(anchors->RemoveAt(place));
    audio->EndEdit();
    NotifyDocument();
    return removed;
}

bool CAnchorBar::RenameMarker(long row, const wxString& name)
{
    if (row < 0 || size_t(row) >= m_rows.size() || !CanEditMarkers())
        return false;
    CComPtr<IAnchorCollection> anchors = GetAnchors();
    CComPtr<IBaseAnchor> anchor;
    if (FAILED(anchors->GetAt(m_rows[size_t(row)].place, &anchor)) || !anchor)
        return false;
    IAudioData* audio = GetAudio();
    CComBSTR step(LoadFrameworkString(m_bLabels ? 184 : 185).utf8_string());
    CComBSTR text(name.utf8_string());
    audio->BeginEdit(1, step);
    // The result is kept until after EndEdit, so the step is closed on failure too.
    HRESULT hr = anchor->SetName(text);
    audio->EndEdit();
    // Only the ruler is redrawn. Refilling the list here would delete the row whose end-of-edit
    // event is still being handled.
    if (wxWindow* ruler = m_pView->GetTimeRulerWindow())
        ruler->Refresh();
    return SUCCEEDED(hr);
}

void CAnchorBar::NotifyDocument()
{
    // Views redraw their markers and the panes refill with the frame update.
    FillList();
    if (m_pView && m_pView->GetDocument())
        m_pView->GetDocument()->UpdateAllViews(nullptr, 1, nullptr);
}

void CAnchorBar::OnListKey(wxListEvent& e)
{
    if (!m_pView) {
        e.Skip();
        return;
    }
    switch (e.GetKeyCode()) {
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        DeleteSelected();
        return;
    case WXK_F2: {
        // F2 edits the focused row, which need not be a selected one.
        long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (row >= 0)
            m_pList->EditLabel(row);
        return;
    }
    case WXK_SPACE:
        // Space stays with the list (it toggles rows).
        e.Skip();
        return;
    default: {
        // The transport and cursor keys keep working while the list has the focus.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = e.GetKeyCode();
        ForwardToDisplay(key);
        e.Skip();
        return;
    }
    }
}

void CAnchorBar::ForwardToDisplay(wxEvent& e)
{
    wxWindow* display = m_pView ? m_pView->GetWaveDisplayWindow() : nullptr;
    if (!display)
        return;
    // The event is cloned because the original still belongs to the list's handler. The copy names
    // the display as its source and is processed before this returns, so it can be freed here.
    std::unique_ptr<wxEvent> copy(e.Clone());
    copy->SetEventObject(display);
    copy->SetId(display->GetId());
    display->GetEventHandler()->ProcessEvent(*copy);
}
