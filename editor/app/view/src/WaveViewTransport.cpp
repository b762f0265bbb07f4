// The transport and marker commands of the wave view: play (from the
// cursor, all, the selection looped), pause, stop, rewind and fast forward
// by the 20 ms winding timer, and adding labels, regions and sampler loops,
// each inside an undo step of its own so that undo removes it again.
//
// Markers are part of what a running task puts back by position, so every
// marker command is disabled while the document runs a task and refuses
// when sent anyway.
#include <algorithm>

#include "appdoc/DocumentServices.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/MarkerPrompts.h"
#include "appview/ViewCommands.h"
#include "appview/WaveView.h"
#include "EditStep.h"
#include "com/com.h"
#include "engine/anchors.h"
#include "enginedevices/engine_devices.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDS_LABEL_NAME = 182;      // "Label %d"
constexpr UINT IDS_REGION_NAME = 183;     // "Region %d"
constexpr UINT IDS_ADD_LABEL = 510;       // undo step names
constexpr UINT IDS_ADD_REGION = 540;
constexpr UINT IDS_ADD_SAMPLER_LOOP = 554;
constexpr UINT IDS_PLAYBACK_UNHEARD = 48477;

constexpr UINT kWindIntervalMs = 20;

template <class I>
CComPtr<I> MakeAnchor(REFCLSID clsid)
{
    CComPtr<I> anchor;
    if (FAILED(CoCreateInstance(clsid, anchor)))
        return nullptr;
    return anchor;
}

} // namespace

void CWaveView::AddTransportCommands()
{
    AddCommand(ViewCmd::PlayFromCursor, [this] { Play(1, 0); });
    AddUpdateUI(ViewCmd::PlayFromCursor, [this](CCmdUI* ui) { ui->Enable(!IsOutputBusy() && GetLength() > 0); });
    AddCommand(ViewCmd::PlayAll, [this] { Play(0, 0); });
    AddUpdateUI(ViewCmd::PlayAll, [this](CCmdUI* ui) { ui->Enable(!IsOutputBusy() && GetLength() > 0); });
    AddCommand(ViewCmd::PlayLooped, [this] { Play(1, 1); });
    AddUpdateUI(ViewCmd::PlayLooped, [this](CCmdUI* ui) {
        CSection sel;
        ui->Enable(!IsOutputBusy() && GetSelection(sel).GetLength() > 0);
    });
    AddCommand(ViewCmd::Pause, [this] {
        StopWinding();
        if (m_pWaveDisplay)
            m_pWaveDisplay->Pause();
    });
    AddUpdateUI(ViewCmd::Pause, [this](CCmdUI* ui) { ui->Enable(IsPlaying() || m_nWinding != 0); });
    AddCommand(ViewCmd::Stop, [this] {
        StopWinding();
        if (m_pWaveDisplay)
            m_pWaveDisplay->Stop();
    });
    AddUpdateUI(ViewCmd::Stop, [this](CCmdUI* ui) { ui->Enable(IsPlaying() || m_nWinding != 0); });
    AddCommand(ViewCmd::Rewind, [this] { StartWinding(1); });
    AddUpdateUI(ViewCmd::Rewind, [this](CCmdUI* ui) {
        ui->Enable(m_nWinding != 2 && GetLength() > 0);
        ui->SetCheck(m_nWinding == 1 ? 1 : 0);
    });
    AddCommand(ViewCmd::FastForward, [this] { StartWinding(2); });
    AddUpdateUI(ViewCmd::FastForward, [this](CCmdUI* ui) {
        ui->Enable(m_nWinding != 1 && GetLength() > 0);
        ui->SetCheck(m_nWinding == 2 ? 1 : 0);
    });
}

void CWaveView::Play(LONG range, LONG loop)
{
    if (!m_pWaveDisplay)
        return;
    // Playing ends any winding; the cursor stays where the winding left it.
    StopWinding();
    m_pWaveDisplay->Play(range, loop);
    // Playback runs on a machine without sound hardware too (the cursor
    // moves, the meters show it); the status bar says why nothing is heard.
    if (!EngineDevicesHaveSoundHardware())
        if (CSonavelleApp* app = GetSonavelleApp(); app && app->GetMainFrame())
            app->GetMainFrame()->SetMessageText(LoadFrameworkString(IDS_PLAYBACK_UNHEARD));
}

