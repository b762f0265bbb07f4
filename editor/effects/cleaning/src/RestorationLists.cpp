// The restoration page's two lists: the tracks (region markers of the
// document) and the further effects (the page's chain).
#include <wx/listctrl.h>

#include "appcore/MarkerWalk.h"
#include "appcore/TimeString.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "effectscleaning/CleaningStrings.h"
#include "effectscleaning/RestorationPage.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectspane/ChainerBar.h"
#include "engine/engine_guids.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

// Mode 1 of the time texts: "%dm %.2ds:%.3d".
constexpr int kDurationMode = 1;

// Looks up a marker by its stored position. The result is null without a collection or when GetAt
// yields no marker, so callers test it before use.
CComPtr<IBaseAnchor> AnchorAt(IAnchorCollection* markers, std::int64_t position)
{
    CComPtr<IBaseAnchor> anchor;
    if (markers)
        markers->GetAt(ANCHORPOS(position), &anchor);
    return anchor;
}

} // namespace

// ---- tracks ---------------------------------------------------------------------

void CRestorationPage::FillTrackList()
{
    wxListCtrl* list = GetTrackList();
    auto markers = m_pAudio.As<IAnchorCollection>();
    // Selecting a row below raises the list's selected event. While this flag is set the handler
    // ignores it, so a refill does not move the display's selection or view.
    m_bFilling = true;
    // DeleteAllItems drops the selection, so its row number is kept and selected again if the
    // refilled list still has that row.
    const long selected = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (list)
        list->DeleteAllItems();
    // Entry i holds the marker position of row i. The track handlers find their marker through it,
    // so it is rebuilt together with the rows.
    m_trackPositions.clear();
    if (markers) {
        CTimeString time;
        time.SetParameters(kDurationMode, m_pAudioDoc ? m_pAudioDoc->GetSampleRate() : 44100, 1, 1);
        ForEachMarker(markers, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS here) {
            auto region = anchor.As<IRegionAnchor>();
            // Markers that are not regions get neither a row nor a position, which keeps the two
            // in step; a row number is therefore not the marker's number in the collection.
            if (!region)
                return;
            CComBSTR name;
            region->GetName(&name);
            LONGLONG length = 0;
            region->GetLength(&length);
            time.Format(length);
            m_trackPositions.push_back(here);
            if (list) {
                const long row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(name.ToUtf8()));
                list->SetItem(row, 1, wxString::FromUTF8(time.GetText()));
            }
        });
    }
    if (list && selected >= 0 && selected < list->GetItemCount())
        list->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_bFilling = false;
}

// Selects the row's region in the display, puts the cursor at its start and scrolls to it. A row
// without a stored position, or one whose marker is not a region, changes nothing.
void CRestorationPage::OnTrackSelected(int row)
{
    if (row < 0 || std::size_t(row) >= m_trackPositions.size() || !m_pWave)
        return;
    auto region = AnchorAt(m_pAudio.As<IAnchorCollection>(), m_trackPositions[std::size_t(row)]).As<IRegionAnchor>();
    if (!region)
        return;
    LONGLONG position = 0, length = 0;
    region->GetPosition(&position);
    region->GetLength(&length);
    m_pWave->SetSelectionStart(position);
    m_pWave->SetSelectionEnd(position + length);
    m_pWave->SetCursor(position);
    // The region's start moves to the view's left edge, as far as the
    // recording allows.
    LONGLONG viewStart = 0, viewEnd = 0, total = 0;
    m_pWave->GetViewStart(&viewStart);
    m_pWave->GetViewEnd(&viewEnd);
    m_pWave->GetLength(&total);
    // With a view of 1000 to 3000 in a recording of 10000, a region at 9000 asks for a shift of
    // 8000. The limit is 10000 - 3000 = 7000, so the view becomes 8000 to 10000. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires, when the
    // view reaches past the end.
    const LONGLONG shift = std::clamp(position - viewStart, -viewStart, std::max<LONGLONG>(total - viewEnd, -viewStart));
    m_pWave->SetViewEnd(viewEnd + shift);
    m_pWave->SetViewStart(viewStart + shift);
    // Called directly so that the interpolation and noise analysis buttons follow the new
    // selection's length.
    OnSelectionChanged(position, position + length);
}

void CRestorationPage::OnAddTrack()
{
    auto markers = m_pAudio.As<IAnchorCollection>();
    if (!markers || (m_pAudioDoc && m_pAudioDoc->IsBusy()))
        return;
    // "Track n" with the first n no region is named yet.
    std::vector<CString> names;
    for (const CRegionInfo& region : ListRegions(markers))
        names.push_back(wxString::FromUTF8(region.name));
    const CString format = LoadFrameworkString(CleanStr::TrackFormat);
    CString name;
    // With "Track 1" and "Track 3" taken, n stops at 2, so a gap is filled before a higher number
    // is used.
    for (int n = 1;; ++n) {
        name = wxString::Format(format, n);
        if (std::find(names.begin(), names.end(), name) == names.end())
            break;
    }
    CComPtr<IRegionAnchor> region;
    if (FAILED(CreateDocumentObject(CLSID_RegionAnchor, region)) || !region)
        return;
    const CSection selection = GetSelection();
    region->SetPosition(selection.m_nStart);
    // Without a selection the region has length 0 and marks just the start position.
    region->SetLength(std::max<std::int64_t>(0, selection.GetLength()));
    region->SetName(CComBSTR(name.utf8_string()));
    // The region has its position, length and name by now, so the edit holds nothing but the
    // insertion.
    m_pAudio->BeginEdit(0, nullptr);
    markers->Add(region, 0);
    m_pAudio->EndEdit();
    if (m_pAudioDoc)
        m_pAudioDoc->SetModifiedFlag(TRUE);
    FillTrackList();
    RepaintMarkers();
    UpdateControls();
}

