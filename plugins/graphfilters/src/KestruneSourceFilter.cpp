/*
 * Streams audio pulled from an IAudioSource into the graph. OnThreadCreate opens a reader and
 * fixes the end frame, each FillBuffer reads floats, converts them to the agreed format and stamps
 * the times, and OnThreadDestroy closes the reader. The setters share m_state with the streaming
 * code, so a new position is only noted and the next FillBuffer performs the seek. A range set
 * while streaming moves the loop start at once, but its end counts only from the next thread
 * start.
 */
#include "graphfilters/KestruneSourceFilter.h"

#include <algorithm>

#include "com/out_value.h"
#include "graphfilters/SampleConverters.h"

namespace {
// Length of the silent stream when there is neither a source nor a range end; at 44100 frames a
// second it lasts about 13.5 hours.
constexpr LONGLONG kEndlessFrames = 2147483647;
}

CKestruneSourceFilter::CKestruneSourceFilter() : m_pin(this)
{
    m_clsid = CLSID_KestruneSourceFilter;
}

CKestruneOutputPin::CKestruneOutputPin(CKestruneSourceFilter* filter) : CSourceStream(filter, "Output")
{
    // A consistent default until a type is agreed: 2 channels of 4 bytes make 8 per frame, and
    // 44100 frames make 352800 bytes a second.
    m_format.formatTag = WAVE_FORMAT_IEEE_FLOAT;
    m_format.channels = 2;
    m_format.sampleRate = 44100;
    m_format.avgBytesPerSec = 352800;
    m_format.blockAlign = 8;
    m_format.bitsPerSample = 32;
}

HRESULT CKestruneOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    return UsableWaveFields(mt, false) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CKestruneOutputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt)
{
    LONG rate = 44100;
    SHORT channels = 2;
    CComPtr<IAudioSource> source;
    {
        // Only the pointer is copied under the lock. The source is then asked without it, so a
        // slow answer does not hold up the setters.
        std::lock_guard lock(m_state);
        source = m_pSource;
    }
    // A failed call may have changed one of the values already, so both go back to the defaults.
    if (source && FAILED(source->GetFormat(&rate, &channels))) {
        rate = 44100;
        channels = 2;
    }
    return ProposedSourceType(position, static_cast<WORD>(channels), static_cast<DWORD>(rate), mt);
}

HRESULT CKestruneOutputPin::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    const std::optional<CWaveFields> f = UsableWaveFields(mt, false);
    if (!f) return VFW_E_TYPE_NOT_ACCEPTED;
    {
        std::lock_guard lock(m_state);
        m_format = *f;
    }
    return CSourceStream::SetMediaType(mt);
}

HRESULT CKestruneOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // A twentieth of a second per buffer unless told otherwise.
    const LONG align = m_format.blockAlign;
    LONG frames = 0;
    {
        std::lock_guard lock(m_state);
        frames = m_blockFrames;
    }
    LONG bytes = static_cast<LONG>(m_format.avgBytesPerSec / 20);
    // The product is formed in 64 bits and capped, because the largest block size times a wide
    // frame can exceed a LONG.
    if (frames > 0) bytes = static_cast<LONG>(std::min<LONGLONG>(LONGLONG{frames} * align, 0x7FFFFFFF));
    // Rounds down to whole frames but never below one: 16-bit stereo at 11025 Hz gives 44100 / 20
    // = 2205 bytes, cut to 2204.
    bytes = std::max<LONG>(align, bytes - bytes % align);
    request->cBuffers = 4;
    request->cbBuffer = bytes;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

HRESULT CKestruneOutputPin::SetSource(IUnknown* source)
{
    CComPtr<IAudioSource> stream;
    if (source) source->QueryInterface(IAudioSource::iid, stream.AsVoidOut());
    std::lock_guard lock(m_state);
    m_pSource = stream;
    return S_OK;
}

HRESULT CKestruneOutputPin::SetLoop(short loop)
{
    std::lock_guard lock(m_state);
    m_loop = loop;
    return S_OK;
}

HRESULT CKestruneOutputPin::SetBlockFrames(LONG frames)
{
    std::lock_guard lock(m_state);
    // Zero or less brings back the default size; 10 becomes 32. The value is read when buffers are
    // negotiated, so existing buffers keep their size.
    m_blockFrames = frames <= 0 ? 0 : std::clamp<LONG>(frames, 32, 1048576);
    return S_OK;
}

HRESULT CKestruneOutputPin::SetRange(LONGLONG start, LONGLONG end)
{
    std::lock_guard lock(m_state);
    m_rangeStart = start;
    m_rangeEnd = end;
    return S_OK;
}

HRESULT CKestruneOutputPin::GetPosition(LONGLONG* position)
{
    std::lock_guard lock(m_state);
    return ReturnOut(position, m_position);
}

// The caller must hold m_state. A negative end leaves the range open, and the end frame itself is
// outside.
bool CKestruneOutputPin::InsideRangeLocked(LONGLONG position) const
{
    return position >= m_rangeStart && (m_rangeEnd < 0 || position < m_rangeEnd);
}

