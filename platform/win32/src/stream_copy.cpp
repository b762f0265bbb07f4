// Shared bodies of IStream::CopyTo and IStream::Seek.
#include "stream_copy.h"

#include <algorithm>
#include <vector>

HRESULT CopyStreamBytes(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written)
{
    // Both counts are zeroed before the target check, so they are defined on that early return
    // too.
    if (read)
        read->QuadPart = 0;
    if (written)
        written->QuadPart = 0;
    if (!target)
        return STG_E_INVALIDPOINTER;
    std::vector<BYTE> buffer(64 * 1024);
    ULONGLONG remaining = cb.QuadPart;
    ULONGLONG totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (remaining > 0) {
        // With cb at 100000 the pieces are 65536 and then 34464 bytes.
        const auto piece = static_cast<ULONG>(std::min<ULONGLONG>(remaining, buffer.size()));
        ULONG got = 0;
        hr = source->Read(buffer.data(), piece, &got);
        // A read of no bytes is the end of the source and not an error: the copy ends with S_OK
        // and the smaller counts.
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = target->Write(buffer.data(), got, &put);
        // Counted before the result is checked, so the bytes a failing write did take are still
        // reported.
        totalWritten += put;
        if (FAILED(hr))
            break;
        if (put < got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
        remaining -= got;
    }
    if (read)
        read->QuadPart = totalRead;
    if (written)
        written->QuadPart = totalWritten;
    // Other success codes, such as S_FALSE from a read at the end, become S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT SeekStreamPosition(ULONGLONG& position, LARGE_INTEGER move, DWORD origin, ULONGLONG end, ULONGLONG limit,
                           ULARGE_INTEGER* newPosition)
{
    LONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(end); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = 0;
    // With end at 100, a move of -30 from STREAM_SEEK_END gives 70 and -101 gives -1, which is
    // refused. A target equal to limit is allowed.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0 || static_cast<ULONGLONG>(target) > limit)
        return STG_E_INVALIDFUNCTION;
    position = static_cast<ULONGLONG>(target);
    if (newPosition)
        newPosition->QuadPart = position;
    return S_OK;
}
