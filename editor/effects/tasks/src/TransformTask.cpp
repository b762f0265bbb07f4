/*
 * Sends a section through a chain of effects and writes what comes out to the sink. Process reads
 * block by block, RunChain passes each block through the effects in order, and `emit` puts the
 * unselected channels back before writing. Effects may hold audio back or return other lengths
 * than they got, so input and output positions are counted apart, and at the end each effect is
 * flushed through those after it.
 */
#include "effecttasks/TransformTask.h"

#include <algorithm>

#include "TaskStreams.h"
#include "win32/bstr.h"

using namespace effecttasks;

namespace {

constexpr unsigned kStringProcessing = 224;

// Runs `block` through effects [first, end); each result replaces it. A
// null result passes the block on; a result that is not a float vector
// leaves nothing. False when an effect failed.
bool RunChain(const std::vector<CComPtr<IAudioTransform>>& chain, std::size_t first, CFloatBlock& block)
{
    // Stops as soon as the block holds no array, so later effects aren't called with null.
    for (std::size_t i = first; i < chain.size() && block.Get(); ++i) {
        SAFEARRAY* out = nullptr;
        const HRESULT hr = chain[i]->Process(block.Get(), &out);
        if (FAILED(hr)) {
            if (out) SafeArrayDestroy(out);
            return false;
        }
        if (!out) continue;
        if (IsFloatVector(out)) {
            // Destroys the effect's input, which is no longer needed once Process has returned.
            block.Adopt(out);
        } else {
            SafeArrayDestroy(out);
            block.Reset();
        }
    }
    return true;
}

} // namespace

CTransformTask::CTransformTask(IUnknown* audio, IAudioSink* sink, IAudioTransform* transform, CSection range,
                               DWORD channelMask)
    : m_pSink(sink), m_section(range), m_dwChannelMask(channelMask)
{
    if (audio) m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
    if (transform) m_transforms.emplace_back(transform);
}

CTransformTask::~CTransformTask()
{
    // Stopped here because the worker uses the members of this class, the effect list among them.
    StopWorker();
}

void CTransformTask::AddTransform(IAudioTransform* transform)
{
    // The worker walks this list without a lock, so it must not change during a run.
    if (transform && !IsRunning()) m_transforms.emplace_back(transform);
}

std::string CTransformTask::GetDescription() const
{
    // A single effect lends its own name; several effects, or one without a name, get the general
    // text.
    if (m_transforms.size() == 1) {
        BSTR name = nullptr;
        if (SUCCEEDED(m_transforms.front()->GetName(&name)) && name) {
            std::string text = BstrToUtf8(name);
            SysFreeString(name);
            return text;
        }
        SysFreeString(name);
    }
    return TaskString(kStringProcessing);
}

bool CTransformTask::GetResultRange(CSection& range)
{
    if (!Succeeded()) return false;
    range = m_section;
    return true;
}

bool CTransformTask::Process()
{
    if (!m_pSource || !m_pSink || m_transforms.empty()) return false;
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    if (FAILED(m_pSource->GetFormat(&rate, &channels)) || channels <= 0 ||
        FAILED(m_pSource->GetLength(&length)))
        return false;
    const int c = channels;
    // The section within the document.
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = std::min<std::int64_t>(m_section.m_nEnd, length);
    if (start < 0 || start >= end) return false;
    // Stored back so that GetResultRange reports the section as limited to the document.
    m_section.m_nEnd = end;

    m_pSink->SetFormat(rate, channels);
    CSinkSession session(m_pSink);
    if (!session.Begin()) return false;
    CReader reader;
    if (!reader.Open(m_pSource) || !reader.Seek(start)) return false;

    const DWORD all = c >= 32 ? 0xFFFFFFFFu : ((DWORD{1} << c) - 1);
    const bool partial = (m_dwChannelMask & all) != all;
    CReader unprocessedReader;
    // Restoring needs its own reader, because its position follows the output while the main
    // reader runs ahead with the input.
    if (partial && !unprocessedReader.Open(m_pSource)) return false;

    // Each effect learns format and section and is reset before the first block, so nothing from
    // an earlier run gets into this one.
    for (auto& transform : m_transforms) {
        transform->SetFormat(rate, channels);
        transform->SetSection(start, end);
        transform->Reset();
    }

    CFloatBlock unprocessed;
    std::int64_t outputPos = start;
    // Restores the unselected channels of a processed block from the
    // document at the output position, then writes it.
    auto emit = [&](CFloatBlock& processed) -> bool {
        if (!processed.Get() || processed.GetCount() == 0) return true;
        if (partial) {
            const std::int64_t frames = processed.GetCount() / c;
            // Only frames inside the section are fetched. With end = 1000, outputPos = 900 and 300
            // processed frames, 100 are read; the other 200 get silence in the unselected
            // channels.
            const std::int64_t want = std::max<std::int64_t>(0, std::min(frames, end - outputPos));
            std::int64_t got = 0;
            if (want > 0) {
                if (!unprocessedReader.Seek(outputPos)) return false;
                got = unprocessedReader.Read(unprocessed, want, c);
                if (got < 0) return false;
            }
            float* w = processed.Data();
            const float* o = got > 0 ? unprocessed.Data() : nullptr;
            for (std::int64_t i = 0; i < frames; ++i) {
                for (int ch = 0; ch < c; ++ch) {
                    if (ch < 32 && (m_dwChannelMask >> ch) & 1u) continue;
                    w[i * c + ch] = i < got ? o[i * c + ch] : 0.0f;
                }
            }
            // Advances by the frames really read, so it never passes `end` and a tail beyond the
            // section stays silent in these channels.
            outputPos += got;
        }
        return WriteBlock(m_pSink, processed.Get());
    };

    CFloatBlock work;
    std::int64_t readPos = start;
    bool ok = true;
    // An abort leaves `ok` true and merely ends the reading; Run marks the task as failed
    // afterwards.
    while (ok && readPos < end && !IsAbortRequested()) {
        const std::int64_t frames = std::min(kBlockFrames, end - readPos);
        const std::int64_t got = reader.Read(work, frames, c);
        if (got <= 0) {
            ok = false; // a failed read, or the document ended early
            break;
        }
        readPos += got;
        // Progress follows the input read, as the output length isn't known in advance.
        SetProgress(static_cast<float>(static_cast<double>(readPos - start) / static_cast<double>(end - start)));
        ok = RunChain(m_transforms, 0, work) && emit(work);
        if (!work.Get()) work.SetSize(0);
    }

    // Whatever the effects still hold, also after an abort.
    for (std::size_t i = 0; i < m_transforms.size(); ++i) {
        SAFEARRAY* rest = nullptr;
        const HRESULT hr = m_transforms[i]->Flush(&rest);
        // E_NOTIMPL is accepted as an effect that has nothing to flush. After another failure the
        // remaining effects are still flushed, but their output is dropped.
        if (FAILED(hr) && hr != E_NOTIMPL) ok = false;
        if (!rest) continue;
        if (!IsFloatVector(rest)) {
            SafeArrayDestroy(rest);
            continue;
        }
        CFloatBlock tail;
        tail.Adopt(rest);
        if (ok) ok = RunChain(m_transforms, i + 1, tail) && emit(tail);
    }
    reader.Close();
    unprocessedReader.Close();
    // End stands first so that the content is completed even when `ok` is already false.
    return session.End() && ok;
}
