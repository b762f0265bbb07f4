/*
 * Streams a whole document through the resampler into the temporary storage at a new rate and
 * channel count, then swaps the result into the document. The constructor checks the request and
 * prepares the storage, Process converts block by block on the worker, and OnFinished edits the
 * document only after a run that succeeded. Worker and progress display meet in m_nPosition and
 * m_nLength.
 */
#include "effecttasks/ConvertFormatTask.h"

#include <algorithm>

#include "TaskStreams.h"
#include "effecttasks/AudioResampler.h"

using namespace effecttasks;

namespace {
constexpr unsigned kStringConverting = 132;
} // namespace

CConvertFormatTask::CConvertFormatTask(IUnknown* audio, IUnknown* storage, long rate, short channels, short bits,
                                       long ditherMode)
    : m_nTargetRate(static_cast<LONG>(rate)), m_nTargetChannels(channels), m_nTargetBits(bits)
{
    if (audio) m_pAudio = CComPtr<IUnknown>(audio).As<IAudioData>();
    if (storage) m_pStorage = CComPtr<IUnknown>(storage).As<ITempStorage>();
    m_bValid = m_pAudio && m_pStorage && rate >= CAudioResampler::kMinRate && rate <= CAudioResampler::kMaxRate &&
               channels >= 1 && channels <= CAudioResampler::kMaxChannels &&
               (bits == 8 || bits == 16 || bits == 24 || bits == 32) && ditherMode >= DITHER_NONE &&
               ditherMode <= DITHER_SHAPE_TPDF;
    // The storage is known to be non-null here, since m_bValid includes it. A format the storage
    // refuses clears m_bValid, and Process then fails at its first test, leaving the document as
    // it was.
    if (m_bValid) {
        m_bValid = SUCCEEDED(m_pStorage->SetSampleFormat(bits, static_cast<LONG>(ditherMode))) &&
                   SUCCEEDED(m_pStorage->SetFormat(m_nTargetRate, m_nTargetChannels));
    }
}

CConvertFormatTask::~CConvertFormatTask()
{
    // The worker calls this class's Process and uses its members, so it has to stop before they
    // are destroyed; the base destructor would be too late.
    StopWorker();
}

float CConvertFormatTask::GetProgress() const
{
    const std::int64_t length = m_nLength.load();
    if (length <= 0) return 0.0f;
    return std::clamp(static_cast<float>(static_cast<double>(m_nPosition.load()) / static_cast<double>(length)), 0.0f,
                      1.0f);
}

std::string CConvertFormatTask::GetDescription() const
{
    return TaskString(kStringConverting);
}

bool CConvertFormatTask::Process()
{
    if (!m_bValid) return false;
    auto source = m_pAudio.As<IAudioSource>();
    auto sink = m_pStorage.As<IAudioSink>();
    LONG rate = 0;
    SHORT channels = 0;
    std::int64_t length = 0;
    if (!sink || !GetSourceFormat(source, rate, channels, length)) return false;
    CAudioResampler resampler;
    if (!resampler.Init(rate, m_nTargetRate, channels, m_nTargetChannels)) return false;

    sink->SetFormat(m_nTargetRate, m_nTargetChannels);
    CSinkSession session(sink);
    if (!session.Begin()) return false;
    CReader reader;
    if (!reader.Open(source)) return false;

    m_nPosition = 0;
    m_nLength = std::max<std::int64_t>(length, 1);
    CFloatBlock block;
    CFloatBlock out;
    // Counts source frames, not converted ones, so progress runs from 0 to 1 whatever the rate
    // ratio is.
    std::int64_t position = 0;
    while (position < length && !IsAbortRequested()) {
        const std::int64_t count = std::min(kBlockFrames, length - position);
        // The loop asks for no frame past the length, so a short read counts as a failure.
        if (reader.Read(block, count, channels) != count) return false;
        if (!resampler.Write(block.Get())) return false;
        SAFEARRAY* converted = resampler.Read();
        if (!converted) return false;
        out.Adopt(converted);
        if (!WriteBlock(sink, out.Get())) return false;
        position += count;
        m_nPosition = position;
    }
    // An abort also ends the loop. Without this test the partial content would be completed as if
    // it were the whole document.
    if (IsAbortRequested()) return false;
    // The resampler still holds frames that wait for later input; without the flush the end of the
    // recording would be missing.
    SAFEARRAY* tail = resampler.Flush();
    if (!tail) return false;
    out.Adopt(tail);
    if (!WriteBlock(sink, out.Get())) return false;
    reader.Close();
    return session.End();
}

void CConvertFormatTask::OnFinished()
{
    if (Succeeded()) {
        // An empty document has no content to take but still changes format.
        CComPtr<IAudioSource> converted;
        m_pStorage->GetSource(&converted);
        LONGLONG frames = 0;
        if (converted) converted->GetLength(&frames);
        CComBSTR name(GetDescription().c_str());
        // One BeginEdit/EndEdit pair makes the format change, the clearing and the append a single
        // undo step. The format is set before Append because the converted frames already have it.
        if (SUCCEEDED(m_pAudio->BeginEdit(1, name))) {
            m_pAudio->SetFormat(m_nTargetRate, m_nTargetChannels, m_nTargetBits);
            m_pAudio->Clear();
            if (converted && frames > 0) m_pAudio->Append(converted, 0, frames);
            m_pAudio->EndEdit();
        }
    }
    // Runs after a failed or aborted run too: the bit depth and dither set in the constructor must
    // not stay on the document's storage.
    if (m_pStorage) m_pStorage->SetSampleFormat(32, DITHER_NONE);
}
