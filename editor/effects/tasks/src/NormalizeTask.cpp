/*
 * Brings the peak or RMS of a section to a target level by multiplying the selected channels with
 * one common gain. ProcessSection first measures, from SummaryPeak where that is exact and
 * otherwise sample by sample, then seeks the same reader back and writes the scaled copy to the
 * sink through RewriteChannels. Both passes report to one progress range, and m_fPeak and
 * m_dSumOfSquares keep what was measured.
 */
#include "effecttasks/NormalizeTask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio_data.h"

#include "TaskStreams.h"

using namespace effecttasks;

namespace {
constexpr unsigned kStringNormalize = 391;
} // namespace

CNormalizeTask::CNormalizeTask(IUnknown* audio, IAudioSink* sink, CSection range, DWORD channelMask, float targetLevel,
                               bool rms)
    : CSectionTask(audio, sink, range, channelMask, kStringNormalize), m_fTargetLevel(targetLevel), m_bRMS(rms)
{
}

CNormalizeTask::~CNormalizeTask()
{
    // The worker runs ProcessSection, which uses this class's members, so it is stopped before
    // they are destroyed.
    StopWorker();
}

void CNormalizeTask::Report(std::int64_t done)
{
    // Each pass is worth half the progress: with 1000 frames, done = 1000 after measuring gives
    // 0.5 and done = 2000 after scaling gives 1.0. The lower limit of 1 keeps the division
    // defined.
    const double length = static_cast<double>(std::max<std::int64_t>(1, m_section.GetLength()));
    SetProgress(static_cast<float>(static_cast<double>(done) / (2.0 * length)));
}

// False only means that the samples have to be read instead; `peak` is left untouched then.
bool CNormalizeTask::SummaryPeak(std::int64_t start, std::int64_t end, int channels, float& peak) const
{
    LONGLONG length = 0;
    CComPtr<IAudioData> data = CComPtr<IAudioSource>(m_pSource).As<IAudioData>();
    // GetPeaks measures over whole summary steps: exact only when the
    // section holds every frame there is.
    if (!data || start != 0 || FAILED(m_pSource->GetLength(&length)) || end != length) return false;
    // Three floats per channel, of which the first two are used: the minimum and the maximum.
    std::vector<float> levels(static_cast<size_t>(channels) * 3);
    if (data->GetPeaks(start, end, 1, levels.data(), static_cast<LONG>(levels.size())) != S_OK) return false;
    float found = 0.0f;
    for (int ch = 0; ch < channels; ++ch) {
        if (!IsSelected(m_dwChannelMask, ch)) continue;
        const float low = levels[static_cast<size_t>(ch) * 3], high = levels[static_cast<size_t>(ch) * 3 + 1];
        if (!std::isfinite(low) || !std::isfinite(high)) return false;
        // The larger magnitude of the two counts: a minimum of -0.8 and a maximum of 0.5 give 0.8.
        found = std::max({found, std::fabs(low), std::fabs(high)});
    }
    peak = found;
    return true;
}

bool CNormalizeTask::ProcessSection(CReader& reader, LONG, int c)
{
    m_fPeak = 0.0f;
    m_dSumOfSquares = 0.0;
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;

    // Measuring pass. The peak of a whole recording is read from its level
    // summaries (each block's exact minimum and maximum) without a sample;
    // a part of one, or the RMS, reads the samples.
    CFloatBlock block;
    float peak = 0.0f;
    double sum = 0.0;
    const bool fromSummaries = !m_bRMS && SummaryPeak(start, end, c, peak);
    if (fromSummaries) Report(end - start);
    // With a peak from the summaries the loop starts at `end` and so reads nothing.
    for (std::int64_t position = fromSummaries ? end : start; position < end;) {
        if (IsAbortRequested()) return false;
        const std::int64_t count = std::min(kBlockFrames, end - position);
        if (reader.Read(block, count, c) != count) return false;
        const float* b = block.Data();
        for (int ch = 0; ch < c; ++ch) {
            if (!IsSelected(m_dwChannelMask, ch)) continue;
            float blockPeak = 0.0f;
            double blockSum = 0.0;
            for (std::int64_t i = 0; i < count; ++i) {
                const float x = b[i * c + ch];
                blockPeak = std::max(blockPeak, std::fabs(x));
                blockSum += static_cast<double>(x) * static_cast<double>(x);
            }
            peak = std::max(peak, blockPeak);
            sum += blockSum;
        }
        position += count;
        Report(position - start);
    }
    m_fPeak = peak;
    m_dSumOfSquares = sum;
    const double frames = static_cast<double>(end - start);
    // LimitSection has already refused empty sections, so `frames` is at least 1. The negated
    // comparison below also catches a NaN level, which `level <= 0.0` would let through.
    const double level = m_bRMS ? std::sqrt(sum / frames) : static_cast<double>(peak);
    // A silent section has nothing to scale: no result.
    if (!(level > 0.0) || !std::isfinite(level)) return false;
    // One gain for all selected channels keeps their balance: target 0.5 with a measured 0.25
    // gives 2.0.
    const float gain = static_cast<float>(static_cast<double>(m_fTargetLevel) / level);

    // Scaling pass.
    if (!reader.Seek(start)) return false;
    return RewriteChannels(
        reader, m_pSink, start, end, c, m_dwChannelMask, [this] { return IsAbortRequested(); },
        [gain](int, float x) { return x * gain; },
        [this, length = end - start](std::int64_t done) { Report(length + done); });
}
