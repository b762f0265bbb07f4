#pragma once
// Shared bodies of IStream::CopyTo and IStream::Seek, and the argument check
// and the end of Read and Write.
#include "win32/stream.h"

// Reads up to cb bytes from source and writes them to target in pieces.
HRESULT CopyStreamBytes(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written);

// Moves `position` by `move` from the origin (STREAM_SEEK_SET, _CUR, or _END,
// which is `end`) and reports it in newPosition when given. A position
// before the start or past `limit` fails with STG_E_INVALIDFUNCTION and
// leaves `position` as it was. The caller holds the stream's lock.
HRESULT SeekStreamPosition(ULONGLONG& position, LARGE_INTEGER move, DWORD origin, ULONGLONG end, ULONGLONG limit,
                           ULARGE_INTEGER* newPosition);

// The check every IStream::Read and Write starts with: clears the count when
// one is asked for, and answers STG_E_INVALIDPOINTER for a non-empty
// transfer without a buffer (S_OK otherwise).
inline HRESULT CheckStreamTransfer(const void* buffer, ULONG cb, ULONG* count)
{
    if (count)
        *count = 0;
    return !buffer && cb > 0 ? STG_E_INVALIDPOINTER : S_OK;
}

// The end of every IStream::Read and Write, also after a failed step: moves
// `position` past the `done` bytes that were transferred, reports them in
// `count` when asked, and answers `hr`. The caller holds the stream's lock.
inline HRESULT EndStreamTransfer(ULONGLONG& position, ULONG done, ULONG* count, HRESULT hr = S_OK)
{
    position += done;
    if (count)
        *count = done;
    return hr;
}
