#pragma once
// Byte streams as objects: a growable memory stream and a file stream.
//
// Streams keep a current position; Read and Write move it. A read at or past
// the end gives fewer bytes (possibly none) and S_OK; a write past the end
// fills the gap with zeros. A stream object is safe to call from several
// threads, but a sequence of calls (seek then read) is only meaningful from one.
#include <string>

#include "com/unknown.h"
#include "win32/types.h"

struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};
struct ULARGE_INTEGER {
    ULONGLONG QuadPart = 0;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STGTY_STREAM = 2;

inline constexpr DWORD STGC_DEFAULT = 0;

// Open modes of CreateFileStream.
inline constexpr DWORD STGM_READ = 0x0;
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_CREATE = 0x1000; // create, or truncate an existing file

// What Stat reports. Names are not provided (always null).
struct STATSTG {
    WCHAR* pwcsName = nullptr;
    DWORD type = STGTY_STREAM;
    ULARGE_INTEGER cbSize;
    DWORD grfMode = 0;
};

struct ISequentialStream : IUnknown {
    static constexpr IID iid = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    // Reads up to cb bytes; *read (optional) receives the count.
    virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
    // Writes cb bytes; *written (optional) receives the count.
    virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    static constexpr IID iid = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
    using Bases = std::tuple<ISequentialStream>;
    // Moves the position relative to origin (STREAM_SEEK_*); *newPosition
    // (optional) receives the result. A position before 0 is
    // STG_E_INVALIDFUNCTION and leaves the position unchanged.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    // Truncates or extends (with zeros); the position does not move.
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    // Copies up to cb bytes from this stream's position to target's position.
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    // Makes written data durable (file streams flush to the disk).
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};
inline constexpr IID IID_ISequentialStream = ISequentialStream::iid;
inline constexpr IID IID_IStream = IStream::iid;

// An empty memory stream.
HRESULT CreateMemoryStream(IStream** stream);
// A memory stream holding a copy of `size` bytes, positioned at 0.
HRESULT CreateMemoryStream(const void* data, std::size_t size, IStream** stream);
// A stream over the file at path (UTF-8). Without STGM_CREATE the file must
// exist (STG_E_FILENOTFOUND). New files get mode 0666 less the umask.
HRESULT CreateFileStream(const std::string& path, DWORD mode, IStream** stream);
