/*
 * Moves a WAV image of 32-bit float samples over the editor's per-user socket. The sender writes
 * the request line, a fixed header and the file's bytes, then waits for "2" and a newline. The
 * receiver checks the header and the free space, copies exactly the announced number of bytes into
 * a temporary file, and hands that file out only after CheckHandoverWavImage has accepted it.
 * Failures leave their reason through Fail, and the receiver's unfinished file is deleted.
 */
#include "appservices/audio_handover.h"
#include "appservices/single_instance.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "win32/paths.h"
#include "win32/safe_save.h"

#include "socket_send.h"

namespace {

// One copy step is 1 MiB, so an image of nearly 4 GiB never has to fit in memory.
constexpr std::size_t kCopyBytes = 1u << 20;
constexpr std::uint32_t kMaxRate = 768000;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. Each byte
// is widened before its shift; otherwise a top byte of 0x80 or more would run into the sign of an
// int.
std::uint32_t Le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The result is false in every case, so a caller can record the reason and return in one
// statement. error may be null.
bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Reads by offset and leaves the file position alone. Short reads are continued; an end of file
// before len bytes counts as a failure.
bool ReadAt(int fd, std::uint64_t offset, void* buf, std::size_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        const ssize_t n = ::pread(fd, p, len, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += std::uint64_t(n);
        len -= std::size_t(n);
    }
    return true;
}

// The sub-format of float samples in an extensible "fmt " chunk, after its
// first two bytes (which hold the format tag 3).
constexpr unsigned char kFloatSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Closes and deletes the temporary file on every early return of ReceiveAudioHandover. An fd of -1
// and an empty path disarm it.
struct RemoveOnFailure {
    std::string path;
    int fd = -1;
    ~RemoveOnFailure()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

void WriteAudioHandoverHeader(const AUDIOHANDOVERDATA& data, unsigned char out[kAudioHandoverHeaderBytes])
{
    // Bytes 12 to 23 belong to no field written below; without this they would carry whatever the
    // caller's buffer held.
    std::memset(out, 0, kAudioHandoverHeaderBytes);
    PutLe32(out + 0, std::uint32_t(data.x));
    PutLe32(out + 4, std::uint32_t(data.y));
    PutLe32(out + 8, data.senderWindow);
    PutLe32(out + 24, data.channelMask);
    PutLe32(out + 28, data.byteCount);
}

bool ReadAudioHandoverHeader(const unsigned char in[kAudioHandoverHeaderBytes], AUDIOHANDOVERDATA* data,
                             std::string* error)
{
    AUDIOHANDOVERDATA d;
    // The cast restores the sign of a position: 0xFFFFFFFF becomes -1.
    d.x = std::int32_t(Le32(in + 0));
    d.y = std::int32_t(Le32(in + 4));
    d.senderWindow = Le32(in + 8);
    d.channelMask = Le32(in + 24);
    d.byteCount = Le32(in + 28);
    // Either the special new-document value or a mask of one to eight channel bits (1 to 0xFF)
    // passes. *data stays untouched when a check fails.
    if (d.channelMask != kHandoverNewDocument && (d.channelMask == 0 || d.channelMask > 0xFF))
        return Fail(error, "channel mask out of range");
    if (d.byteCount < kMinHandoverImageBytes)
        return Fail(error, "byte count too small for a WAV image");
    *data = d;
    return true;
}

bool CheckHandoverWavImage(int fd, std::uint64_t size, HandoverWavInfo* info, std::string* error)
{
    unsigned char riff[12];
    if (size < kMinHandoverImageBytes || !ReadAt(fd, 0, riff, sizeof riff))
        return Fail(error, "image too short");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE image");
    // The RIFF size leaves out its own 8-byte start: an image of 844 bytes must say 836. The sum
    // is made in 64 bits, so a size near 4 GiB cannot wrap.
    if (std::uint64_t(Le32(riff + 4)) + 8 != size)
        return Fail(error, "RIFF size does not match the byte count");
    HandoverWavInfo out;
    std::uint16_t blockAlign = 0;
    bool haveFormat = false, haveData = false;
    std::uint64_t dataBytes = 0;
    std::uint64_t at = 12;
    while (at + 8 <= size) {
        unsigned char chunk[8];
        if (!ReadAt(fd, at, chunk, sizeof chunk))
            return Fail(error, "unreadable chunk header");
        const std::uint64_t len = Le32(chunk + 4);
        const std::uint64_t body = at + 8;
        if (body + len > size)
            return Fail(error, "chunk runs past the image");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // One format chunk is allowed, and it must come before the data. The limit of 64 bytes
            // is the size of the buffer it is read into.
            if (haveFormat || haveData || len < 16 || len > 64)
                return Fail(error, "bad format chunk");
            unsigned char fmt[64];
            if (!ReadAt(fd, body, fmt, std::size_t(len)))
                return Fail(error, "unreadable format chunk");
            const std::uint16_t tag = Le16(fmt);
            bool isFloat = tag == 3;
            // An extensible format keeps its real tag in the sub-format at byte 24: two bytes of
            // tag, then the 14 bytes compared here. They end at byte 40, hence the minimum length.
            if (tag == 0xFFFE)
                isFloat = len >= 40 && Le16(fmt + 24) == 3 && std::memcmp(fmt + 26, kFloatSubFormatTail, 14) == 0;
            out.channels = Le16(fmt + 2);
            out.sampleRate = Le32(fmt + 4);
            const std::uint32_t byteRate = Le32(fmt + 8);
            blockAlign = Le16(fmt + 12);
            const std::uint16_t bits = Le16(fmt + 14);
            if (!isFloat || bits != 32)
                return Fail(error, "samples are not 32-bit float");
            if (out.channels < 1 || out.channels > 2)
                return Fail(error, "channel count out of range");
            if (out.sampleRate < 1 || out.sampleRate > kMaxRate)
                return Fail(error, "sample rate out of range");
            // Both values follow from the others: stereo at 48000 Hz needs a block align of 8 and
            // a byte rate of 384000. The largest product allowed by the checks above is 6144000,
            // so it fits in 32 bits.
            if (blockAlign != out.channels * 4u || byteRate != out.sampleRate * blockAlign)
                return Fail(error, "block align or byte rate disagree with the format");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Asking for the format first also guarantees that blockAlign is 4 or 8, so the
            // divisions by it cannot meet a zero.
            if (!haveFormat || haveData)
                return Fail(error, "data chunk without a format or twice");
            if (len % blockAlign != 0)
                return Fail(error, "data chunk holds a partial frame");
            dataBytes = len;
            haveData = true;
        }
        // Chunks are padded to even lengths; the last may lack its pad byte.
        at = body + len + (len & 1);
    }
    // An odd last chunk without its pad byte leaves at one past size. One to seven stray bytes at
    // the end stop the loop too, but leave at below size and are refused here.
    if (at != size && at != size + 1)
        return Fail(error, "bytes after the last chunk");
    if (!haveData)
        return Fail(error, "no data chunk");
    out.frames = dataBytes / blockAlign;
    if (info)
        *info = out;
    return true;
}

bool ReceiveAudioHandover(int fd, const std::string& prefix, const std::string& folder,
                          const AudioHandoverLimits& limits, int stopFd, ReceivedAudioHandover* out,
                          std::string* error)
{
    // The listener may have read past the request line; prefix holds those bytes, which are the
    // start of the block.
    std::string pending = prefix;
    std::size_t pendingAt = 0;
    auto wait = [&]() -> int {
        // 1: readable, 0: time-out or stop, -1: error.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            // The limit applies to each wait alone, so a slow sender may take far longer in total
            // as long as bytes keep arriving.
            const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, int(limits.idleTimeout.count()));
            if (n < 0 && errno == EINTR)
                continue;
            // A stop wins over data that became readable in the same poll.
            if (n <= 0 || (stopFd >= 0 && fds[1].revents))
                return 0;
            return 1;
        }
    };
    // Up to len bytes of the block: what came with the request line first.
    auto receive = [&](unsigned char* buf, std::size_t len) -> ssize_t {
        // May answer less than asked: with 10 bytes left over and 32 wanted, this gives 10 and
        // receiveAll comes back for the other 22.
        if (pendingAt < pending.size()) {
            const std::size_t n = std::min(len, pending.size() - pendingAt);
            std::memcpy(buf, pending.data() + pendingAt, n);
            pendingAt += n;
            return ssize_t(n);
        }
        for (;;) {
            // Never blocks here, so all waiting happens in wait, where the idle limit and the stop
            // descriptor count. 0 means the sender closed, -1 a socket error, -2 that wait gave
            // up.
            const ssize_t n = ::recv(fd, buf, len, MSG_DONTWAIT);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            if (wait() != 1)
                return -2;
        }
    };
    auto receiveAll = [&](unsigned char* buf, std::size_t len) -> bool {
        while (len > 0) {
            const ssize_t n = receive(buf, len);
            if (n <= 0)
                return false;
            buf += n;
            len -= std::size_t(n);
        }
        return true;
    };

    unsigned char head[kAudioHandoverHeaderBytes];
    if (!receiveAll(head, sizeof head))
        return Fail(error, "the block header did not arrive");
    AUDIOHANDOVERDATA header;
    if (!ReadAudioHandoverHeader(head, &header, error))
        return false;

    const std::string dir = folder.empty() ? GetTempFolder() : folder;
    struct statvfs vfs{};
    if (dir.empty() || ::statvfs(dir.c_str(), &vfs) != 0)
        return Fail(error, "no temporary folder");
    std::uint64_t freeBytes = 0, wanted = 0;
    // The two overflows are treated in opposite ways: free space too large to count is taken as
    // the maximum, while a need too large to count is refused. The check comes before the file is
    // created, so a refused image leaves nothing on the disk.
    if (__builtin_mul_overflow(std::uint64_t(vfs.f_bavail), std::uint64_t(vfs.f_frsize), &freeBytes))
        freeBytes = ~std::uint64_t(0);
    if (__builtin_add_overflow(std::uint64_t(header.byteCount), limits.reserveBytes, &wanted) || wanted > freeBytes)
        return Fail(error, "not enough free space for the image");

    ExclusiveTempFile file = CreateExclusiveTempFile(dir, "handover-", "wav");
    if (!file)
        return Fail(error, "no temporary file");
    RemoveOnFailure guard{file.path, file.fd};

    std::unique_ptr<unsigned char[]> buf(new unsigned char[kCopyBytes]);
    std::uint64_t left = header.byteCount;
    while (left > 0) {
        // Asks for no more than is left, so bytes sent after the announced count are never written
        // to the file.
        const ssize_t n = receive(buf.get(), std::size_t(std::min<std::uint64_t>(left, kCopyBytes)));
        if (n == 0)
            return Fail(error, "the connection ended before the whole image arrived");
        if (n < 0)
            return Fail(error, n == -2 ? "the sender stalled" : "the connection failed");
        if (std::string why; !WriteAllBytes(file.fd, buf.get(), std::size_t(n), why))
            return Fail(error, "the image could not be written: " + why);
        left -= std::uint64_t(n);
    }
    HandoverWavInfo format;
    // Checks the file as written, with the announced count as its size, so a header and an image
    // that disagree are refused.
    if (!CheckHandoverWavImage(file.fd, header.byteCount, &format, error))
        return false;
    ::close(file.fd);
    // The descriptor is closed and the file now belongs to the caller. If the guard kept them, it
    // would delete the file and close a number that another thread may have been given meanwhile.
    guard.fd = -1;
    guard.path.clear();
    out->header = header;
    out->format = format;
    out->path = file.path;
    return true;
}