HRESULT CKestruneOutputPin::SetPosition(LONGLONG position)
{
    std::lock_guard lock(m_state);
    // Past the end the position wraps: with a range of 100 to 300, 450 becomes 100 + 350 % 200 =
    // 250. An open range takes it as given, and an empty one falls back to the start, which also
    // avoids a modulo by zero.
    const LONGLONG length = m_rangeEnd - m_rangeStart;
    if (m_rangeEnd < 0)
        m_position = position;
    else if (length <= 0)
        m_position = m_rangeStart;
    else
        m_position = m_rangeStart + (position - m_rangeStart) % length;
    // The streaming thread moves its reader before the next block.
    m_seekPending = InsideRangeLocked(m_position);
    return S_OK;
}

HRESULT CKestruneOutputPin::OnThreadCreate()
{
    std::lock_guard lock(m_state);
    // A negative position stands for none chosen yet.
    if (m_position < 0) m_position = m_rangeStart;
    m_streamTime = 0;
    // The Seek below already honours the current position, so an earlier request is spent.
    m_seekPending = false;
    if (m_pSource) {
        m_reader = 0;
        m_pSource->OpenReader(&m_reader);
        // A position set inside the range is where reading starts.
        m_pSource->Seek(m_reader, InsideRangeLocked(m_position) ? m_position : m_rangeStart);
        m_end = m_rangeEnd;
        // An open end becomes the source's length, or 0 if the source reports none, which ends the
        // stream at once.
        if (m_end < 0) {
            LONGLONG length = 0;
            m_pSource->GetLength(&length);
            m_end = length;
        }
    } else {
        m_end = m_rangeEnd < 0 ? kEndlessFrames : m_rangeEnd;
    }
    return S_OK;
}

HRESULT CKestruneOutputPin::OnThreadDestroy()
{
    std::lock_guard lock(m_state);
    if (m_pSource && m_reader) m_pSource->CloseReader(m_reader);
    m_reader = 0;
    return S_OK;
}

HRESULT CKestruneOutputPin::FillBuffer(IMediaSample* sample)
{
    CComPtr<IAudioSource> source;
    AUDIOREADER reader = 0;
    LONGLONG frames = 0;
    LONGLONG first = 0;
    CWaveFields format;
    {
        // Everything the read needs is copied here, so reading and converting run without the lock
        // and a setter never waits for them.
        std::lock_guard lock(m_state);
        source = m_pSource;
        reader = m_reader;
        format = m_format;
        if (m_seekPending && source) source->Seek(reader, m_position);
        m_seekPending = false;
        // S_FALSE ends the stream. A looping stream normally avoids this, as its position has
        // already gone back to the start.
        if (m_position >= m_end) return S_FALSE;
        // The last block before the end is cut to the frames that remain.
        frames = std::min<LONGLONG>(sample->GetSize() / format.blockAlign, m_end - m_position);
        first = m_position;
    }

    const std::size_t count = static_cast<std::size_t>(frames) * format.channels;
    // Read into a block of silence (a short read leaves the rest silent) and
    // convert from it into the sample.
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
    if (!block) return E_OUTOFMEMORY;
    if (source) source->Read(reader, block);
    std::size_t got = 0;
    LONG lower = 0, upper = -1;
    VARTYPE vt = VT_EMPTY;
    void* data = nullptr;
    // The block was in the source's hands, so its shape and type are checked again before its
    // memory is read as floats.
    if (source && SafeArrayGetDim(block) == 1 && SUCCEEDED(SafeArrayGetVartype(block, &vt)) && vt == VT_R4 &&
        SUCCEEDED(SafeArrayGetLBound(block, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(block, 1, &upper)) &&
        upper >= lower && SUCCEEDED(SafeArrayAccessData(block, &data)))
        got = std::min(count, static_cast<std::size_t>(upper - lower) + 1);
    if (got == count) {
        FloatsToSample(static_cast<const float*>(data), static_cast<std::size_t>(frames), sample, format);
    } else {
        std::vector<float> floats(count, 0.0f);
        if (got) std::copy_n(static_cast<const float*>(data), got, floats.begin());
        FloatsToSample(floats.data(), static_cast<std::size_t>(frames), sample, format);
    }
    // Non-null only if the access succeeded, so each access is matched by one release before the
    // block is destroyed.
    if (data) SafeArrayUnaccessData(block);
    SafeArrayDestroy(block);

    std::lock_guard lock(m_state);
    const LONGLONG rate = std::max<LONGLONG>(format.sampleRate, 1);
    REFERENCE_TIME start = m_streamTime;
    // 2205 frames at 44100 Hz last a twentieth of a second. Each block starts where the last one
    // stopped, so stream time runs on through loops and seeks.
    REFERENCE_TIME stop = start + frames * kUnitsPerSecond / rate;
    sample->SetTime(&start, &stop);
    m_streamTime = stop;
    LONGLONG mediaStart = m_rangeStart * kUnitsPerSecond / rate;
    LONGLONG mediaStop = m_end * kUnitsPerSecond / rate;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    if (m_seekPending || m_position != first) return S_OK; // moved meanwhile: the next block reads from there
    m_position += frames;
    // The reader goes back together with the position; otherwise the next block would read past
    // the end.
    if (m_position >= m_end && m_loop) {
        m_position = m_rangeStart;
        if (source) source->Seek(reader, m_rangeStart);
    }
    return S_OK;
}
