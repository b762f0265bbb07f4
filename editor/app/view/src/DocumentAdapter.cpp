#include "DocumentAdapter.h"

#ifdef SV_HAVE_APPDOC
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
        default: return TaskPoll::Completed;
        }
    }
    bool IsViewDocumentBusy() const override { return m_pDoc->IsBusy(); }

private:
    CAudioDoc* m_pDoc;
};

} // namespace

std::unique_ptr<CWaveViewDocument> MakeWaveViewDocument(CDocument* doc)
{
    if (auto* audio = dynamic_cast<CAudioDoc*>(doc))
        return std::make_unique<CAudioDocViewSide>(audio);
    return nullptr;
}
#else
std::unique_ptr<CWaveViewDocument> MakeWaveViewDocument(CDocument*) { return nullptr; }
#endif
