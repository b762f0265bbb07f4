/*
 * Pastes, mixes or overwrites clipboard audio into a document. The constructor takes the
 * interfaces and formats; Process checks them again on the worker, then sends clipboard blocks
 * through an optional rate conversion and the merge step into the temporary storage. OnFinished
 * puts that content into the document after a successful run. The target reader advances by as
 * many frames as each merged block holds, so blocks must be merged in order and none may be
 * skipped.
 */
#include "effecttasks/MergeTask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TaskStreams.h"
#include "effecttasks/AudioResampler.h"

using namespace effecttasks;

namespace {
constexpr unsigned kStringPaste = 344;
constexpr unsigned kStringMixPaste = 147;
constexpr unsigned kStringOverwritePaste = 143;
} // namespace

CMergeTask::CMergeTask(const CTaskDocument& doc, IUnknown* clipboard, DWORD clipboardChannels, CSection range,
                       DWORD channelMask, int mode, bool wholeClipboard, float clipboardLevel, float targetLevel)
    : m_doc(doc), m_nMode(mode), m_section(range), m_dwChannelMask(channelMask),
      m_dwClipboardMask(clipboardChannels), m_fClipboardLevel(clipboardLevel), m_fTargetLevel(targetLevel),
      m_bWholeClipboard(wholeClipboard)
{
    if (m_doc.pAudio) {
        m_pTarget = m_doc.pAudio.As<IAudioSource>();
        if (m_pTarget) m_pTarget->GetFormat(&m_nTargetRate, &m_nTargetChannels);
    }
    if (m_doc.pTempStorage) m_pSink = m_doc.pTempStorage.As<IAudioSink>();
    if (clipboard) m_pClipboard = CComPtr<IUnknown>(clipboard).As<IAudioSource>();
    if (m_pClipboard) m_pClipboard->GetFormat(&m_nClipboardRate, &m_nClipboardChannels);
    if (m_nMode == ModePaste) {
        // Paste writes every channel; the levels do not apply.
        m_fClipboardLevel = 1.0f;
        m_fTargetLevel = 1.0f;
    }
}

CMergeTask::~CMergeTask()
{
    StopWorker();
}

float CMergeTask::GetProgress() const
{
    const std::int64_t total = m_nTotal.load();
    return total > 0 ? std::clamp(static_cast<float>(static_cast<double>(m_nDone.load()) / static_cast<double>(total)), 0.0f, 1.0f)
                     : 0.0f;
}

std::string CMergeTask::GetDescription() const
{
    switch (m_nMode) {
    case ModeMix: return TaskString(kStringMixPaste);
    case ModeOverwrite: return TaskString(kStringOverwritePaste);
    default: return TaskString(kStringPaste);
    }
}

// Finds the clipboard channel that feeds target channel t, or -1 when t is unselected or does not
// exist. The nth selected target channel takes the nth selected clipboard channel; when the
// clipboard has fewer, its last selected one serves the rest. With target channels 1 and 2
// selected and a mono clipboard, their ranks are 1 and 2 and both take clipboard channel 0.
int CMergeTask::MapChannel(int t) const
{
    if (!IsSelected(m_dwChannelMask, t) || t >= m_nTargetChannels) return -1;
    int rank = 0; // rank of t among the selected target channels, from 1
    for (int k = 0; k <= t; ++k)
        if (IsSelected(m_dwChannelMask, k)) ++rank;
    int highest = 0;
    int seen = 0;
    const int clipChannels = m_nClipboardChannels > 0 ? m_nClipboardChannels : 0;
    for (int s = 0; s < clipChannels; ++s) {
        if (!IsSelected(m_dwClipboardMask, s)) continue;
        highest = s;
        if (++seen == rank) return s;
    }
    // Also reached when no clipboard channel is selected; the answer is then channel 0.
    return highest;
}

