// The edit commands of the wave view: copy, cut, the three pastes, delete,
// crop, mute, insert silence, reverse, DC offset removal, undo and redo.
// Each either edits the document's audio directly inside one undo step or
// hands a task to the document; EditRule.h says which.
//
// Every command that changes the document is disabled while the document
// runs a task (the task reads the audio on its own thread and puts its
// result back by position), and refuses again when it is sent anyway.
#include <algorithm>
#include <limits>

#include "appshell/SonavelleApp.h"
#include "appview/EditPrompts.h"
#include "appview/ViewCommands.h"
#include "appview/WaveView.h"
#include "EditStep.h"
#include "com/com.h"
#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/MergeTask.h"
#include "effecttasks/MuteTask.h"
#include "effecttasks/ReverseTask.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDS_CUT = 327;
constexpr UINT IDS_PASTE = 344;
constexpr UINT IDS_OVERWRITE_PASTE = 143;
constexpr UINT IDS_DELETE = 216;
constexpr UINT IDS_CROP = 319;
constexpr UINT IDS_MUTE = 500;
constexpr UINT IDS_INSERT_SILENCE = 509;
constexpr UINT IDS_DELETE_ALL_CHANNELS = 130;
constexpr UINT IDS_UNDO_ITEM = 220;
constexpr UINT IDS_REDO_ITEM = 234;

int g_nUndoSteps = 1;

CComPtr<IAudioData> Clipboard()
{
    CSonavelleApp* app = GetSonavelleApp();
    return app ? app->m_pClipboard : nullptr;
}

DWORD ClipboardMask()
{
    CSonavelleApp* app = GetSonavelleApp();
    return app ? app->m_dwClipboardChannels : 0;
}

CComPtr<ISilenceSource> MakeSilence(std::int64_t frames, LONG rate, SHORT channels)
{
    CComPtr<ISilenceSource> silence;
    if (FAILED(CoCreateInstance(CLSID_SilenceSource, silence)) || !silence ||
        FAILED(silence->Init(frames, rate, channels)))
        return nullptr;
    return silence;
}

} // namespace

void CWaveView::SetUndoStepCount(int steps) { g_nUndoSteps = std::max(steps, 1); }
int CWaveView::GetUndoStepCount() { return g_nUndoSteps; }

CClipboardInfo CWaveView::GetClipboardInfo()
{
    CClipboardInfo info;
    CComPtr<IAudioData> clip = Clipboard();
    if (!clip)
        return info;
    info.dwMask = ClipboardMask();
    if (auto source = clip.As<IAudioSource>()) {
        source->GetFormat(&info.nRate, &info.nChannels);
        LONGLONG length = 0;
        source->GetLength(&length);
        info.nLength = length;
    }
    clip->GetBitsPerSample(&info.nBits);
    return info;
}

EditRoute CWaveView::GetEditRoute(EditCommand command) const
{
    CWaveViewDocument* doc = GetViewDocument();
    return RouteOf(command, GetChannelMask(), GetDocChannelCount(), doc ? doc->GetViewSampleRate() : 0,
                   GetClipboardInfo());
}

bool CWaveView::CanPasteDirectly() const
{
    CWaveViewDocument* doc = GetViewDocument();
    return ::CanPasteDirectly(GetChannelMask(), GetDocChannelCount(), doc ? doc->GetViewSampleRate() : 0,
                              GetClipboardInfo());
}

IAudioData* CWaveView::EditableAudio() const
{
    CWaveViewDocument* doc = GetViewDocument();
    if (!doc || doc->IsViewDocumentBusy())
        return nullptr;
    return doc->GetViewAudio();
}

bool CWaveView::StartDocumentTask(std::unique_ptr<IAudioTask> task)
{
    CWaveViewDocument* doc = GetViewDocument();
    return doc && doc->StartViewTask(std::move(task));
}

void CWaveView::AfterDirectEdit()
{
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(nullptr, 0, nullptr);
}

void CWaveView::CollapseSelectionTo(LONGLONG position)
{
    SetSelection(CSection(position, position));
    SetCursor(position);
}

