/*
 * Lets an audio document serve the wave view by passing the view's calls on to CAudioDoc and
 * converting arguments and results on the way. MakeWaveViewDocument tests the document's type and
 * wraps it. The adapter keeps nothing but a plain pointer to the document, so each answer reflects
 * the document's present state. Edit steps are the one place where it chooses a path, by whether
 * the audio is the document's own.
 */
#include "DocumentAdapter.h"

#include "appdoc/AudioDoc.h"

namespace {

class CAudioDocViewSide final : public CWaveViewDocument {
public:
    explicit CAudioDocViewSide(CAudioDoc* doc) : m_pDoc(doc) {}
    IAudioData* GetViewAudio() const override { return m_pDoc->m_pAudio; }
    IAudioTask* GetViewTask() const override { return m_pDoc->GetTask(); }
    float GetViewTempo() const override { return m_pDoc->m_fTempo; }
    int GetViewMeterBeats() const override { return m_pDoc->m_nMeterBeats; }
    LONG GetViewSampleRate() const override { return m_pDoc->GetSampleRate(); }
    int GetViewChannelCount() const override { return m_pDoc->GetChannelCount(); }
    void InitViewTimeString(CTimeString& ts) const override { m_pDoc->InitTimeString(ts); }
    TaskPoll PollViewTask() override
    {
        switch (m_pDoc->PollTask()) {
        case CAudioDoc::TaskPoll::NoTask: return TaskPoll::NoTask;
        case CAudioDoc::TaskPoll::Running: return TaskPoll::Running;
        // Whatever is neither NoTask nor Running counts as Completed.
        default: return TaskPoll::Completed;
        }
    }
    bool IsViewDocumentBusy() const override { return m_pDoc->IsBusy(); }
    // release() gives the task up before the call, so the adapter no longer frees it, even when
    // StartTask returns false.
    bool StartViewTask(std::unique_ptr<IAudioTask> task) override { return m_pDoc->StartTask(task.release()); }
    CTaskDocument GetViewTaskDocument() const override { return m_pDoc->GetTaskDocument(); }
    void SaveViewAnchors(IUnknown* audio) override { m_pDoc->SaveAnchors(audio); }
    void RestoreViewAnchors(IUnknown* audio, const CSection& changed, std::int64_t newLength) override
    {
        m_pDoc->RestoreAnchors(audio, changed, newLength);
    }
    bool BeginViewEdit(IAudioData* audio, const std::string& name) override
    {
        // Audio that is not the document's own, such as a separate copy, gets its step directly on
        // that object, and the document's undoable edit is not opened.
        if (audio != m_pDoc->m_pAudio.Get())
            return CWaveViewDocument::BeginViewEdit(audio, name);
        return m_pDoc->BeginUndoableEdit(name);
    }
    // Makes the same comparison as BeginViewEdit, so both calls need the same audio object, and
    // the document must not exchange its audio in between; otherwise one kind of step would be
    // opened and the other closed.
    void EndViewEdit(IAudioData* audio, bool changed) override
    {
        if (audio != m_pDoc->m_pAudio.Get())
            CWaveViewDocument::EndViewEdit(audio, changed);
        else
            m_pDoc->EndUndoableEdit(changed);
    }
    bool UndoRedoView(int steps) override { return m_pDoc->UndoRedo(steps); }
    // A null copy is refused before the document is asked.
    bool SaveViewCopy(IAudioData* copy) override { return copy && m_pDoc->DoSaveAs(copy) != FALSE; }
    bool InsertViewAudioFile(const std::string& path, std::int64_t position) override
    {
        return m_pDoc->InsertAudioFile(wxString::FromUTF8(path), position, FALSE) != FALSE;
    }
    std::int64_t FindViewZeroCrossing(std::int64_t position, int reach) const override
    {
        return m_pDoc->FindZeroCrossing(position, reach);
    }
    bool ApplyViewTransform(const CLSID& clsid, const CSection& range, DWORD mask) override
    {
        return m_pDoc->ApplyTransform(clsid, range, mask) != FALSE;
    }
    bool ApplyViewNoiseReduction(const CSection& range, DWORD mask) override
    {
        return m_pDoc->ApplyNoiseReduction(range, mask) != FALSE;
    }
    bool OnViewPlugInCommand(UINT id, const CSection& range, DWORD mask) override
    {
        return m_pDoc->OnPlugInCommand(id, range, mask) != FALSE;
    }
    bool ReverseView(const CSection& range, DWORD mask) override { return m_pDoc->Reverse(range, mask) != FALSE; }
    bool RemoveViewDCOffset(const CSection& range, DWORD mask) override
    {
        return m_pDoc->RemoveDCOffset(range, mask) != FALSE;
    }
    // Normalize takes the mask before the range, unlike its neighbours.
    bool NormalizeView(const CSection& range, DWORD mask) override { return m_pDoc->Normalize(mask, range) != FALSE; }
    bool AnalyzeViewNoise(const CSection& range, DWORD mask, bool automatic) override
    {
        return m_pDoc->AnalyzeNoise(range, mask, automatic) != FALSE;
    }
    bool CrossfadeViewLoop(int percent, int type, const CSection& range) override
    {
        // Only type 1 passes true (constant power); 0 and any other number pass false.
        return m_pDoc->CrossfadeLoop(percent, type == 1, range);
    }
    bool CanInterpolateView() const override { return CAudioDoc::CanInterpolate(); }
    bool InterpolateView(const CSection& range, DWORD mask) override { return m_pDoc->Interpolate(range, mask); }
    std::vector<std::string> GetViewUndoNames() const override { return Names(true); }
    std::vector<std::string> GetViewRedoNames() const override { return Names(false); }

private:
    // Serves both lists: fetches the names in the document's order and converts each to UTF-8.
    std::vector<std::string> Names(bool undo) const
    {
        CStringList names;
        if (undo)
            m_pDoc->GetUndoNames(names);
        else
            m_pDoc->GetRedoNames(names);
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back(n.utf8_string());
        return out;
    }

    // Not owned: the document must outlive the adapter.
    CAudioDoc* m_pDoc;
};

} // namespace

// The caller owns the adapter but not the document behind it. A null doc also gives null, as the
// cast then fails.
std::unique_ptr<CWaveViewDocument> MakeWaveViewDocument(CDocument* doc)
{
    if (auto* audio = dynamic_cast<CAudioDoc*>(doc))
        return std::make_unique<CAudioDocViewSide>(audio);
    return nullptr;
}
