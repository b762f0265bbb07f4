// The undo and redo history of a document: a full snapshot per step.
#include "appdoc/AudioDoc.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {
constexpr UINT IDS_NO_UNDO_SNAPSHOT = 48101;
} // namespace

// Puts the snapshot on the undo list and reports back through the step flags, which
// BeginUndoableEdit clears before BeginEdit and tests after it.
void CAudioDoc::OnStoreUndo(BSTR name, IUnknown* data)
{
    CComPtr<IAudioData> before;
    std::unique_ptr<CEditingState> state;
    if (data && SUCCEEDED(data->QueryInterface(IID_IAudioData, before.AsVoidOut())) && before)
        state = CEditingState::Make(BstrToUtf8(name), before);
    if (!state) {
        m_bStepFailed = true;
        return;
    }
    // Read before the flag is set below, so a step that is taken back can restore it.
    m_bModifiedBeforeStep = IsModified() != FALSE;
    SetModifiedFlag(TRUE);
    m_undoList.push_back(std::move(state));
    // The redo steps are set aside rather than dropped, because EndUndoableEdit(false) puts them
    // back.
    m_redoBeforeStep = std::move(m_redoList);
    m_redoList.clear();
    m_bStepStored = true;
}

// After true the caller must call EndUndoableEdit. After false the edit is already closed and the
// audio must not be changed.
bool CAudioDoc::BeginUndoableEdit(const std::string& name)
{
    m_bStepFailed = false;
    m_bStepStored = false;
    CComBSTR bname(name);
    m_pAudio->BeginEdit(1, bname);
    if (!m_bStepFailed)
        return true;
    m_pAudio->EndEdit();
    m_bStepFailed = false;
    AfxMessageBox(IDS_NO_UNDO_SNAPSHOT, MB_OK | MB_ICONERROR);
    return false;
}

void CAudioDoc::EndUndoableEdit(bool changed)
{
    m_pAudio->EndEdit();
    // Without a step stored by this edit, the last entry belongs to an earlier one and must stay.
    if (!changed && m_bStepStored && !m_undoList.empty()) {
        m_undoList.pop_back();
        m_redoList = std::move(m_redoBeforeStep);
        SetModifiedFlag(m_bModifiedBeforeStep ? TRUE : FALSE);
    }
    m_redoBeforeStep.clear();
    m_bStepStored = false;
}

// Negative steps undo, others redo. Asking for more than the list holds is no error: -5 with 3
// entries undoes 3.
BOOL CAudioDoc::UndoRedo(int steps)
{
    if (IsBusy())
        return FALSE;
    auto& from = steps < 0 ? m_undoList : m_redoList;
    auto& to = steps < 0 ? m_redoList : m_undoList;
    // Widened before the sign change, since the lowest int has no positive counterpart.
    size_t count = static_cast<size_t>(steps < 0 ? -static_cast<long long>(steps) : steps);
    count = std::min(count, from.size());

    m_pAudio->BeginEdit(0, nullptr);
    for (size_t i = 0; i < count; ++i) {
        // The current audio goes onto the other list under the step's name
        // before the taken snapshot replaces it; a step that cannot be
        // mirrored is not replayed, so nothing is lost.
        auto mirror = CEditingState::Make(from.back()->GetName(), m_pAudio);
        if (!mirror || FAILED(from.back()->GetSnapshot()->CloneTo(m_pAudio)))
            break;
        // The entry changes lists only after the audio was replaced, so a failed step leaves both
        // lists as they were.
        to.push_back(std::move(mirror));
        from.pop_back();
    }
    m_pAudio->EndEdit();
    // The snapshot may have another rate or channel count than the audio it replaced.
    m_pTempStorage->SetFormat(GetSampleRate(), GetChannelCount());
    Notify(HINT_TASK_FINISHED);
    return TRUE;
}

void CAudioDoc::GetUndoNames(CStringList& names) const
{
    for (const auto& state : m_undoList)
        names.push_back(wxString::FromUTF8(state->GetName()));
}

void CAudioDoc::GetRedoNames(CStringList& names) const
{
    for (const auto& state : m_redoList)
        names.push_back(wxString::FromUTF8(state->GetName()));
}