bool CWaveView::CopySelectionToClipboard()
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioData* audio = doc ? doc->GetViewAudio() : nullptr;
    CSonavelleApp* app = GetSonavelleApp();
    if (!audio || !app)
        return false;
    // A new object each time: a paste task of any document may still be
    // reading the previous clipboard on its worker thread.
    CComPtr<IAudioData> clip;
    if (FAILED(CoCreateInstance(CLSID_AudioData, clip)) || !clip)
        return false;
    CSection sel;
    GetSelection(sel);
    if (FAILED(audio->CopyTo(clip, sel.m_nStart, sel.m_nEnd)))
        return false;
    app->m_pClipboard = clip;
    app->m_dwClipboardChannels = GetChannelMask();
    return true;
}

void CWaveView::OnEditCopy() { CopySelectionToClipboard(); }

bool CWaveView::OnSaveSelectionAs()
{
    // The copy is read from the document's audio, which a running task may
    // be changing on its worker thread.
    IAudioData* audio = EditableAudio();
    CSection sel;
    GetSelection(sel);
    if (!audio || sel.GetLength() <= 0)
        return false;
    // Every channel of the range, whatever the channel mask, in an object of
    // its own so the document's name, path and modified flag stay as they are.
    CComPtr<IAudioData> copy;
    if (FAILED(CoCreateInstance(CLSID_AudioData, copy)) || !copy ||
        FAILED(audio->CopyTo(copy, sel.m_nStart, sel.m_nEnd)))
        return false;
    return GetViewDocument()->SaveViewCopy(copy);
}

void CWaveView::OnInsertAudioFile()
{
    CWaveViewDocument* doc = GetViewDocument();
    CSonavelleApp* app = GetSonavelleApp();
    // A task command while the document runs a task starts nothing.
    if (!doc || !app || doc->IsViewDocumentBusy())
        return;
    CStringList files;
    if (!app->PromptForAudioFiles(files, TRUE, LoadFrameworkString(187)))
        return;
    for (const wxString& path : files)
        doc->InsertViewAudioFile(path.utf8_string(), GetCursor());
}

void CWaveView::OnEditCut()
{
    IAudioData* audio = EditableAudio();
    if (!audio || !CopySelectionToClipboard())
        return;
    // Cut removes the range from every channel whatever the mask; the
    // clipboard mask remembers which channels were selected.
    RemoveSelection(audio, IDS_CUT);
}

void CWaveView::OnEditPaste()
{
    IAudioData* audio = EditableAudio();
    CComPtr<IAudioData> clip = Clipboard();
    if (!audio || !clip)
        return;
    const CClipboardInfo info = GetClipboardInfo();
    if (info.nLength <= 0 || info.nChannels <= 0)
        return;
    DWORD mask = GetChannelMask();
    if (GetDocChannelCount() <= 0) {
        // An empty document takes the clipboard's format, with as many
        // channels as were selected when it was filled. The display learns
        // of the new format only on its next tick, so the mask of the new
        // channels is used as it will be.
        const SHORT channels = SHORT(std::max(CountChannels(info.dwMask, info.nChannels), 1));
        audio->SetFormat(info.nRate, channels, info.nBits > 0 ? info.nBits : 16);
        mask = AllChannelMask(channels);
        SetChannelMask(mask);
    }
    if (mask == 0)
        return; // no channel to paste into
    const LONGLONG cursor = GetCursor();
    CWaveViewDocument* doc = GetViewDocument();
    if (::CanPasteDirectly(mask, GetDocChannelCount(), doc->GetViewSampleRate(), info)) {
        {
            CEditStep step(doc, audio, IDS_PASTE);
            if (!step.IsOpen())
                return;
            if (FAILED(audio->Insert(cursor, clip)))
                step.Discard();
        }
        AfterDirectEdit();
        return;
    }
    StartDocumentTask(std::make_unique<CMergeTask>(doc->GetViewTaskDocument(), clip, info.dwMask,
                                                   CSection(cursor, std::numeric_limits<std::int64_t>::max()), mask,
                                                   CMergeTask::ModePaste, false, 1.0f, 1.0f));
}

