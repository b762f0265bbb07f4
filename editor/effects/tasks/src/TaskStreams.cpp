/*
 * Moves float blocks between sources and sinks for the tasks, with owners that release the array,
 * the reader and the sink content on every path. The length of a CFloatBlock carries the frame
 * count: CReader::Read sizes the block to ask for frames and takes the size afterwards as the
 * answer. The remaining functions check formats and sections, and insert stored audio into a
 * document.
 */
#include "TaskStreams.h"

#include <algorithm>

#include "win32/bstr.h"

namespace effecttasks {

namespace {
__extension__ using i128 = __int128;
} // namespace

bool CFloatBlock::SetSize(std::int64_t elements)
{
    if (elements < 0 || elements > 0x7fffffff) return false;
    // An array of the right length is reused, so equal blocks in a loop cost no new allocation.
    if (m_pArray && GetCount() == elements) return true;
    if (!m_pArray) {
        m_pArray = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(elements));
        return m_pArray != nullptr;
    }
    SAFEARRAYBOUND bound;
    bound.cElements = static_cast<ULONG>(elements);
    bound.lLbound = 0;
    return SUCCEEDED(SafeArrayRedim(m_pArray, &bound));
}

void CFloatBlock::Adopt(SAFEARRAY* array)
{
    // The held array is destroyed first, so `array` must not be the one already held.
    Reset();
    m_pArray = array;
}

void CFloatBlock::Reset()
{
    if (m_pArray) SafeArrayDestroy(m_pArray);
    m_pArray = nullptr;
}

std::int64_t CFloatBlock::GetCount() const
{
    return static_cast<std::int64_t>(SafeArrayGetTotalCount(m_pArray));
}

float* CFloatBlock::Data() const
{
    if (!m_pArray) return nullptr;
    // Lock and unlock at once: the pointer stays valid as long as the array
    // is neither resized nor destroyed, which only this holder does.
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(m_pArray, &data))) return nullptr;
    SafeArrayUnaccessData(m_pArray);
    return static_cast<float*>(data);
}

bool IsFloatVector(SAFEARRAY* array)
{
    VARTYPE vt = VT_EMPTY;
    return array && SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == VT_R4;
}

bool CReader::Open(IAudioSource* source)
{
    // A reader still open from an earlier Open is closed first; the members are set only once the
    // new one exists.
    Close();
    if (!source) return false;
    AUDIOREADER reader = 0;
    if (FAILED(source->OpenReader(&reader)) || reader == 0) return false;
    m_pSource = source;
    m_reader = reader;
    return true;
}

void CReader::Close()
{
    if (m_pSource && m_reader != 0) m_pSource->CloseReader(m_reader);
    m_pSource = nullptr;
    m_reader = 0;
}

bool CReader::Seek(std::int64_t frame)
{
    return m_pSource && SUCCEEDED(m_pSource->Seek(m_reader, frame));
}

std::int64_t CReader::Read(CFloatBlock& block, std::int64_t frames, int channels)
{
    if (!m_pSource || channels <= 0 || frames < 0) return -1;
    if (!block.SetSize(frames * channels)) return -1;
    if (frames == 0) return 0;
    if (FAILED(m_pSource->Read(m_reader, block.Get()))) return -1;
    // The source may shorten the block. If 1000 stereo frames were asked for and 601 elements are
    // left, this gives 300 frames, and the block is cut to 600 elements to hold whole frames only.
    const std::int64_t got = block.GetCount() / channels;
    if (got > frames) return -1; // a source that grew the block: not to be trusted
    if (got * channels != block.GetCount() && !block.SetSize(got * channels)) return -1;
    return got;
}

bool WriteBlock(IAudioSink* sink, SAFEARRAY* block)
{
    // An empty block counts as written, without calling the sink.
    if (!block || SafeArrayGetTotalCount(block) == 0) return true;
    return SUCCEEDED(sink->Write(block));
}

bool CSinkSession::Begin()
{
    m_bOpen = m_pSink && SUCCEEDED(m_pSink->Begin());
    return m_bOpen;
}

bool CSinkSession::End()
{
    if (!m_bOpen) return false;
    // Cleared before the call, so the destructor doesn't end the content a second time, even when
    // End fails.
    m_bOpen = false;
    return SUCCEEDED(m_pSink->End());
}

DWORD AllChannels(int channels)
{
    // Shifting a 32-bit value by 32 or more is undefined, so the full mask is answered directly;
    // below that, 2 channels give binary 11.
    if (channels >= 32) return 0xFFFFFFFFu;
    if (channels <= 0) return 0;
    return (DWORD{1} << channels) - 1;
}

bool GetSourceFormat(IAudioSource* source, LONG& rate, SHORT& channels, std::int64_t& length)
{
    LONGLONG frames = 0;
    if (!source || FAILED(source->GetFormat(&rate, &channels)) || FAILED(source->GetLength(&frames))) return false;
    length = frames;
    // A length of 0 passes here; LimitSection is what refuses it.
    return rate > 0 && channels > 0 && frames >= 0;
}

bool LimitSection(CSection& section, std::int64_t length)
{
    if (section.m_nStart < 0 || section.m_nStart >= section.m_nEnd) return false;
    // With 300 frames, a section 100 to 500 becomes 100 to 300, while one starting at 300 has
    // nothing left.
    section.m_nEnd = std::min(section.m_nEnd, length);
    return section.m_nStart < section.m_nEnd;
}

std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The product is formed in 128 bits, so only the quotient can leave the 64-bit range, and it
    // is then clamped. The division truncates towards zero.
    const i128 value = static_cast<i128>(a) * b / c;
    if (value > INT64_MAX) return INT64_MAX;
    if (value < INT64_MIN) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

bool PutStorageContent(IAudioData* audio, ITempStorage* storage, std::int64_t start, bool replace,
                       const std::string& name, std::int64_t* length)
{
    if (!audio || !storage) return false;
    CComPtr<IAudioSource> content;
    if (storage->GetSource(&content) != S_OK || !content) return false;
    LONGLONG frames = 0;
    if (FAILED(content->GetLength(&frames)) || frames < 0) return false;
    CComBSTR stepName(name.c_str());
    if (FAILED(audio->BeginEdit(1, stepName))) return false;
    bool ok = true;
    if (replace) ok = SUCCEEDED(audio->Delete(start, start + frames));
    if (ok) ok = SUCCEEDED(audio->InsertRange(start, content, 0, frames));
    // Once BeginEdit has succeeded the step is closed on failure too, otherwise later edits would
    // fall into it.
    audio->EndEdit();
    if (length) *length = frames;
    return ok;
}

} // namespace effecttasks
