// The commands of the wave view that choose what the user works on: work
// mode, selection and its history, visible range and its history, the play
// cursor, the channel mask and the vertical zoom; and the status panes of
// the view's child frame.
#include <algorithm>

#include "appcore/MarkerWalk.h"
#include "appshell/SonavelleApp.h"
#include "appview/ViewCommands.h"
#include "appview/WaveView.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"

namespace {

// Registers the view's commands as lambdas that look up the display, document and ranges when they
// run, mostly paired with an update handler that greys or checks the item. Range commands work out
// a section and hand it to SetSelection or SetViewRange; the "previous" commands pop it from
// m_selectionHistory or m_viewHistory. The label commands move the cursor through one shared
// marker search. Channel commands work on a mask with one bit per channel: AllChannels turns 2
// channels into 3 and 0 into 0, and its limit of 31 keeps the shift within a DWORD.
DWORD AllChannels(int channels) { return (DWORD(1) << std::clamp(channels, 0, 31)) - 1; }

} // namespace

void CWaveView::AddCommands()
{
    AddSelectionCommands();
    AddViewCommands();
    AddCursorCommands();
    AddChannelCommands();
    AddStatusPanes();
    AddEditCommands();
    AddAnalysisCommands();
    AddEffectCommands();
    AddRecordCommand();
    AddDocumentCommands();
    AddTransportCommands();
    AddMarkerCommands();
}

// The history must not be empty, since back() and pop_back() on an empty deque are undefined.
// SelectPrevious and ViewPrevious both return early in that case.
CSection CWaveView::TakeNewest(std::deque<CSection>& history)
{
    CSection s = history.back();
    history.pop_back();
    return s;
}

// Each getter fills the section it is given, so the comparison needs two separate ones.
bool CWaveView::SelectionIsView() const
{
    CSection sel, view;
    return GetSelection(sel) == GetViewRange(view);
}