bool SendAudioHandover(const std::string& socketPath, AUDIOHANDOVERDATA header, const std::string& wavPath,
                       std::string* error)
{
    const int file = ::open(wavPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return Fail(error, "the image cannot be read");
    struct stat st{};
    // The header carries the size in 32 bits, so a larger file cannot be announced.
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(kMinHandoverImageBytes) ||
        std::uint64_t(st.st_size) > 0xFFFFFFFFull) {
        ::close(file);
        return Fail(error, "the image is not a file of a size that can be handed over");
    }
    // Both fields are set here, whatever the caller put in them.
    header.byteCount = std::uint32_t(st.st_size);
    header.senderWindow = 0;

    int fd = -1;
    if (const OwnListener how = ConnectToOwnListener(socketPath, 10, &fd); how != OwnListener::Connected) {
        ::close(file);
        return Fail(error, how == OwnListener::PathTooLong     ? "socket path too long"
                           : how == OwnListener::NoSocket      ? "no socket"
                           : how == OwnListener::NobodyListens ? "nobody listens"
                                                               : "the listener is not this user's");
    }
    bool ok = true;
    unsigned char head[kAudioHandoverHeaderBytes];
    WriteAudioHandoverHeader(header, head);
    // The line and the header go out as one buffer, so the listener can receive header bytes
    // together with the line.
    std::string start = "HANDOVER\n";
    start.append(reinterpret_cast<const char*>(head), sizeof head);
    if (ok && !(ok = SendAll(fd, start.data(), start.size())))
        Fail(error, "the request could not be sent");
    // Read and send rather than sendfile: a receiver that refuses early
    // closes the connection, which must fail the send, not raise SIGPIPE.
    std::unique_ptr<char[]> buf(new char[kCopyBytes]);
    for (off_t offset = 0; ok && offset < st.st_size;) {
        const ssize_t n = ::pread(file, buf.get(), kCopyBytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A file that shrank after its size was taken reads 0 bytes before the end and fails the
        // hand-over, since the announced count can no longer be met.
        if (n <= 0 || !SendAll(fd, buf.get(), std::size_t(n)))
            ok = Fail(error, "the image could not be sent");
        else
            offset += n;
    }
    ::close(file);
    char answer[3] = {};
    std::size_t got = 0;
    // The two bytes of the answer may arrive separately. A time-out or a closed connection leaves
    // got below 2, which counts as no answer.
    while (ok && got < 2) {
        const ssize_t n = ::recv(fd, answer + got, 2 - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (ok && !(got == 2 && answer[0] == '2' && answer[1] == '\n'))
        ok = Fail(error, "no answer from the editor");
    return ok;
}