void CWaveView::StartWinding(int direction)
{
    if (m_pWaveDisplay && IsPlaying())
        m_pWaveDisplay->Pause();
    m_nWinding = direction;
    SetTimer(kWindTimer, kWindIntervalMs);
}

void CWaveView::StopWinding()
{
    KillTimer(kWindTimer);
    m_nWinding = 0;
}

void CWaveView::AddMarkerCommands()
{
    auto idle = [this] {
        CWaveViewDocument* doc = GetViewDocument();
        return doc && doc->GetViewAudio() && !doc->IsViewDocumentBusy();
    };
    auto withSelection = [this, idle] {
        CSection sel;
        return idle() && GetSelection(sel).GetLength() > 0;
    };
    AddCommand(ViewCmd::AddLabelMarker, [this] { OnAddLabel(false); });
    AddUpdateUI(ViewCmd::AddLabelMarker, [idle](CCmdUI* ui) { ui->Enable(idle()); });
    AddCommand(ViewCmd::AddLabelMarkerTitled, [this] { OnAddLabel(true); });
    AddUpdateUI(ViewCmd::AddLabelMarkerTitled, [idle](CCmdUI* ui) { ui->Enable(idle()); });
    AddCommand(ViewCmd::AddRegionMarker, [this] { OnAddRegion(false); });
    AddUpdateUI(ViewCmd::AddRegionMarker, [withSelection](CCmdUI* ui) { ui->Enable(withSelection()); });
    AddCommand(ViewCmd::AddRegionMarkerTitled, [this] { OnAddRegion(true); });
    AddUpdateUI(ViewCmd::AddRegionMarkerTitled, [withSelection](CCmdUI* ui) { ui->Enable(withSelection()); });
    AddCommand(ViewCmd::AddSamplerLoop, [this] { OnAddSamplerLoop(); });
    AddUpdateUI(ViewCmd::AddSamplerLoop, [idle](CCmdUI* ui) { ui->Enable(idle()); });
}

IAnchorCollection* CWaveView::MarkerTarget(CComPtr<IAnchorCollection>& anchors) const
{
    IAudioData* audio = EditableAudio();
    anchors = audio ? CComPtr<IAudioData>(audio).As<IAnchorCollection>() : nullptr;
    return anchors.Get();
}

bool CWaveView::AddMarker(IBaseAnchor* anchor, UINT stepName)
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioData* audio = EditableAudio();
    CComPtr<IAnchorCollection> anchors = audio ? CComPtr<IAudioData>(audio).As<IAnchorCollection>() : nullptr;
    if (!doc || !anchors || !anchor)
        return false;
    CEditStep step(doc, audio, stepName);
    if (!step.IsOpen())
        return false;
    if (FAILED(anchors->Add(anchor, 0))) {
        step.Discard();
        return false;
    }
    return true;
}

void CWaveView::OnAddLabel(bool bTitled)
{
    CComPtr<IAnchorCollection> anchors;
    if (!GetViewDocument() || GetViewDocument()->IsViewDocumentBusy())
        return;
    if (!MarkerTarget(anchors)) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    CString name;
    if (bTitled) {
        if (!PromptMarkerName(false, name))
            return;
    } else {
        name = wxString::Format(LoadFrameworkString(IDS_LABEL_NAME), m_nLabelCounter++);
    }
    auto label = MakeAnchor<ILabelAnchor>(CLSID_LabelAnchor);
    if (!label) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    label->SetName(CComBSTR(name.utf8_string()));
    label->SetPosition(GetCursor());
    if (AddMarker(label, IDS_ADD_LABEL))
        AfterMarkerAdded();
}

