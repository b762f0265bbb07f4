/*
 * Removes a constant offset by subtracting each selected channel's mean from its samples.
 * ProcessSection measures the means at the start of the section, then has to seek the reader back,
 * because the correcting pass covers the same frames again. Every channel is measured; the mask
 * matters only when rewriting.
 */
#include "effecttasks/DCOffsetTask.h"

#include <algorithm>
#include <vector>

#include "TaskStreams.h"

using namespace effecttasks;

bool CDCOffsetTask::ProcessSection(CReader& reader, LONG rate, int c)
{
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;

    // Measuring: the mean of each channel over the first seconds.
    const std::int64_t measured = std::min<std::int64_t>(std::int64_t{kAnalysisSeconds} * rate, end - start);
    std::vector<double> sums(static_cast<std::size_t>(c), 0.0);
    CFloatBlock block;
    for (std::int64_t done = 0; done < measured;) {
        if (IsAbortRequested()) return false;
        const std::int64_t count = std::min(kBlockFrames, measured - done);
        if (reader.Read(block, count, c) != count) return false;
        const float* b = block.Data();
        // Samples are interleaved: channel ch of frame i lies at i * c + ch.
        for (std::int64_t i = 0; i < count; ++i)
            for (int ch = 0; ch < c; ++ch) sums[static_cast<std::size_t>(ch)] += b[i * c + ch];
        done += count;
    }
    std::vector<double> mean(static_cast<std::size_t>(c));
    for (int ch = 0; ch < c; ++ch)
        mean[static_cast<std::size_t>(ch)] = sums[static_cast<std::size_t>(ch)] / static_cast<double>(measured);

    // Correcting the whole section.
    if (!reader.Seek(start)) return false;
    return RewriteChannels(
        reader, m_pSink, start, end, c, m_dwChannelMask, [this] { return IsAbortRequested(); },
        [&mean](int ch, float x) {
            // With a mean of 0.02, a sample of 0.52 becomes 0.50 and one of -0.48 becomes -0.50.
            return static_cast<float>(static_cast<double>(x) - mean[static_cast<std::size_t>(ch)]);
        },
        [this, length = end - start](std::int64_t done) {
            SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(length)));
        });
}
