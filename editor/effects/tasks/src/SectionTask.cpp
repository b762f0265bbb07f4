/*
 * Shared frame of the tasks that rewrite a section: Process checks the source, limits the section,
 * opens sink and reader, and lets the derived ProcessSection do the work between them.
 */
#include "effecttasks/SectionTask.h"

#include "TaskStreams.h"

using namespace effecttasks;

CSectionTask::CSectionTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask,
                           unsigned nDescription)
    : m_pSink(sink), m_section(range), m_dwChannelMask(channelMask), m_nDescription(nDescription)
{
    if (audio) m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
}

bool CSectionTask::GetResultRange(CSection& range)
{
    // Succeeded waits for the worker, so m_section is read only after Process has limited it.
    if (!Succeeded()) return false;
    range = m_section;
    return true;
}

std::string CSectionTask::GetDescription() const { return TaskString(m_nDescription); }

bool CSectionTask::Process()
{
    LONG rate = 0;
    SHORT channels = 0;
    std::int64_t length = 0;
    if (!m_pSink || !GetSourceFormat(m_pSource, rate, channels, length)) return false;
    if (!LimitSection(m_section, length)) return false;
    m_pSink->SetFormat(rate, channels);
    // Every early return below still ends the content, through the session's destructor.
    CSinkSession session(m_pSink);
    CReader reader;
    if (!session.Begin() || !reader.Open(m_pSource) || !reader.Seek(m_section.m_nStart)) return false;
    if (!ProcessSection(reader, rate, channels)) return false;
    reader.Close();
    return session.End();
}