void CWaveView::AddSelectionCommands()
{
    // Work modes.
    AddCommand(ViewCmd::SelectionMode, [this] {
        // Each mode command sets both the display mode and the scrub flag, so that leaving scrub
        // mode also switches scrubbing off.
        if (m_pWaveDisplay) {
            m_pWaveDisplay->SetMode(WDM_SELECT);
            m_pWaveDisplay->SetScrubbing(VARIANT_FALSE);
        }
    });
    AddCommand(ViewCmd::ZoomMode, [this] {
        if (m_pWaveDisplay) {
            m_pWaveDisplay->SetMode(WDM_ZOOM);
            m_pWaveDisplay->SetScrubbing(VARIANT_FALSE);
        }
    });
    AddCommand(ViewCmd::ScrubMode, [this] {
        if (m_pWaveDisplay) {
            // Scrubbing is not a display mode of its own but the select mode with the scrub flag
            // on. The radio items below tell the two apart through GetWorkMode, as 1 and 3.
            m_pWaveDisplay->SetScrubbing(VARIANT_TRUE);
            m_pWaveDisplay->SetMode(WDM_SELECT);
        }
    });
    AddUpdateUI(ViewCmd::SelectionMode, [this](CCmdUI* ui) { ui->SetRadio(GetWorkMode() == 1); });
    AddUpdateUI(ViewCmd::ZoomMode, [this](CCmdUI* ui) { ui->SetRadio(GetWorkMode() == 2); });
    AddUpdateUI(ViewCmd::ScrubMode, [this](CCmdUI* ui) { ui->SetRadio(GetWorkMode() == 3); });

    // Selects the whole length and also every channel, unlike ViewOrSelectAll below, which leaves
    // the channel mask alone.
    AddCommand(ViewCmd::SelectAll, [this] {
        SetSelection(CSection(0, GetLength()));
        SetChannelMask(AllChannels(GetDocChannelCount()));
    });
    AddUpdateUI(ViewCmd::SelectAll, [](CCmdUI* ui) { ui->Enable(TRUE); });
    // Edit > Select All of the main menu is the same command.
    AddCommand(ID_EDIT_SELECT_ALL, [this] { OnCmdMsg(ViewCmd::SelectAll, nullptr); });
    AddUpdateUI(ID_EDIT_SELECT_ALL, [](CCmdUI* ui) { ui->Enable(TRUE); });

    AddCommand(ViewCmd::SelectView, [this] {
        CSection view;
        SetSelection(GetViewRange(view));
    });
    AddUpdateUI(ViewCmd::SelectView, [this](CCmdUI* ui) { ui->Enable(!SelectionIsView()); });

    AddCommand(ViewCmd::SelectPrevious, [this] {
        if (m_selectionHistory.empty())
            return;
        CSection s = TakeNewest(m_selectionHistory);
        // The recording may have become shorter since the entry was stored, so the section is
        // fitted into the present length before it is used.
        s.FitInto(CSection(0, GetLength()));
        SetSelection(s);
        SetCursor(s.m_nStart);
    });
    AddUpdateUI(ViewCmd::SelectPrevious, [this](CCmdUI* ui) { ui->Enable(!m_selectionHistory.empty()); });

    AddCommand(ViewCmd::SelectStartAtCursor, [this] {
        const LONGLONG cursor = GetCursor();
        CSection sel;
        GetSelection(sel);
        sel.m_nStart = cursor;
        // With the cursor past the old end the selection collapses at the cursor: 100 to 200 with
        // the cursor at 250 becomes 250 to 250 instead of a reversed range.
        if (sel.m_nEnd < sel.m_nStart)
            sel.m_nEnd = cursor;
        SetSelection(sel);
    });
    AddUpdateUI(ViewCmd::SelectStartAtCursor, [](CCmdUI* ui) { ui->Enable(TRUE); });
    AddCommand(ViewCmd::SelectEndAtCursor, [this] {
        const LONGLONG cursor = GetCursor();
        CSection sel;
        GetSelection(sel);
        sel.m_nEnd = cursor;
        // This mirrors the case above: 100 to 200 with the cursor at 50 becomes 50 to 50.
        if (sel.m_nEnd < sel.m_nStart)
            sel.m_nStart = cursor;
        // The end first: setting a start after the old end would drag it along.
        if (m_pWaveDisplay) {
            m_pWaveDisplay->SetSelectionStart(sel.m_nStart);
            m_pWaveDisplay->SetSelectionEnd(sel.m_nEnd);
        }
    });
    AddUpdateUI(ViewCmd::SelectEndAtCursor, [](CCmdUI* ui) { ui->Enable(TRUE); });

    AddCommand(ViewCmd::SelectToNextLabel, [this] {
        // The cursor must be read before OnNextLabel moves it. From 1000 with the next marker at
        // 1500 this selects 1000 to 1500 and leaves the cursor at 1500. Without a marker ahead the
        // cursor stays and the selection becomes empty.
        const LONGLONG from = GetCursor();
        OnNextLabel();
        SetSelection(CSection(from, GetCursor()));
    });
    AddCommand(ViewCmd::SelectToPreviousLabel, [this] {
        // Here the old cursor is the end of the range, because the search goes backwards and the
        // new cursor becomes the start.
        const LONGLONG to = GetCursor();
        OnPreviousLabel();
        SetSelection(CSection(GetCursor(), to));
    });

    AddCommand(ViewCmd::ViewOrSelectAll, [this] {
        if (GetWorkMode() == 2)
            SetViewRange(CSection(0, GetLength()));
        else
            SetSelection(CSection(0, GetLength()));
    });
    // Comparing lengths is enough while the range lies inside the recording: one as long as the
    // recording must be all of it. In scrub mode (3) the item is grey.
    AddUpdateUI(ViewCmd::ViewOrSelectAll, [this](CCmdUI* ui) {
        CSection s;
        switch (GetWorkMode()) {
        case 1: ui->Enable(GetSelection(s).GetLength() != GetLength()); break;
        case 2: ui->Enable(GetViewRange(s).GetLength() != GetLength()); break;
        default: ui->Enable(FALSE); break;
        }
    });
    AddCommand(ViewCmd::PreviousViewOrSelection, [this] {
        // Passing the command on keeps the empty-history check and the fitting to the length in
        // one place.
        OnCmdMsg(GetWorkMode() == 2 ? ViewCmd::ViewPrevious : ViewCmd::SelectPrevious, nullptr);
    });
    AddUpdateUI(ViewCmd::PreviousViewOrSelection, [this](CCmdUI* ui) {
        switch (GetWorkMode()) {
        case 1: ui->Enable(!m_selectionHistory.empty()); break;
        case 2: ui->Enable(!m_viewHistory.empty()); break;
        default: ui->Enable(FALSE); break;
        }
    });
}

