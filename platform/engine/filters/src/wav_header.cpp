#include "wav_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "riff_bytes.h"
#include "win32/fd_io.h"

namespace sv::filters {

namespace {

// After the RIFF header a JUNK chunk of this size holds the place of the
// ds64 chunk: RIFF size, data size and sample count (64 bits each) and an
// empty table.
constexpr std::uint32_t kJunkSize = 28;

void Set32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Set64(std::uint8_t* p, std::uint64_t v)
{
    Set32(p, static_cast<std::uint32_t>(v));
    Set32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// False with errno in err when the write fails.
bool PWriteAll(int fd, const void* data, std::size_t bytes, std::uint64_t offset, int& err)
{
    if (WriteFullyAt(fd, data, bytes, offset)) return true;
    err = errno;
    return false;
}

} // namespace

std::vector<std::uint8_t> BuildWavHeader(LONG rate, SHORT channels, SHORT bits, const std::vector<std::uint8_t>& meta)
{
    const bool isFloat = bits == 32;
    const bool extensible = channels > 2;
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    std::vector<std::uint8_t> out;
    out.reserve(96 + meta.size());
    PutId(out, "RIFF");
    Put32(out, 0);
    PutId(out, "WAVE");
    PutId(out, "JUNK");
    Put32(out, kJunkSize);
    out.resize(out.size() + kJunkSize, 0);

    PutId(out, "fmt ");
    Put32(out, extensible ? 40 : (isFloat ? 18 : 16));
    Put16(out, extensible ? 0xFFFE : (isFloat ? 3 : 1));
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(rate));
    Put32(out, static_cast<std::uint32_t>(rate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<std::uint16_t>(bits));
    if (extensible) {
        Put16(out, 22);
        Put16(out, static_cast<std::uint16_t>(bits));
        Put32(out, 0); // no speaker positions claimed
        // Sub-format: the plain PCM or float tag in the standard base GUID.
        static const std::uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        Put16(out, isFloat ? 3 : 1);
        out.insert(out.end(), kTail, kTail + 14);
    } else if (isFloat) {
        Put16(out, 0);
    }
    if (isFloat) {
        PutId(out, "fact");
        Put32(out, 4);
        Put32(out, 0); // frames, filled by FinishWavHeader
    }
    out.insert(out.end(), meta.begin(), meta.end());
    PutId(out, "data");
    Put32(out, 0);
    return out;
}

std::uint64_t WavFactCountOffset(const std::vector<std::uint8_t>& header)
{
    // The chunks BuildWavHeader writes: RIFF header, JUNK, "fmt ", then "fact".
    std::uint64_t off = 12;
    for (int chunk = 0; chunk < 3 && off + 8 <= header.size(); ++chunk) {
        const std::uint32_t size = static_cast<std::uint32_t>(header[off + 4]) | (header[off + 5] << 8) |
                                   (header[off + 6] << 16) | (static_cast<std::uint32_t>(header[off + 7]) << 24);
        if (std::memcmp(header.data() + off, "fact", 4) == 0) return size >= 4 ? off + 8 : 0;
        off += 8 + size + (size & 1);
    }
    return 0;
}

bool FinishWavHeader(int fd, std::uint64_t dataOffset, std::uint64_t dataBytes, std::uint64_t frames, bool rf64,
                     int& err, std::uint64_t factOffset)
{
    if (factOffset != 0) {
        // In the 64-bit form the count that matters is ds64's; the fact
        // chunk then holds the largest 32-bit value.
        std::uint8_t count[4];
        Set32(count, static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFull)));
        if (!PWriteAll(fd, count, 4, factOffset, err)) return false;
    }
    const std::uint64_t riffSize = dataOffset + dataBytes + (dataBytes & 1) - 8;
    if (rf64 || riffSize > 0xFFFFFFFFull) {
        std::uint8_t head[12 + 8 + kJunkSize];
        std::memcpy(head, "RF64", 4);
        Set32(head + 4, 0xFFFFFFFFu);
        std::memcpy(head + 8, "WAVE", 4);
        std::memcpy(head + 12, "ds64", 4);
        Set32(head + 16, kJunkSize);
        Set64(head + 20, riffSize);
        Set64(head + 28, dataBytes);
        Set64(head + 36, frames);
        Set32(head + 44, 0);
        std::uint8_t dataSize[4];
        Set32(dataSize, 0xFFFFFFFFu);
        return PWriteAll(fd, head, sizeof head, 0, err) &&
               PWriteAll(fd, dataSize, 4, dataOffset - 4, err);
    }
    std::uint8_t size[4];
    Set32(size, static_cast<std::uint32_t>(riffSize));
    if (!PWriteAll(fd, size, 4, 4, err)) return false;
    Set32(size, static_cast<std::uint32_t>(dataBytes));
    return PWriteAll(fd, size, 4, dataOffset - 4, err);
}

} // namespace sv::filters
