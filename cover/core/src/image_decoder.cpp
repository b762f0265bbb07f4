// Picture decoding hook and the built-in reader of image sizes.
//
// The header reader looks at the first bytes only: BMP (size in the info
// header), PNG (IHDR), GIF (logical screen) and JPEG (the first start-of-frame
// marker). It never decodes pixels.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cover/cover_strings.h"
#include "cover/image_decoder.h"

namespace {

std::mutex g_decoderLock;
CoverImageDecoder g_decoder;

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::int32_t Le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24));
}

std::shared_ptr<const CCoverImage> Sized(long long width, long long height)
{
    if (width <= 0 || height <= 0 || width > 1 << 20 || height > 1 << 20)
        return nullptr;
    auto image = std::make_shared<CCoverImage>();
    image->nWidth = static_cast<int>(width);
    image->nHeight = static_cast<int>(height);
    return image;
}

std::shared_ptr<const CCoverImage> JpegSize(std::FILE* f)
{
    // Walk the marker segments after SOI until a start-of-frame.
    for (int guard = 0; guard < 4096; ++guard) {
        int c = std::fgetc(f);
        if (c != 0xFF)
            return nullptr;
        int marker = std::fgetc(f);
        while (marker == 0xFF)
            marker = std::fgetc(f);
        if (marker == EOF)
            return nullptr;
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        unsigned char len[2];
        if (std::fread(len, 1, 2, f) != 2)
            return nullptr;
        std::uint32_t length = Be16(len);
        if (length < 2)
            return nullptr;
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            unsigned char sof[5];
            if (length < 7 || std::fread(sof, 1, 5, f) != 5)
                return nullptr;
            return Sized(Be16(sof + 3), Be16(sof + 1));
        }
        if (std::fseek(f, static_cast<long>(length - 2), SEEK_CUR) != 0)
            return nullptr;
    }
    return nullptr;
}

// The logical screen, or the largest frame when that is larger: decoders
// allocate by each frame's own dimensions, and keep every frame of an
// animation. When the frames together hold more pixels than the largest
// one, the height given grows so that width x height counts them all.
// Bytes that start no block are skipped, as decoders skip them.
std::shared_ptr<const CCoverImage> GifSize(std::FILE* f, const unsigned char* head, std::size_t n)
{
    long long width = Le16(head + 6), height = Le16(head + 8);
    if (n < 13)
        return Sized(width, height);
    long at = 13;
    if (head[10] & 0x80)
        at += 3L << ((head[10] & 0x07) + 1);  // global colour table
    if (std::fseek(f, at, SEEK_SET) != 0)
        return Sized(width, height);
    long long total = 0;
    auto skipSubBlocks = [f] {
        int size;
        while ((size = std::fgetc(f)) > 0)
            if (std::fseek(f, size, SEEK_CUR) != 0)
                return false;
        return size == 0;
    };
    for (int guard = 0; guard < 100000; ++guard) {
        const int block = std::fgetc(f);
        if (block == EOF || block == 0x3B)
            break;
        if (block == 0x21) {
            if (std::fgetc(f) == EOF || !skipSubBlocks())
                break;
        } else if (block == 0x2C) {
            unsigned char d[9];
            if (std::fread(d, 1, 9, f) != 9)
                break;
            const long long w = Le16(d + 4), h = Le16(d + 6);
            width = std::max(width, w);
            height = std::max(height, h);
            total += w * h;
            if (d[8] & 0x80 && std::fseek(f, 3L << ((d[8] & 0x07) + 1), SEEK_CUR) != 0)
                break;
            if (std::fgetc(f) == EOF || !skipSubBlocks())
                break;
        }
    }
    if (width > 0 && total > width * height)
        height = (total + width - 1) / width;
    return Sized(width, height);
}

} // namespace

std::shared_ptr<const CCoverImage> ReadCoverImageHeader(const std::string& path)
{
    if (!IsRegularFile(path))
        return nullptr;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    std::array<unsigned char, 32> head {};
    std::size_t n = std::fread(head.data(), 1, head.size(), f.get());
    const unsigned char* p = head.data();
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 24 && std::memcmp(p, kPng, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0)
        return Sized(Be32(p + 16), Be32(p + 20));
    if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
        long long height = Le32(p + 22);
        return Sized(Le32(p + 18), height < 0 ? -height : height);
    }
    if (n >= 10 && std::memcmp(p, "GIF8", 4) == 0)
        return GifSize(f.get(), p, n);
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8) {
        if (std::fseek(f.get(), 2, SEEK_SET) != 0)
            return nullptr;
        return JpegSize(f.get());
    }
    return nullptr;
}

void SetCoverImageDecoder(CoverImageDecoder decoder)
{
    std::lock_guard guard(g_decoderLock);
    g_decoder = std::move(decoder);
}

std::shared_ptr<const CCoverImage> DecodeCoverImage(const std::string& path, std::string* refusal)
{
    if (!IsRegularFile(path))
        return nullptr;
    // The declared size is checked before any decoder allocates for it.
    std::shared_ptr<const CCoverImage> header = ReadCoverImageHeader(path);
    if (!header)
        return nullptr;
    const long long pixels = static_cast<long long>(header->nWidth) * header->nHeight;
    if (pixels > kMaxCoverImagePixels) {
        if (refusal) {
            std::string text = FormatCoverString(IDS_IMAGE_TOO_LARGE, path);
            const std::size_t at = text.find("%2");
            if (at != std::string::npos)
                text.replace(at, 2, std::to_string(header->nWidth) + " x " + std::to_string(header->nHeight));
            *refusal = text;
        }
        return nullptr;
    }
    CoverImageDecoder decoder;
    {
        std::lock_guard guard(g_decoderLock);
        decoder = g_decoder;
    }
    if (!decoder)
        return header;
    std::shared_ptr<const CCoverImage> image = decoder(path);
    if (image && static_cast<long long>(image->nWidth) * image->nHeight > kMaxCoverImagePixels)
        return nullptr;  // the file held more than its header said
    return image;
}