void CWaveView::AddViewCommands()
{
    AddCommand(ViewCmd::ZoomIn, [this] {
        if (m_pWaveDisplay)
            m_pWaveDisplay->ZoomIn();
    });
    AddUpdateUI(ViewCmd::ZoomIn, [this](CCmdUI* ui) {
        CSection view;
        // A view of 101 positions can still be zoomed in, one of 100 cannot.
        ui->Enable(GetViewRange(view).GetLength() > 100);
    });
    AddCommand(ViewCmd::ZoomOut, [this] {
        if (m_pWaveDisplay)
            m_pWaveDisplay->ZoomOut();
    });
    AddUpdateUI(ViewCmd::ZoomOut, [this](CCmdUI* ui) {
        CSection view;
        // Grey once the view covers the whole length, and also for an empty document, where 0 < 0
        // is false.
        ui->Enable(GetViewRange(view).GetLength() < GetLength());
    });
    AddCommand(ViewCmd::ViewAll, [this] { SetViewRange(CSection(0, GetLength())); });
    AddUpdateUI(ViewCmd::ViewAll, [this](CCmdUI* ui) {
        CSection view;
        ui->Enable(GetViewRange(view).GetLength() < GetLength());
    });
    AddCommand(ViewCmd::ViewSelection, [this] {
        CSection sel;
        // A selection shorter than 2 is not used as a view. The test is repeated here so that the
        // command also holds to it when it is sent while its item is grey.
        if (GetSelection(sel).GetLength() >= 2)
            SetViewRange(sel);
    });
    AddUpdateUI(ViewCmd::ViewSelection, [this](CCmdUI* ui) {
        CSection sel;
        ui->Enable(!SelectionIsView() && GetSelection(sel).GetLength() >= 2);
    });
    AddCommand(ViewCmd::ViewPrevious, [this] {
        if (m_viewHistory.empty())
            return;
        CSection r = TakeNewest(m_viewHistory);
        // An old view may reach past the present end, just like an old selection.
        r.FitInto(CSection(0, GetLength()));
        SetViewRange(r);
    });
    AddUpdateUI(ViewCmd::ViewPrevious, [this](CCmdUI* ui) { ui->Enable(!m_viewHistory.empty()); });
}

void CWaveView::AddCursorCommands()
{
    AddCommand(ViewCmd::CursorToBegin, [this] { SetCursor(0); });
    AddUpdateUI(ViewCmd::CursorToBegin, [this](CCmdUI* ui) { ui->Enable(GetCursor() != 0); });
    AddCommand(ViewCmd::CursorToEnd, [this] { SetCursor(GetLength()); });
    AddUpdateUI(ViewCmd::CursorToEnd, [this](CCmdUI* ui) { ui->Enable(GetCursor() != GetLength()); });
    AddCommand(ViewCmd::CursorToSelectionBegin, [this] {
        CSection sel;
        SetCursor(GetSelection(sel).m_nStart);
    });
    AddUpdateUI(ViewCmd::CursorToSelectionBegin, [this](CCmdUI* ui) {
        CSection sel;
        ui->Enable(GetCursor() != GetSelection(sel).m_nStart);
    });
    AddCommand(ViewCmd::CursorToSelectionEnd, [this] {
        CSection sel;
        SetCursor(GetSelection(sel).m_nEnd);
    });
    AddUpdateUI(ViewCmd::CursorToSelectionEnd, [this](CCmdUI* ui) {
        CSection sel;
        ui->Enable(GetCursor() != GetSelection(sel).m_nEnd);
    });
    AddCommand(ViewCmd::NextLabel, [this] { OnNextLabel(); });
    AddUpdateUI(ViewCmd::NextLabel, [](CCmdUI* ui) { ui->Enable(TRUE); });
    AddCommand(ViewCmd::PreviousLabel, [this] { OnPreviousLabel(); });
    AddUpdateUI(ViewCmd::PreviousLabel, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

// Looks at every marker, so the collection need not be sorted. With the cursor at 1000 and markers
// at 400, 1000, 1700 and 1300, forward gives 300 and backward gives 600. The distance is written
// only when the result is true, and is then greater than zero.
bool CWaveView::FindNearestMarker(bool forward, LONGLONG& distance) const
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioData* audio = doc ? doc->GetViewAudio() : nullptr;
    if (!audio)
        return false;
    // The markers are reached through a second interface of the audio object; without it there is
    // nothing to search.
    CComPtr<IAnchorCollection> anchors = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    if (!anchors)
        return false;
    const LONGLONG cursor = GetCursor();
    bool found = false;
    ForEachMarker(anchors, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS) {
        LONGLONG at = 0;
        anchor->GetPosition(&at);
        const LONGLONG d = forward ? at - cursor : cursor - at;
        // Strictly after (before) the cursor; on equal distances the first stays.
        if (d > 0 && (!found || d < distance)) {
            distance = d;
            found = true;
        }
    });
    return found;
}

