#pragma once
// Shared bodies of IStream::CopyTo and IStream::Seek.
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
