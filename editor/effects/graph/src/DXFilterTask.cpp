/*
 * Wraps a transform graph as a task that is driven by polling. Start builds and runs the graph,
 * and IsRunning then collects the graph's end report and turns it into the completed or failed
 * flag that GetResultRange reads. The owner therefore has to call IsRunning until it answers false
 * before asking for the result.
 */
#include "effectsgraph/DXFilterTask.h"

#include <algorithm>

CDXFilterTask::CDXFilterTask(std::string description, IUnknown* audio, IUnknown* sink, DWORD channelMask,
                             CSection range)
    : m_pSink(sink), m_strDescription(std::move(description)), m_section(range), m_dwChannelMask(channelMask)
{
    if (audio) audio->QueryInterface(IAudioSource::iid, m_pSource.AsVoidOut());
}

CDXFilterTask::~CDXFilterTask() = default;

bool CDXFilterTask::Start()
{
    // A failed build still returns true from Start; it shows in IsRunning answering false at once
    // and GetResultRange giving no result.
    m_bBuilt = m_pSource && m_graph.BuildForProcessing(m_section, m_pSource, m_pSink, static_cast<int>(m_dwChannelMask));
    if (m_bBuilt) m_graph.Run();
    return true;
}

void CDXFilterTask::Abort()
{
    m_graph.Stop();
    m_bAborted = true;
}

bool CDXFilterTask::IsRunning() const
{
    if (!m_bBuilt || m_bCompleted || m_bFailed) return false;
    // The renderer's end of stream ends the task: by then every frame the
    // effects held back has been written.
    const long code = m_graph.PollCompletion();
    if (code != 0) {
        m_graph.Stop();
        // Codes other than EC_COMPLETE, such as EC_USERABORT, count as failure.
        if (code == EC_COMPLETE) m_bCompleted = true;
        else m_bFailed = true;
        return false;
    }
    return m_graph.IsRunning();
}

float CDXFilterTask::GetProgress() const
{
    const std::int64_t length = m_section.m_nEnd - m_section.m_nStart;
    // An empty section would divide by zero below.
    if (length <= 0) return m_bCompleted ? 1.0f : 0.0f;
    const std::int64_t position = m_graph.GetSourcePosition();
    const double done = static_cast<double>(position - m_section.m_nStart) / static_cast<double>(length);
    // For section 1000 to 5000, position 2000 gives 0.25; position 0 gives -0.25, which is limited
    // to 0.
    return static_cast<float>(std::clamp(done, 0.0, 1.0));
}

bool CDXFilterTask::GetResultRange(CSection& range)
{
    range = m_section;
    return m_bBuilt && m_bCompleted && !m_bFailed && !m_bAborted;
}