// Reads like OnAddLabel, but a region needs a selection, a titled one uses
// up a number too and the marker has a length: the two stay apart.
void CWaveView::OnAddRegion(bool bTitled)
{
    CComPtr<IAnchorCollection> anchors;
    if (!GetViewDocument() || GetViewDocument()->IsViewDocumentBusy())
        return;
    CSection sel;
    if (GetSelection(sel).GetLength() <= 0)
        return;
    if (!MarkerTarget(anchors)) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    CString name;
    if (bTitled) {
        if (!PromptMarkerName(true, name))
            return;
        // The titled command uses a number too, so the plain one after it
        // does not repeat a name the user may have kept.
        ++m_nRegionCounter;
    } else {
        name = wxString::Format(LoadFrameworkString(IDS_REGION_NAME), m_nRegionCounter++);
    }
    auto region = MakeAnchor<IRegionAnchor>(CLSID_RegionAnchor);
    if (!region) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    region->SetName(CComBSTR(name.utf8_string()));
    region->SetPosition(sel.m_nStart);
    region->SetLength(sel.GetLength());
    if (AddMarker(region, IDS_ADD_REGION))
        AfterMarkerAdded();
}

void CWaveView::OnAddSamplerLoop()
{
    CWaveViewDocument* doc = GetViewDocument();
    CComPtr<IAnchorCollection> anchors;
    if (!doc || doc->IsViewDocumentBusy())
        return;
    if (!MarkerTarget(anchors)) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    IAudioData* audio = doc->GetViewAudio();
    auto sampler = CComPtr<IAudioData>(audio).As<ISamplerInfo>();
    CSamplerLoopChoice choice;
    if (sampler) {
        LONG note = 60;
        DWORD fraction = 0;
        if (SUCCEEDED(sampler->GetSamplerInfo(&note, &fraction))) {
            choice.nNote = int(note);
            choice.nFineTune = CentsFromPitchFraction(fraction);
        }
    }
    if (!PromptSamplerLoop(choice))
        return;
    CSection sel;
    GetSelection(sel);
    auto loop = MakeAnchor<ILoopAnchor>(CLSID_LoopAnchor);
    if (!loop) {
        AppMessageBox(IDS_REINSTALL);
        return;
    }
    {
        // The document may have started a task while the dialog was open.
        if (doc->IsViewDocumentBusy())
            return;
        CEditStep step(doc, audio, IDS_ADD_SAMPLER_LOOP);
        if (!step.IsOpen())
            return;
        if (sampler)
            sampler->SetSamplerInfo(choice.nNote, PitchFractionFromCents(choice.nFineTune));
        if (choice.bCrossfade && HasLoopCrossfade())
            CrossfadeLoop(*doc, choice.nCrossfadePercent, choice.nCrossfadeType, sel);
        loop->SetPosition(sel.m_nStart);
        loop->SetLength(std::max<LONGLONG>(sel.GetLength(), 0));
        // An endless loop is stored as the count 0, as sampler chunks keep it.
        loop->SetLoopCount(choice.bInfinite ? 0 : LONG(std::clamp(choice.nLoopCount, 1, 999)));
        if (FAILED(anchors->Add(loop, 0))) {
            step.Discard();
            return;
        }
    }
    AfterMarkerAdded();
}

void CWaveView::AfterMarkerAdded()
{
    if (CDocument* doc = GetDocument()) {
        doc->SetModifiedFlag(TRUE);
        doc->UpdateAllViews(nullptr, 0, nullptr);
    }
    if (m_pTimeRuler)
        if (wxWindow* w = m_wndTimeRuler.GetSafeHwnd())
            w->Refresh();
}

std::vector<std::string> CWaveView::GetUndoListNames(bool bRedo) const
{
    CWaveViewDocument* doc = GetViewDocument();
    if (!doc)
        return {};
    return bRedo ? doc->GetViewRedoNames() : doc->GetViewUndoNames();
}

void CWaveView::UndoSteps(bool bRedo, int steps)
{
    if (steps < 1)
        return;
    SetUndoStepCount(steps);
    OnCmdMsg(bRedo ? ViewCmd::Redo : ViewCmd::Undo, nullptr);
    // The count is for this command only, also when the command was refused.
    SetUndoStepCount(1);
}