void CWaveView::OnNextLabel()
{
    LONGLONG d = 0;
    // The distance added to the cursor gives the marker's own position. With no marker ahead the
    // cursor is not touched.
    if (FindNearestMarker(true, d))
        SetCursor(GetCursor() + d);
}

void CWaveView::OnPreviousLabel()
{
    LONGLONG d = 0;
    // The distance is positive in this direction too, so it is subtracted.
    if (FindNearestMarker(false, d))
        SetCursor(GetCursor() - d);
}

void CWaveView::AddChannelCommands()
{
    AddCommand(ViewCmd::SelectAllChannels, [this] { SetChannelMask(AllChannels(GetDocChannelCount())); });
    AddUpdateUI(ViewCmd::SelectAllChannels, [this](CCmdUI* ui) { ui->Enable(GetDocChannelCount() > 1); });
    // A speaker command toggles its channel, but never the last selected
    // one: the selection always keeps a channel (SetChannelMask refuses an
    // empty mask), and the item is grey where it would change nothing.
    AddCommandRange(ViewCmd::SpeakerFirst, ViewCmd::SpeakerLast, [this](UINT id) {
        // With both channels of a stereo document selected (mask 3), the second speaker gives 3 ^
        // 2 = 1, and sending it again gives 1 ^ 2 = 3.
        SetChannelMask(GetChannelMask() ^ (DWORD(1) << (id - ViewCmd::SpeakerFirst)));
    });
    AddUpdateUIRange(ViewCmd::SpeakerFirst, ViewCmd::SpeakerLast, [this](CCmdUI* ui) {
        const UINT index = ui->m_nID - ViewCmd::SpeakerFirst;
        const DWORD mask = GetChannelMask();
        const DWORD bit = DWORD(1) << index;
        // The mask equals the bit only when this channel is the sole one selected. For 2 channels,
        // index 1 passes the count test and index 2 does not.
        ui->Enable(GetDocChannelCount() > int(index) && mask != bit);
        ui->SetCheck(mask & bit ? 1 : 0);
    });
    AddCommand(ViewCmd::VerticalZoom, [this] { OnVerticalZoomChanged(); });
}

void CWaveView::AddStatusPanes()
{
    // The document sets up how times are written; without one the CTimeString keeps its initial
    // state.
    auto formatter = [this](CTimeString& ts) {
        if (CWaveViewDocument* doc = GetViewDocument())
            doc->InitViewTimeString(ts);
    };
    // Returns a string of its own for each call, so one CTimeString can be reused several times
    // within a single expression.
    auto T = [](CTimeString& ts, LONGLONG x) {
        ts.Format(x);
        return wxString::FromUTF8(ts.GetText());
    };
    AddUpdateUI(CChildFrame::kPaneSelection, [this, formatter, T](CCmdUI* ui) {
        ui->m_bHandled = true;
        CTimeString ts;
        formatter(ts);
        CSection s;
        GetSelection(s);
        // A reversed section would have a negative length; the pane shows zero instead.
        const LONGLONG length = std::max<LONGLONG>(s.GetLength(), 0);
        ui->SetText(LoadFrameworkString(210) + ", " + T(ts, s.m_nStart) + " - " + T(ts, s.m_nEnd) + " (" +
                    T(ts, length) + ")");
    });
    AddUpdateUI(CChildFrame::kPaneView, [this, formatter, T](CCmdUI* ui) {
        ui->m_bHandled = true;
        CTimeString ts;
        formatter(ts);
        CSection r;
        GetViewRange(r);
        ui->SetText(LoadFrameworkString(157) + ", " + T(ts, r.m_nStart) + " - " + T(ts, r.m_nEnd));
    });
    AddUpdateUI(CChildFrame::kPaneCursor, [this, formatter, T](CCmdUI* ui) {
        ui->m_bHandled = true;
        CTimeString ts;
        formatter(ts);
        ui->SetText(LoadFrameworkString(355) + ", " + T(ts, GetCursor()));
    });
    AddUpdateUI(CChildFrame::kPaneProperties, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        // An empty recording shows a fixed text in place of its format.
        ui->SetText(GetLength() == 0 ? LoadFrameworkString(213) : GetFormatText());
    });
}