void CRestorationPage::OnRemoveTrack()
{
    wxListCtrl* list = GetTrackList();
    auto markers = m_pAudio.As<IAnchorCollection>();
    const long row = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (!markers || row < 0 || std::size_t(row) >= m_trackPositions.size() || (m_pAudioDoc && m_pAudioDoc->IsBusy()))
        return;
    m_pAudio->BeginEdit(0, nullptr);
    markers->RemoveAt(ANCHORPOS(m_trackPositions[std::size_t(row)]));
    m_pAudio->EndEdit();
    if (m_pAudioDoc)
        m_pAudioDoc->SetModifiedFlag(TRUE);
    // m_trackPositions still contains the removed marker's position, so it has to be rebuilt
    // before a row is looked up again.
    FillTrackList();
    RepaintMarkers();
    // The row that took the removed one's place is selected, so Remove can
    // go on; none when the list ran out.
    if (list && list->GetItemCount() > 0) {
        // The refill has already selected the same row number if it still exists. This covers the
        // last row: with rows 0 to 3 and row 3 removed, min(3, 2) selects row 2.
        const long next = std::min<long>(row, list->GetItemCount() - 1);
        list->SetItemState(next, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    UpdateControls();
}

// Just opens the label editor. The new name arrives with the list's end-of-edit event, which calls
// RenameTrack.
void CRestorationPage::OnEditTrack()
{
    wxListCtrl* list = GetTrackList();
    const long row = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (row >= 0)
        list->EditLabel(row);
}

// Returns false when the row has no stored position or its marker is gone. With refill false the
// caller has to refill the list itself, as the end-of-edit handler does.
bool CRestorationPage::RenameTrack(int row, const CString& name, bool refill)
{
    if (row < 0 || std::size_t(row) >= m_trackPositions.size())
        return false;
    auto anchor = AnchorAt(m_pAudio.As<IAnchorCollection>(), m_trackPositions[std::size_t(row)]);
    if (!anchor)
        return false;
    m_pAudio->BeginEdit(0, nullptr);
    anchor->SetName(CComBSTR(name.utf8_string()));
    m_pAudio->EndEdit();
    if (m_pAudioDoc)
        m_pAudioDoc->SetModifiedFlag(TRUE);
    if (refill)
        FillTrackList();
    RepaintMarkers();
    return true;
}

void CRestorationPage::RepaintMarkers()
{
    // The ruler's flags and the display's region marks are read when they
    // paint: a changed track shows at once, not with the next scroll.
    if (m_wndRuler.m_hWnd)
        m_wndRuler.Invalidate(false);
    if (m_pWave)
        m_pWave->Refresh();
}

// ---- further effects ---------------------------------------------------------------

void CRestorationPage::FillEffectList()
{
    if (m_pEffectList)
        m_pEffectList->Refill(m_chain);
}

// Takes ownership of the entry. A null entry or one without an effect is dropped, so a chooser's
// result can be passed on unchecked.
void CRestorationPage::AddEffect(std::unique_ptr<CTransformInfo> entry)
{
    if (!entry || !entry->HasEffect())
        return;
    // The format is set before the entry joins the chain, because RebuildPreview may stream
    // through it at once.
    if (m_pAudioDoc)
        entry->m_pTransform->SetFormat(m_pAudioDoc->GetSampleRate(), m_pAudioDoc->GetChannelCount());
    // Before the selected entry; at the end without one.
    const int selected = m_pEffectList ? m_pEffectList->GetSelectedIndex() : -1;
    m_chain.InsertAt(selected >= 0 ? std::size_t(selected) : m_chain.GetCount(), std::move(entry));
    FillEffectList();
    RebuildPreview();
}

void CRestorationPage::OnRemoveEffect()
{
    const int index = m_pEffectList ? m_pEffectList->GetSelectedIndex() : -1;
    if (index < 0 || std::size_t(index) >= m_chain.GetCount())
        return;
    // The preview lets go of the effect before the entry goes.
    const bool running = IsPreviewing();
    if (running)
        m_previewGraph.Pause();
    // The running state was read before this reset, since it decides whether a new graph is built
    // and resumed below.
    m_previewGraph.Reset();
    m_chain.RemoveAt(std::size_t(index));
    FillEffectList();
    if (running && BuildPreviewGraph())
        m_previewGraph.Resume();
    UpdateControls();
}

void CRestorationPage::OnEditEffect()
{
    ShowEffectSettings(m_pEffectList ? m_pEffectList->GetSelectedEntry(m_chain) : nullptr);
}

void CRestorationPage::OnChecksChanged()
{
    if (!m_pEffectList)
        return;
    // The preview is built from the chain's enabled effects, so changed checks call for a new
    // graph.
    if (m_pEffectList->ApplyChecksTo(m_chain))
        RebuildPreview();
}

void CRestorationPage::OnItemMoved(unsigned from, unsigned to)
{
    // A refused move leaves the list and the preview as they are.
    if (!m_chain.MoveEntry(from, to))
        return;
    FillEffectList();
    RebuildPreview();
}
