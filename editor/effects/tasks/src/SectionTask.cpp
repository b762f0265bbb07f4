#include "effecttasks/SectionTask.h"

#include "TaskStreams.h"

using namespace effecttasks;

CSectionTask::CSectionTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask)
    : m_pSink(sink), m_section(range), m_dwChannelMask(channelMask)
{
    if (audio) m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
}

bool CSectionTask::GetResultRange(CSection& range)
{
    if (!Succeeded()) return false;
    range = m_section;
    return true;
}

bool CSectionTask::BeginSection(CSinkSession& session, LONG& rate, int& channels)
{
    SHORT count = 0;
    std::int64_t length = 0;
    if (!m_pSink || !GetSourceFormat(m_pSource, rate, count, length)) return false;
    if (!LimitSection(m_section, length)) return false;
    channels = count;
    m_pSink->SetFormat(rate, count);
    return session.Begin();
}
