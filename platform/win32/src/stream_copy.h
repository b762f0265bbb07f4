#pragma once
// Shared body of IStream::CopyTo.
#include "win32/stream.h"

// Reads up to cb bytes from source and writes them to target in pieces.
HRESULT CopyStreamBytes(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written);
