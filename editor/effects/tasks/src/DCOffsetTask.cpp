#include "effecttasks/DCOffsetTask.h"

#include <algorithm>
#include <vector>

#include "TaskStreams.h"

using namespace effecttasks;

namespace {
constexpr unsigned kStringDCOffset = 395;
} // namespace

CDCOffsetTask::CDCOffsetTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask)
    : CSectionTask(audio, sink, range, channelMask)
{
}

CDCOffsetTask::~CDCOffsetTask()
{
    StopWorker();
}

std::string CDCOffsetTask::GetDescription() const
{
    return TaskString(kStringDCOffset);
}

bool CDCOffsetTask::Process()
{
    CSinkSession session(m_pSink);
    LONG rate = 0;
    int c = 0;
    if (!BeginSection(session, rate, c)) return false;
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;
    CReader reader;
    if (!reader.Open(m_pSource) || !reader.Seek(start)) return false;

    // Measuring: the mean of each channel over the first seconds.
    const std::int64_t measured = std::min<std::int64_t>(std::int64_t{kAnalysisSeconds} * rate, end - start);
    std::vector<double> sums(static_cast<std::size_t>(c), 0.0);
    CFloatBlock block;
    for (std::int64_t done = 0; done < measured;) {
        if (IsAbortRequested()) return false;
        const std::int64_t count = std::min(kBlockFrames, measured - done);
        if (reader.Read(block, count, c) != count) return false;
        const float* b = block.Data();
        for (std::int64_t i = 0; i < count; ++i)
            for (int ch = 0; ch < c; ++ch) sums[static_cast<std::size_t>(ch)] += b[i * c + ch];
        done += count;
    }
    std::vector<double> mean(static_cast<std::size_t>(c));
    for (int ch = 0; ch < c; ++ch)
        mean[static_cast<std::size_t>(ch)] = sums[static_cast<std::size_t>(ch)] / static_cast<double>(measured);

    // Correcting the whole section.
    if (!reader.Seek(start)) return false;
    std::int64_t position = start;
    while (position < end && !IsAbortRequested()) {
        const std::int64_t count = std::min(kBlockFrames, end - position);
        if (reader.Read(block, count, c) != count) return false;
        float* b = block.Data();
        for (int ch = 0; ch < c; ++ch) {
            if (!IsSelected(m_dwChannelMask, ch)) continue;
            const double m = mean[static_cast<std::size_t>(ch)];
            for (std::int64_t i = 0; i < count; ++i)
                b[i * c + ch] = static_cast<float>(static_cast<double>(b[i * c + ch]) - m);
        }
        if (!WriteBlock(m_pSink, block.Get())) return false;
        position += count;
        SetProgress(static_cast<float>(static_cast<double>(position - start) / static_cast<double>(end - start)));
    }
    reader.Close();
    return session.End();
}
