/*
 * Writes a section backwards: blocks are read from its end towards its start, the frames inside
 * each are reversed, and the sink receives them in forward order.
 */
#include "effecttasks/ReverseTask.h"

#include <algorithm>

#include "TaskStreams.h"

using namespace effecttasks;

bool CReverseTask::ProcessSection(CReader& reader, LONG, int c)
{
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;
    const bool partial = (m_dwChannelMask & AllChannels(c)) != AllChannels(c);
    CReader keepReader;
    // The second reader has its own position, so fetching kept channels doesn't disturb the main
    // one.
    if (partial && !keepReader.Open(m_pSource)) return false;

    CFloatBlock work;
    CFloatBlock kept;
    std::int64_t position = end;
    while (position > start && !IsAbortRequested()) {
        const std::int64_t count = std::min(kBlockFrames, position - start);
        if (!reader.Seek(position - count) || reader.Read(work, count, c) != count) return false;
        float* w = work.Data();
        // Whole frames are swapped, so every sample stays in its channel.
        for (std::int64_t i = 0, j = count - 1; i < j; ++i, --j) std::swap_ranges(w + i * c, w + i * c + c, w + j * c);
        // For section 0 to 40000 the first block is read at 23616 and goes to 0, the second is
        // read at 7232 and goes to 16384.
        if (partial) {
            // Unselected channels keep what lies at the place this block goes to.
            const std::int64_t target = start + end - position;
            if (!keepReader.Seek(target) || keepReader.Read(kept, count, c) != count) return false;
            const float* k = kept.Data();
            for (int ch = 0; ch < c; ++ch) {
                if (IsSelected(m_dwChannelMask, ch)) continue;
                for (std::int64_t i = 0; i < count; ++i) w[i * c + ch] = k[i * c + ch];
            }
        }
        if (!WriteBlock(m_pSink, work.Get())) return false;
        position -= count;
        SetProgress(static_cast<float>(static_cast<double>(end - position) / static_cast<double>(end - start)));
    }
    // Also reached after an abort, which Run turns into a failure.
    return true;
}