void CWaveView::OnEditOverwritePaste()
{
    IAudioData* audio = EditableAudio();
    CComPtr<IAudioData> clip = Clipboard();
    if (!audio || !clip)
        return;
    const CClipboardInfo info = GetClipboardInfo();
    CSection sel;
    GetSelection(sel);
    if (info.nLength <= 0 || sel.GetLength() <= 0 || GetChannelMask() == 0)
        return;
    if (GetEditRoute(EditCommand::OverwritePaste) == EditRoute::Direct) {
        CComPtr<IAudioData> part;
        if (FAILED(CoCreateInstance(CLSID_AudioData, part)) || !part)
            return;
        const std::int64_t n = std::min<std::int64_t>(sel.GetLength(), info.nLength);
        if (FAILED(clip->CopyTo(part, 0, n)))
            return;
        {
            CEditStep step(GetViewDocument(), audio, IDS_OVERWRITE_PASTE);
            if (!step.IsOpen())
                return;
            audio->Delete(sel.m_nStart, sel.m_nEnd);
            audio->Insert(sel.m_nStart, part);
        }
        AfterDirectEdit();
        return;
    }
    StartDocumentTask(std::make_unique<CMergeTask>(GetViewDocument()->GetViewTaskDocument(), clip, info.dwMask, sel,
                                                   GetChannelMask(), CMergeTask::ModeOverwrite, false, 1.0f, 1.0f));
}

void CWaveView::OnEditMixPaste()
{
    if (GetDocChannelCount() <= 0) {
        OnEditPaste();
        return;
    }
    CComPtr<IAudioData> clip = Clipboard();
    if (!EditableAudio() || !clip || GetClipboardInfo().nLength <= 0 || GetChannelMask() == 0)
        return;
    CMixPasteSettings settings;
    if (!PromptMixPaste(settings))
        return;
    // The dialog is modal: look again whether a task started meanwhile.
    if (!EditableAudio())
        return;
    CSection sel;
    GetSelection(sel);
    StartDocumentTask(std::make_unique<CMergeTask>(GetViewDocument()->GetViewTaskDocument(), clip, ClipboardMask(),
                                                   sel, GetChannelMask(), CMergeTask::ModeMix,
                                                   settings.WholeClipboard(), settings.fClipboardLevel,
                                                   settings.fSelectionLevel));
}

void CWaveView::OnEditDelete()
{
    IAudioData* audio = EditableAudio();
    if (!audio)
        return;
    if (GetEditRoute(EditCommand::Delete) != EditRoute::Direct) {
        AppMessageBox(IDS_DELETE_ALL_CHANNELS);
        return;
    }
    RemoveSelection(audio, IDS_DELETE);
}

void CWaveView::RemoveSelection(IAudioData* audio, UINT stepName)
{
    CSection sel;
    GetSelection(sel);
    {
        CEditStep step(GetViewDocument(), audio, stepName);
        if (!step.IsOpen())
            return;
        audio->Delete(sel.m_nStart, sel.m_nEnd);
    }
    CollapseSelectionTo(sel.m_nStart);
    AfterDirectEdit();
}

void CWaveView::OnEditCrop()
{
    IAudioData* audio = EditableAudio();
    if (!audio)
        return;
    CSection sel;
    GetSelection(sel);
    const LONGLONG length = GetLength();
    {
        CEditStep step(GetViewDocument(), audio, IDS_CROP);
        if (!step.IsOpen())
            return;
        audio->Delete(sel.m_nEnd, length);
        audio->Delete(0, sel.m_nStart);
    }
    // What was selected is now the whole recording, and stays selected.
    SetSelection(CSection(0, sel.GetLength()));
    SetCursor(0);
    AfterDirectEdit();
}

void CWaveView::OnEditMute()
{
    IAudioData* audio = EditableAudio();
    CWaveViewDocument* doc = GetViewDocument();
    if (!audio)
        return;
    CSection sel;
    GetSelection(sel);
    if (sel.GetLength() <= 0 || GetChannelMask() == 0)
        return;
    if (GetEditRoute(EditCommand::Mute) != EditRoute::Direct) {
        StartDocumentTask(std::make_unique<CMuteTask>(sel, doc->GetViewTaskDocument(), GetChannelMask()));
        return;
    }
    CComPtr<ISilenceSource> silence =
        MakeSilence(sel.GetLength(), doc->GetViewSampleRate(), SHORT(doc->GetViewChannelCount()));
    if (!silence)
        return;
    // Deleting the range would drop its markers; they are remembered and
    // put back where they were.
    doc->SaveViewAnchors(audio);
    {
        CEditStep step(doc, audio, IDS_MUTE);
        if (!step.IsOpen()) {
            doc->RestoreViewAnchors(audio, sel, sel.GetLength());
            return;
        }
        audio->Delete(sel.m_nStart, sel.m_nEnd);
        audio->InsertRange(sel.m_nStart, silence.As<IAudioSource>(), 0, sel.GetLength());
        doc->RestoreViewAnchors(audio, sel, sel.GetLength());
    }
    AfterDirectEdit();
}

