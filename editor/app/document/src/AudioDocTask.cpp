// The document's one running task, its start, its poll and its completion.
#include <functional>
#include <list>

#include "appcore/CoreTaskWrapper.h"
#include "appcore/MarkerWalk.h"
#include "appdoc/AnchorMapping.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/ConvertSourceTask.h"
#include "common/RateScale.h"
#include "effecttasks/ConvertFormatTask.h"
#include "effecttasks/ProcessingTask.h"
#include "win32/bstr.h"

namespace {

// Replaces the markers in `markers` by the saved copies (used up), each
// position p moved to map(p).
void PutBackSavedAnchors(std::list<CComPtr<IBaseAnchor>>& saved, IAnchorCollection* markers,
                         const std::function<std::int64_t(std::int64_t)>& map)
{
    markers->RemoveAll();
    while (!saved.empty()) {
        CComPtr<IBaseAnchor> copy = saved.front();
        saved.pop_front();
        LONGLONG p = 0;
        copy->GetPosition(&p);
        const std::int64_t mapped = map(p);
        // A region's end is mapped like its start, so it keeps to the audio
        // it marked.
        if (auto region = copy.As<IRegionAnchor>()) {
            LONGLONG l = 0;
            region->GetLength(&l);
            region->SetLength(map(p + l) - mapped);
        }
        copy->SetPosition(mapped);
        markers->Add(copy, 0);
    }
}

} // namespace

BOOL CAudioDoc::StartTask(IAudioTask* pTask)
{
    std::unique_ptr<IAudioTask> task(pTask);
    if (!task || IsBusy())
        return FALSE;
    SaveAnchors(m_pAudio);
    // Content left from an earlier file or task must never pass for this
    // task's result.
    DropStorageContent();
    // A result that replaces a section is kept at the document's own
    // resolution (without dither, as the insertion would store it anyway):
    // the insertion then takes the result's blocks as they are, so no float
    // copy of the section lies beside the document and the new blocks (at
    // most twice the audio's size on disk, not four times). A format
    // conversion has set the resolution it writes.
    if (!dynamic_cast<CConvertFormatTask*>(task.get()))
        KeepStorageAtDocumentBits();
    m_pTask = std::move(task);
    const bool started = m_pTask->Start();
    Notify(HINT_TASK_STARTED);
    return started ? TRUE : FALSE;
}

void CAudioDoc::KeepStorageAtDocumentBits()
{
    SHORT bits = 32;
    if (auto format = m_pAudio.As<IAudioFormat>())
        if (FAILED(format->GetFormat(nullptr, nullptr, &bits)))
            bits = 32;
    if (FAILED(m_pTempStorage->SetSampleFormat(bits, DITHER_NONE)))
        m_pTempStorage->SetSampleFormat(32, DITHER_NONE);
}

bool CAudioDoc::TaskFailed(IAudioTask* task) const
{
    if (auto* processing = dynamic_cast<CProcessingTask*>(task))
        return !processing->Succeeded();
    if (auto* convert = dynamic_cast<CConvertSourceTask*>(task))
        return !convert->Succeeded();
    if (auto* wrapper = dynamic_cast<CCoreTaskWrapper*>(task)) {
        HRESULT result = E_FAIL;
        if (!wrapper->GetCoreTask() || FAILED(wrapper->GetCoreTask()->GetResult(&result)))
            return true;
        return result != S_OK;
    }
    return false;
}

void CAudioDoc::OnTaskFinished()
{
    // A view that reacts to the hints below by polling again must not
    // complete the task a second time.
    if (!m_pTask || m_bCompleting)
        return;
    m_bCompleting = true;
    // A format conversion replaces the whole audio in its own post-step; the
    // markers are carried to the new rate inside the same undo step.
    const bool converting =
        dynamic_cast<CConvertFormatTask*>(m_pTask.get()) != nullptr && !TaskFailed(m_pTask.get());
    const int rateBefore = GetSampleRate();
    const bool outerStep = converting && BeginUndoableEdit(m_pTask->GetDescription());
    m_pTask->OnFinished();
    if (outerStep) {
        RescaleAnchors(rateBefore, GetSampleRate());
        EndUndoableEdit(true);
    }
    CSection range;
    if (m_pTask->GetResultRange(range) && !TaskFailed(m_pTask.get()) && range.m_nEnd >= range.m_nStart) {
        CComPtr<IAudioSource> content;
        if (m_pTempStorage->GetSource(&content) == S_OK && content) {
            // Without its undo step the result is not put in place: the
            // user was told, and the recording stays as it was.
            if (BeginUndoableEdit(m_pTask->GetDescription())) {
                m_pAudio->Delete(range.m_nStart, range.m_nEnd);
                LONGLONG length = 0;
                content->GetLength(&length);
                m_pAudio->InsertRange(range.m_nStart, content, 0, length);
                RestoreAnchors(m_pAudio, range, length);
                EndUndoableEdit(true);
                CSectionHint selection(CSection(range.m_nStart, range.m_nStart + length));
                Notify(HINT_NEW_SELECTION, &selection);
            }
        }
    }
    m_savedAnchors.clear();
    m_pTask.reset();
    DropStorageContent();
    m_pTempStorage->SetSampleFormat(32, DITHER_NONE);
    m_bCompleting = false;
    Notify(HINT_TASK_FINISHED);
}

CAudioDoc::TaskPoll CAudioDoc::PollTask()
{
    if (!m_pTask)
        return TaskPoll::NoTask;
    if (m_bCompleting || m_pTask->IsRunning())
        return TaskPoll::Running;
    OnTaskFinished();
    return TaskPoll::Completed;
}

void CAudioDoc::CancelTask()
{
    if (m_pTask)
        m_pTask->Abort();
}

void CAudioDoc::SaveAnchors(IUnknown* audio)
{
    CComPtr<IAnchorCollection> markers;
    if (!audio || FAILED(audio->QueryInterface(IID_IAnchorCollection, markers.AsVoidOut())) || !markers)
        return;
    ForEachMarker(markers, [this](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS) {
        CComPtr<IBaseAnchor> copy;
        if (SUCCEEDED(anchor->Clone(&copy)) && copy)
            m_savedAnchors.push_back(copy);
    });
}

void CAudioDoc::RestoreAnchors(IUnknown* audio, const CSection& changed, std::int64_t newLength)
{
    CComPtr<IAnchorCollection> markers;
    if (!audio || FAILED(audio->QueryInterface(IID_IAnchorCollection, markers.AsVoidOut())) || !markers)
        return;
    PutBackSavedAnchors(m_savedAnchors, markers, [&](std::int64_t frames) {
        return MapAnchorPosition(frames, changed.m_nStart, changed.m_nEnd, newLength);
    });
}

void CAudioDoc::RescaleAnchors(int rateBefore, int rateAfter)
{
    CComPtr<IAnchorCollection> markers = m_pAudio.As<IAnchorCollection>();
    if (!markers || rateBefore <= 0 || rateAfter <= 0)
        return;
    PutBackSavedAnchors(m_savedAnchors, markers,
                        [&](std::int64_t frames) { return ScaleFramesToRate(frames, rateBefore, rateAfter); });
}
