// The wave view's document commands over its selection and channel mask:
// normalize, noise analysis (manual and automatic), interpolation, and the
// numeric selection.
#include <algorithm>

#include "appdialogs/SmallDialogs.h"
#include "appview/ViewCommands.h"
#include "appview/WaveView.h"

// Registers commands that check their conditions and then hand the selection and channel mask to
// the document, which does the work. The predicate "allowed" serves both the update handlers and
// the commands, so a command sent while its item is grey does nothing; "repairable" adds the
// limits for interpolation. The numeric selection changes only the view's selection and cursor, so
// it also works during a task or playback.
void CWaveView::AddDocumentCommands()
{
    // The effect rule: a selection, no task, no playback, a selected channel.
    auto allowed = [this] {
        CSection sel;
        CWaveViewDocument* doc = GetViewDocument();
        return doc && GetSelection(sel).GetLength() > 0 && !doc->IsViewDocumentBusy() && !IsPlaying() &&
               GetChannelMask() != 0;
    };
    auto rule = [allowed](CCmdUI* ui) { ui->Enable(allowed()); };

    AddCommand(ViewCmd::Normalize, [this, allowed] {
        CSection sel;
        if (allowed())
            GetViewDocument()->NormalizeView(GetSelection(sel), GetChannelMask());
    });
    AddUpdateUI(ViewCmd::Normalize, rule);
    for (UINT id : {ViewCmd::NoiseAnalysis, ViewCmd::AutomaticNoiseReduction}) {
        // Computed for each id and captured by value, so each of the two handlers keeps its own
        // flag.
        const bool automatic = id == ViewCmd::AutomaticNoiseReduction;
        AddCommand(id, [this, allowed, automatic] {
            CSection sel;
            if (allowed())
                GetViewDocument()->AnalyzeViewNoise(GetSelection(sel), GetChannelMask(), automatic);
        });
        AddUpdateUI(id, rule);
    }

    // Interpolation repairs short gaps only: up to a tenth of a second.
    auto repairable = [this, allowed] {
        CSection sel;
        CWaveViewDocument* doc = GetViewDocument();
        // allowed() must come first, because it also proves that doc is not null. At a rate of
        // 44100 the limit is 4410, so a selection of 4409 passes and one of 4410 does not.
        return allowed() && GetSelection(sel).GetLength() < doc->GetViewSampleRate() / 10 &&
               doc->CanInterpolateView();
    };
    AddCommand(ViewCmd::Interpolate, [this, repairable] {
        CSection sel;
        if (repairable())
            GetViewDocument()->InterpolateView(GetSelection(sel), GetChannelMask());
    });
    AddUpdateUI(ViewCmd::Interpolate, [repairable](CCmdUI* ui) { ui->Enable(repairable()); });

    AddCommand(ViewCmd::SelectNumerically, [this] {
        CWaveViewDocument* doc = GetViewDocument();
        if (!doc || doc->GetViewSampleRate() <= 0)
            return;
        CSelectionDlg dlg(UINT(doc->GetViewSampleRate()), this);
        // The dialog starts from the current selection and edits its own copy, so cancelling
        // leaves the view unchanged.
        GetSelection(dlg.m_section);
        if (dlg.DoModal() != IDOK)
            return;
        CSection chosen = dlg.m_section;
        // Put the ends in order first, then limit both to the recording. With a length of 6000, an
        // entry of 9000 to 500 becomes 500 to 6000, and 8000 to 9000 becomes an empty selection at
        // 6000.
        if (chosen.m_nEnd < chosen.m_nStart)
            std::swap(chosen.m_nStart, chosen.m_nEnd);
        chosen.m_nStart = std::clamp<std::int64_t>(chosen.m_nStart, 0, GetLength());
        chosen.m_nEnd = std::clamp<std::int64_t>(chosen.m_nEnd, 0, GetLength());
        SetSelection(chosen);
        SetCursor(chosen.m_nStart);
    });
    AddUpdateUI(ViewCmd::SelectNumerically, [this](CCmdUI* ui) {
        CWaveViewDocument* doc = GetViewDocument();
        ui->Enable(doc && doc->GetViewSampleRate() > 0 && GetLength() > 0);
    });
}
