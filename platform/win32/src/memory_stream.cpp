// A stream over a growable block of memory.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "win32/stream.h"
#include "stream_copy.h"

namespace {

// Largest size a memory stream accepts; keeps sizes and positions in range of
// the platform's size type and away from absurd allocations.
constexpr ULONGLONG kMaxMemoryStream = ULONGLONG(1) << 40;

// Holds the bytes in a vector and the position as a separate number, which may lie past the end.
// m_lock guards both.
class CMemoryStream final : public CComObject<CMemoryStream, IStream> {
public:
    CMemoryStream() = default;
    CMemoryStream(const void* data, std::size_t size)
        : m_data(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}

    HRESULT Read(void* buffer, ULONG cb, ULONG* read) override
    {
        if (HRESULT hr = CheckStreamTransfer(buffer, cb, read); FAILED(hr))
            return hr;
        std::lock_guard lock(m_lock);
        ULONG n = 0;
        // The test above keeps the unsigned subtraction from wrapping when the position is past
        // the end; such a read gives 0 bytes. With 10 bytes stored, position 8 and cb 5, n is 2.
        if (m_position < m_data.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_data.size() - m_position));
        // An empty vector may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (n > 0)
            std::memcpy(buffer, m_data.data() + m_position, n);
        return EndStreamTransfer(m_position, n, read);
    }

    HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override
    {
        if (HRESULT hr = CheckStreamTransfer(buffer, cb, written); FAILED(hr))
            return hr;
        std::lock_guard lock(m_lock);
        const ULONGLONG end = m_position + cb;
        // Checked before anything changes, so a refused write leaves data and position as they
        // were.
        if (end > kMaxMemoryStream)
            return STG_E_MEDIUMFULL;
        try {
            // Writing inside the data does not shrink it. Writing past the end fills the gap with
            // zeros: with 4 bytes stored, two bytes written at position 6 make the size 8 and
            // leave bytes 4 and 5 zero.
            if (end > m_data.size())
                m_data.resize(static_cast<std::size_t>(end));
        } catch (const std::bad_alloc&) {
            // A failed resize leaves the vector unchanged, and the position has not moved yet.
            return E_OUTOFMEMORY;
        }
        if (cb > 0)
            std::memcpy(m_data.data() + m_position, buffer, cb);
        return EndStreamTransfer(m_position, cb, written);
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_lock);
        return SeekStreamPosition(m_position, move, origin, m_data.size(), kMaxMemoryStream, newPosition);
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (size.QuadPart > kMaxMemoryStream)
            return STG_E_MEDIUMFULL;
        std::lock_guard lock(m_lock);
        try {
            // The position is not pulled back when the data shrinks. Reads there return nothing
            // until a seek or new data brings it back inside.
            m_data.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        // Called without the lock, because Read and Write take it and it is not recursive.
        return CopyStreamBytes(this, target, cb, read, written);
    }

    HRESULT Commit(DWORD) override { return S_OK; }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_lock);
        *stat = STATSTG{};
        stat->cbSize.QuadPart = m_data.size();
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

private:
    std::mutex m_lock;
    std::vector<BYTE> m_data;
    ULONGLONG m_position = 0;
};

} // namespace

HRESULT CreateMemoryStream(IStream** stream)
{
    return CreateMemoryStream(nullptr, 0, stream);
}

HRESULT CreateMemoryStream(const void* data, std::size_t size, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Null with size 0 is allowed and gives an empty stream.
    if (!data && size > 0)
        return E_INVALIDARG;
    try {
        // The data is copied, so the caller may release its block afterwards. The smart pointer
        // holds the new object until Detach hands the reference to the caller.
        CComPtr<IStream> s = size > 0 ? CComPtr<IStream>(CMemoryStream::Create(data, size))
                                      : CComPtr<IStream>(CMemoryStream::Create());
        *stream = s.Detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