bool CWaveView::GiveEmptyAudioAFormat(IAudioData* audio)
{
    if (GetDocChannelCount() > 0)
        return true;
    CNewFormat format;
    if (!PromptSampleFormat(format))
        return false;
    audio->SetFormat(format.nRate, format.nChannels, format.nBits);
    SetChannelMask(AllChannelMask(format.nChannels));
    return true;
}

void CWaveView::OnEditInsertSilence()
{
    if (!EditableAudio())
        return;
    float seconds = 0.0f;
    if (!PromptInsertSilence(seconds))
        return;
    IAudioData* audio = EditableAudio();
    CWaveViewDocument* doc = GetViewDocument();
    if (!audio)
        return;
    if (!GiveEmptyAudioAFormat(audio))
        return;
    const std::int64_t frames = CInsertSilenceSettings::Frames(seconds, doc->GetViewSampleRate());
    if (frames <= 0)
        return;
    {
        // The step is opened here so that a silence whose undo step cannot
        // be kept is not inserted; the insert's own step nests inside it.
        CEditStep step(doc, audio, IDS_INSERT_SILENCE);
        if (!step.IsOpen())
            return;
        if (FAILED(InsertSilence(audio, GetCursor(), frames))) {
            step.Discard();
            return;
        }
    }
    AfterDirectEdit();
}

void CWaveView::OnEditUndoRedo(bool redo)
{
    const int steps = GetUndoStepCount();
    SetUndoStepCount(1);
    if (CWaveViewDocument* doc = GetViewDocument())
        doc->UndoRedoView(redo ? steps : -steps);
}

void CWaveView::AddEditCommands()
{
    AddCommand(ViewCmd::Copy, [this] { OnEditCopy(); });
    AddCommand(ViewCmd::SaveSelectionAs, [this] { OnSaveSelectionAs(); });
    AddCommand(ViewCmd::InsertAudioFile, [this] { OnInsertAudioFile(); });
    AddCommand(ViewCmd::ExpandToZeroCrossings, [this] {
        CWaveViewDocument* doc = GetViewDocument();
        if (!doc || GetLength() <= 0)
            return;
        const int reach = int(doc->GetViewSampleRate() / 10);
        CSection sel;
        GetSelection(sel);
        const std::int64_t start = doc->FindViewZeroCrossing(sel.m_nStart, -reach);
        const std::int64_t end = doc->FindViewZeroCrossing(sel.m_nEnd, reach);
        SetSelection(CSection(start, end));
        SetCursor(start);
    });
    AddCommand(ViewCmd::Cut, [this] { OnEditCut(); });
    AddCommand(ViewCmd::Paste, [this] { OnEditPaste(); });
    AddCommand(ViewCmd::OverwritePaste, [this] { OnEditOverwritePaste(); });
    AddCommand(ViewCmd::MixPaste, [this] { OnEditMixPaste(); });
    AddCommand(ViewCmd::Delete, [this] { OnEditDelete(); });
    AddCommand(ViewCmd::Crop, [this] { OnEditCrop(); });
    AddCommand(ViewCmd::Mute, [this] { OnEditMute(); });
    AddCommand(ViewCmd::InsertSilence, [this] { OnEditInsertSilence(); });
    AddCommand(ViewCmd::Reverse, [this] {
        CSection sel;
        GetSelection(sel);
        if (!EditableAudio() || sel.GetLength() < 2 || GetChannelMask() == 0)
            return;
        GetViewDocument()->ReverseView(sel, GetChannelMask());
    });
    AddCommand(ViewCmd::RemoveDCOffset, [this] {
        CSection sel;
        GetSelection(sel);
        if (!EditableAudio() || sel.GetLength() <= 0 || GetChannelMask() == 0)
            return;
        GetViewDocument()->RemoveViewDCOffset(sel, GetChannelMask());
    });
    AddCommand(ViewCmd::Undo, [this] { OnEditUndoRedo(false); });
    AddCommand(ViewCmd::Redo, [this] { OnEditUndoRedo(true); });
    AddEditUpdates();
}

