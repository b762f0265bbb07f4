#pragma once
// A small reader of MPEG audio layer III frame headers, to check what the
// encoder wrote: the frames of a file and the Xing/Info header of the first.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Mp3Frame {
    std::size_t offset = 0;
    std::size_t length = 0;
    int sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    int sideInfoBytes = 0;
};

// The frame starting at `offset`, when a layer III header stands there.
inline std::optional<Mp3Frame> ParseMp3Frame(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size()) return std::nullopt;
    const std::uint8_t* h = bytes.data() + offset;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 1 = layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr std::array<int, 15> kMpeg1Kbps{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2Kbps{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kMpeg1Rates{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    int rate = kMpeg1Rates[rateIndex];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    const int padding = (h[2] >> 1) & 1;
    const bool mono = (h[3] >> 6) == 3;

    Mp3Frame frame;
    frame.offset = offset;
    frame.sampleRate = rate;
    frame.channels = mono ? 1 : 2;
    frame.samplesPerFrame = mpeg1 ? 1152 : 576;
    frame.length = static_cast<std::size_t>((mpeg1 ? 144 : 72) * kbps * 1000 / rate + padding);
    frame.sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return frame;
}

// Every frame from `offset` on, back to back, until something else follows.
inline std::vector<Mp3Frame> ParseMp3Frames(const std::vector<std::uint8_t>& bytes, std::size_t offset = 0)
{
    std::vector<Mp3Frame> frames;
    while (auto frame = ParseMp3Frame(bytes, offset)) {
        if (frame->offset + frame->length > bytes.size()) break;
        frames.push_back(*frame);
        offset += frame->length;
    }
    return frames;
}

struct XingHeader {
    std::string kind;   // "Xing" (variable rate) or "Info" (fixed rate)
    std::optional<std::uint32_t> frames;
};

inline std::optional<XingHeader> ReadXingHeader(const std::vector<std::uint8_t>& bytes, const Mp3Frame& frame)
{
    const std::size_t at = frame.offset + 4 + static_cast<std::size_t>(frame.sideInfoBytes);
    if (at + 12 > bytes.size()) return std::nullopt;
    XingHeader header;
    header.kind.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    if (header.kind != "Xing" && header.kind != "Info") return std::nullopt;
    auto be32 = [&](std::size_t p) {
        return (std::uint32_t{bytes[p]} << 24) | (std::uint32_t{bytes[p + 1]} << 16) |
               (std::uint32_t{bytes[p + 2]} << 8) | std::uint32_t{bytes[p + 3]};
    };
    if (be32(at + 4) & 1u) header.frames = be32(at + 8);
    return header;
}
