/*
 * Silences the selected channels of a section. The constructor notes the document's format,
 * Process compares it with the current one and writes a copy of the section, with those channels
 * at zero, to the temporary storage, and OnFinished puts the copy into the document once the run
 * has succeeded.
 */
#include "effecttasks/MuteTask.h"

#include <algorithm>

#include "TaskStreams.h"

using namespace effecttasks;

namespace {
constexpr unsigned kStringMute = 500;
} // namespace

CMuteTask::CMuteTask(CSection range, const CTaskDocument& doc, DWORD channelMask)
    : m_section(range), m_dwChannelMask(channelMask), m_doc(doc)
{
    if (m_doc.pAudio) {
        m_pSource = m_doc.pAudio.As<IAudioSource>();
        if (m_pSource) m_pSource->GetFormat(&m_nSampleRate, &m_nChannels);
    }
    if (m_doc.pTempStorage) m_pSink = m_doc.pTempStorage.As<IAudioSink>();
}

CMuteTask::~CMuteTask()
{
    // Process uses this object's members, so the worker must end before they are destroyed.
    StopWorker();
}

std::string CMuteTask::GetDescription() const
{
    return TaskString(kStringMute);
}

bool CMuteTask::Process()
{
    LONG rate = 0;
    SHORT channels = 0;
    std::int64_t length = 0;
    if (!m_pSink || !GetSourceFormat(m_pSource, rate, channels, length)) return false;
    // The format was taken when the task was made; a document that changed
    // since then is not muted with a stale layout.
    if (rate != m_nSampleRate || channels != m_nChannels) return false;
    // Limits m_section itself, so OnFinished later places the content at the very start that was
    // read here.
    if (!LimitSection(m_section, length)) return false;
    const int c = channels;
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;

    m_pSink->SetFormat(m_nSampleRate, m_nChannels);
    CSinkSession session(m_pSink);
    if (!session.Begin()) return false;
    CReader reader;
    if (!reader.Open(m_pSource) || !reader.Seek(start)) return false;

    const bool written = RewriteChannels(
        reader, m_pSink, start, end, c, m_dwChannelMask, [this] { return IsAbortRequested(); },
        [](int, float) { return 0.0f; },
        [this, length = end - start](std::int64_t done) {
            SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(length)));
        });
    reader.Close();
    // End is called only after a full rewrite; a failed or aborted one leaves the content
    // uncompleted.
    return written && session.End();
}

void CMuteTask::OnFinished()
{
    if (!Succeeded()) return;
    PutStorageContent(m_doc.pAudio, m_doc.pTempStorage, m_section.m_nStart, true, GetDescription());
}