void CWaveView::AddEditUpdates()
{
    auto selected = [this] {
        CSection sel;
        return GetSelection(sel).GetLength() > 0;
    };
    auto idle = [this] { return EditableAudio() != nullptr; };
    // A paste needs a selected channel to go into (an empty document takes
    // the clipboard's channels).
    auto clipboardFull = [this] {
        return GetClipboardInfo().nLength >= 1 && (GetDocChannelCount() <= 0 || GetChannelMask() != 0);
    };

    AddUpdateUI(ViewCmd::Copy, [selected](CCmdUI* ui) { ui->Enable(selected()); });
    AddUpdateUI(ViewCmd::SaveSelectionAs, [selected, idle](CCmdUI* ui) { ui->Enable(selected() && idle()); });
    AddUpdateUI(ViewCmd::InsertAudioFile, [](CCmdUI* ui) { ui->Enable(TRUE); });
    AddUpdateUI(ViewCmd::ExpandToZeroCrossings, [this](CCmdUI* ui) { ui->Enable(GetLength() > 0); });
    AddUpdateUI(ViewCmd::Cut, [selected, idle](CCmdUI* ui) { ui->Enable(selected() && idle()); });
    AddUpdateUI(ViewCmd::Delete, [selected, idle](CCmdUI* ui) { ui->Enable(selected() && idle()); });
    AddUpdateUI(ViewCmd::Paste, [clipboardFull, idle](CCmdUI* ui) { ui->Enable(clipboardFull() && idle()); });
    AddUpdateUI(ViewCmd::MixPaste, [clipboardFull, idle](CCmdUI* ui) { ui->Enable(clipboardFull() && idle()); });
    AddUpdateUI(ViewCmd::OverwritePaste, [clipboardFull, selected, idle](CCmdUI* ui) {
        ui->Enable(clipboardFull() && selected() && idle());
    });
    AddUpdateUI(ViewCmd::Crop, [this, idle](CCmdUI* ui) {
        CSection sel;
        ui->Enable(GetSelection(sel).GetLength() < GetLength() && idle());
    });
    // The effect rule: a selection, no task, no playback; and a selected
    // channel, without which the command would change nothing.
    auto effect = [this, selected, idle](CCmdUI* ui) {
        ui->Enable(selected() && idle() && !IsPlaying() && GetChannelMask() != 0);
    };
    AddUpdateUI(ViewCmd::Mute, effect);
    AddUpdateUI(ViewCmd::RemoveDCOffset, effect);
    // Reversing a single frame changes nothing.
    AddUpdateUI(ViewCmd::Reverse, [this, effect](CCmdUI* ui) {
        CSection sel;
        effect(ui);
        if (GetSelection(sel).GetLength() < 2)
            ui->Enable(FALSE);
    });
    AddUpdateUI(ViewCmd::InsertSilence, [idle](CCmdUI* ui) { ui->Enable(idle()); });

    auto history = [this, idle](CCmdUI* ui, bool redo) {
        CWaveViewDocument* doc = GetViewDocument();
        const std::vector<std::string> names =
            doc ? (redo ? doc->GetViewRedoNames() : doc->GetViewUndoNames()) : std::vector<std::string>();
        wxString text = LoadFrameworkString(redo ? IDS_REDO_ITEM : IDS_UNDO_ITEM);
        text.Replace("%s", names.empty() ? wxString() : wxString::FromUTF8(names.back()));
        ui->SetText(text);
        ui->Enable(!names.empty() && idle());
    };
    AddUpdateUI(ViewCmd::Undo, [history](CCmdUI* ui) { history(ui, false); });
    AddUpdateUI(ViewCmd::Redo, [history](CCmdUI* ui) { history(ui, true); });
}
