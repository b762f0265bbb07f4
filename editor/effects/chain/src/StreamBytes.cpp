/*
 * Copies a whole stream into a byte vector: seeks to the end for the size, rewinds, reads, and
 * clears the result on a short read.
 */
#include "StreamBytes.h"

std::vector<std::uint8_t> StreamBytes(IStream* stream)
{
    std::vector<std::uint8_t> out;
    LARGE_INTEGER zero;
    ULARGE_INTEGER end;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return out;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    out.resize(std::size_t(end.QuadPart));
    ULONG got = 0;
    if (!out.empty() && (FAILED(stream->Read(out.data(), ULONG(out.size()), &got)) || got != out.size())) out.clear();
    return out;
}