bool CMergeTask::Process()
{
    if (m_nMode != ModePaste && m_nMode != ModeMix && m_nMode != ModeOverwrite) return false;
    if (!m_pSink || !m_pClipboard || !m_pTarget) return false;
    if (m_nTargetRate < CAudioResampler::kMinRate || m_nTargetRate > CAudioResampler::kMaxRate ||
        m_nTargetChannels <= 0)
        return false;
    // The clipboard as it is now must be what the task was made for.
    LONG clipRate = 0;
    SHORT clipChannels = 0;
    std::int64_t clipLength = 0;
    if (!GetSourceFormat(m_pClipboard, clipRate, clipChannels, clipLength) || clipRate != m_nClipboardRate ||
        clipChannels != m_nClipboardChannels || m_nClipboardRate > CAudioResampler::kMaxRate)
        return false;
    // The document must still have its format too: the section's frame numbers and the channel map
    // below rest on it.
    LONG docRate = 0;
    SHORT docChannels = 0;
    std::int64_t docLength = 0;
    if (!GetSourceFormat(m_pTarget, docRate, docChannels, docLength) || docRate != m_nTargetRate ||
        docChannels != m_nTargetChannels)
        return false;
    const std::int64_t start = m_section.m_nStart;
    // A start equal to the length is allowed, which is how audio is added at the document's end.
    if (start < 0 || start > docLength) return false;
    // Paste uses only the section's start, so its end is not checked.
    if (m_nMode != ModePaste && m_section.m_nEnd < start) return false;

    const int tc = m_nTargetChannels;
    const int cc = m_nClipboardChannels;
    std::vector<int> map(static_cast<std::size_t>(tc));
    for (int t = 0; t < tc; ++t) map[static_cast<std::size_t>(t)] = MapChannel(t);

    m_pSink->SetFormat(m_nTargetRate, m_nTargetChannels);
    CSinkSession session(m_pSink);
    if (!session.Begin()) return false;
    CReader clipReader;
    if (!clipReader.Open(m_pClipboard)) return false;
    CReader targetReader;
    const bool readsTarget = m_nMode != ModePaste;
    // Paste needs no document frames, so the target reader is opened only for Mix and Overwrite
    // and starts at the first frame the clipboard covers.
    if (readsTarget && (!targetReader.Open(m_pTarget) || !targetReader.Seek(start))) return false;

    std::int64_t total = clipLength;
    // The total counts clipboard frames, so the section's length is brought to the clipboard's
    // rate: 48000 frames at 48000 Hz allow 44100 frames of a 44100 Hz clipboard. With
    // m_bWholeClipboard the content may run past the section's end.
    if (readsTarget && !m_bWholeClipboard)
        total = std::min(clipLength, MulDiv(m_section.m_nEnd - start, m_nClipboardRate, m_nTargetRate));
    m_nTotal = std::max<std::int64_t>(total, 1);
    m_nDone = 0;

    const bool convert = m_nClipboardRate != m_nTargetRate;
    CAudioResampler resampler;
    // Converts the rate only. The channel count stays cc on both sides, so the clipboard indices
    // in the map still hold after conversion.
    if (convert && !resampler.Init(m_nClipboardRate, m_nTargetRate, static_cast<short>(cc), static_cast<short>(cc)))
        return false;

    CFloatBlock clip;
    CFloatBlock target;
    // Mixes one block of (converted) clipboard frames into the document's
    // frames at the target position and writes the result.
    auto merge = [&](CFloatBlock& block) -> bool {
        const std::int64_t n = block.GetCount() / cc;
        // Not a failure: the resampler may have no frames ready for a block, and the target reader
        // must then stay where it is.
        if (n == 0) return true;
        std::int64_t have = 0; // document frames under the block
        if (readsTarget) {
            have = targetReader.Read(target, n, tc);
            if (have < 0) return false;
        }
        // Past the document's end the document contributes silence.
        std::vector<float> out(static_cast<std::size_t>(n * tc), 0.0f);
        if (have > 0) std::copy_n(target.Data(), have * tc, out.begin());
        const float* in = block.Data();
        for (int t = 0; t < tc; ++t) {
            const int s = map[static_cast<std::size_t>(t)];
            if (s < 0) continue; // unselected: silence for Paste, unchanged otherwise
            for (std::int64_t j = 0; j < n; ++j) {
                float& o = out[static_cast<std::size_t>(j * tc + t)];
                const float v = in[j * cc + s];
                // Mix at levels 0.5 and 1.0 turns a clipboard sample of 0.4 over a document sample
                // of 0.2 into 0.4. The sum is not limited, so it can exceed 1.0. The other modes
                // take the clipboard sample alone.
                o = m_nMode == ModeMix ? v * m_fClipboardLevel + o * m_fTargetLevel : v;
            }
        }
        // The target buffer can be reused for the output, as its document frames were copied to
        // out above.
        if (!target.SetSize(n * tc)) return false;
        std::copy(out.begin(), out.end(), target.Data());
        return WriteBlock(m_pSink, target.Get());
    };

    std::int64_t done = 0;
    while (done < total && !IsAbortRequested()) {
        const std::int64_t count = std::min(kBlockFrames, total - done);
        const std::int64_t got = clipReader.Read(clip, count, cc);
        if (got <= 0) return false; // failed, or the clipboard ended early
        // Fewer frames than asked for are accepted, so the loop advances by what really arrived.
        done += got;
        m_nDone = done;
        if (convert) {
            if (!resampler.Write(clip.Get())) return false;
            SAFEARRAY* converted = resampler.Read();
            if (!converted) return false;
            // The converted block replaces the raw one only after Write has taken it, so merge
            // gets the same buffer with or without conversion.
            clip.Adopt(converted);
        }
        if (!merge(clip)) return false;
    }
    if (convert && !IsAbortRequested()) {
        // The last converted frames come out only here and go through merge like any others, over
        // the document frames that follow.
        SAFEARRAY* tail = resampler.Flush();
        if (!tail) return false;
        clip.Adopt(tail);
        if (!merge(clip)) return false;
    }
    clipReader.Close();
    targetReader.Close();
    return session.End();
}

void CMergeTask::OnFinished()
{
    if (!Succeeded()) return;
    // Mix and Overwrite pass true because their content already includes the document's own frames
    // under the clipboard; Paste holds clipboard audio only and passes false.
    PutStorageContent(m_doc.pAudio, m_doc.pTempStorage, m_section.m_nStart, m_nMode != ModePaste, GetDescription());
}
