/*
 * Feeds interleaved float frames from a COM audio source through one SAFEARRAY that is resized
 * only when the request size changes. Open takes a reader handle from the source, and both read
 * paths seek only when the wanted position differs from m_nNext, so consecutive reads run on
 * without seeking. ReadFrames fills a fixed span and pads it with zeros, while ReadAvailable makes
 * a single read and reports how much came. Close gives back the handle and the array, and Open
 * calls it first, so an object can be reused.
 */
#include "FrameReader.h"

#include <algorithm>
#include <cstring>

#include "win32/safearray.h"

namespace {
// Frames asked of the source in one Read.
constexpr std::int64_t kReadFrames = 65536;
} // namespace

CFrameReader::~CFrameReader() { Close(); }

bool CFrameReader::Open(IAudioSource* source, int channels, std::int64_t length)
{
    Close();
    if (!source || channels <= 0 || length < 0)
        return false;
    AUDIOREADER reader = 0;
    if (FAILED(source->OpenReader(&reader)) || reader == 0)
        return false;
    m_pSource = source;
    m_reader = reader;
    m_nChannels = channels;
    m_nLength = length;
    m_nNext = 0;
    return true;
}

void CFrameReader::Close()
{
    // The handle belongs to the source, so it is closed while the source pointer is still held.
    if (m_pSource && m_reader != 0)
        m_pSource->CloseReader(m_reader);
    m_pSource = nullptr;
    m_reader = 0;
    if (m_pBlock)
        SafeArrayDestroy(m_pBlock);
    m_pBlock = nullptr;
}

bool CFrameReader::ReadFrames(std::int64_t position, int frames, float* dst)
{
    const size_t channels = static_cast<size_t>(m_nChannels);
    std::memset(dst, 0, static_cast<size_t>(frames) * channels * sizeof(float));
    if (!m_pSource || frames <= 0)
        return m_pSource != nullptr;
    // Clips the request to the source. Position -100 with 256 frames of a 1000-frame source reads
    // frames 0 to 155 into dst from frame 100 on; the first 100 stay zero.
    const std::int64_t first = std::max<std::int64_t>(position, 0);
    const std::int64_t last = std::min<std::int64_t>(position + frames, m_nLength);
    if (first >= last)
        return true;
    return ReadInto(first, last - first, dst + static_cast<size_t>(first - position) * channels);
}

std::int64_t CFrameReader::ReadAvailable(std::int64_t position, std::int64_t frames, float* dst)
{
    if (!m_pSource || position < 0 || frames <= 0)
        return m_pSource ? 0 : -1;
    if (position != m_nNext) {
        if (FAILED(m_pSource->Seek(m_reader, position))) {
            // After a failed seek or read the reader's place is unknown; -1 matches no valid
            // position, so the next call seeks again.
            m_nNext = -1;
            return -1;
        }
        m_nNext = position;
    }
    // One call hands out at most kReadFrames frames, so a caller that wants more has to call again
    // from the new position.
    const ULONG elements = static_cast<ULONG>(std::min(frames, kReadFrames) * m_nChannels);
    if (!m_pBlock) {
        if (!(m_pBlock = SafeArrayCreateVector(VT_R4, 0, elements)))
            return -1;
    } else if (SafeArrayGetTotalCount(m_pBlock) != elements) {
        SAFEARRAYBOUND bound{elements, 0};
        if (FAILED(SafeArrayRedim(m_pBlock, &bound)))
            return -1;
    }
    if (FAILED(m_pSource->Read(m_reader, m_pBlock))) {
        m_nNext = -1;
        return -1;
    }
    // The count is taken from the array after the read, so a shorter array means fewer frames. The
    // cap at the requested size keeps the copy inside dst.
    const std::int64_t got =
        std::min<std::int64_t>(SafeArrayGetTotalCount(m_pBlock) / m_nChannels, elements / m_nChannels);
    if (got > 0) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(m_pBlock, &data)))
            return -1;
        std::memcpy(dst, data, static_cast<size_t>(got * m_nChannels) * sizeof(float));
        SafeArrayUnaccessData(m_pBlock);
    }
    m_nNext += got;
    return got;
}

bool CFrameReader::ReadInto(std::int64_t position, std::int64_t frames, float* dst)
{
    if (position != m_nNext) {
        if (FAILED(m_pSource->Seek(m_reader, position))) {
            m_nNext = -1;
            return false;
        }
        m_nNext = position;
    }
    const std::int64_t channels = m_nChannels;
    // Long spans are read in pieces, and a short piece only advances dst and the position, so the
    // loop asks again for what is left.
    while (frames > 0) {
        const std::int64_t want = std::min(frames, kReadFrames);
        const ULONG elements = static_cast<ULONG>(want * channels);
        if (!m_pBlock) {
            m_pBlock = SafeArrayCreateVector(VT_R4, 0, elements);
            if (!m_pBlock)
                return false;
        } else if (SafeArrayGetTotalCount(m_pBlock) != elements) {
            SAFEARRAYBOUND bound{elements, 0};
            if (FAILED(SafeArrayRedim(m_pBlock, &bound)))
                return false;
        }
        if (FAILED(m_pSource->Read(m_reader, m_pBlock))) {
            m_nNext = -1;
            return false;
        }
        const std::int64_t got = std::min<std::int64_t>(SafeArrayGetTotalCount(m_pBlock) / channels, want);
        if (got <= 0) {
            m_nNext = -1;
            return true; // the source ended early: the rest stays zero
        }
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(m_pBlock, &data)))
            return false;
        std::memcpy(dst, data, static_cast<size_t>(got * channels) * sizeof(float));
        SafeArrayUnaccessData(m_pBlock);
        dst += got * channels;
        frames -= got;
        m_nNext += got;
    }
    return true;
}
