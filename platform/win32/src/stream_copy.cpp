// Shared body of IStream::CopyTo.
#include "stream_copy.h"

#include <algorithm>
#include <vector>

HRESULT CopyStreamBytes(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written)
{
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
        const auto piece = static_cast<ULONG>(std::min<ULONGLONG>(remaining, buffer.size()));
        ULONG got = 0;
        hr = source->Read(buffer.data(), piece, &got);
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = target->Write(buffer.data(), got, &put);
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
    return FAILED(hr) ? hr : S_OK;
}
