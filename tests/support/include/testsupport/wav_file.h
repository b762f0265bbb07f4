#pragma once
// WAV files written by hand, byte by byte, so that a test of a reader
// depends on nothing but the code under test: the canonical 44-byte header
// ("RIFF", a 16-byte "fmt " chunk, "data") over interleaved samples, 16-bit
// PCM for std::int16_t and 32-bit float for float. Little-endian, as the
// format is.
#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace svtest {

inline void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The header of a WAV file of `dataBytes` bytes of samples: `format` 1
// (PCM) or 3 (IEEE float), `bitsPerSample` a sample.
inline std::string WavHeader(std::uint16_t format, int channels, int rateHz, int bitsPerSample, std::uint32_t dataBytes)
{
    const auto blockAlign = std::uint32_t(channels * bitsPerSample / 8);
    std::string h = "RIFF";
    AppendLittleEndian(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    AppendLittleEndian(h, 16, 4);
    AppendLittleEndian(h, format, 2);
    AppendLittleEndian(h, std::uint32_t(channels), 2);
    AppendLittleEndian(h, std::uint32_t(rateHz), 4);
    AppendLittleEndian(h, std::uint32_t(rateHz) * blockAlign, 4);
    AppendLittleEndian(h, blockAlign, 2);
    AppendLittleEndian(h, std::uint32_t(bitsPerSample), 2);
    h += "data";
    AppendLittleEndian(h, dataBytes, 4);
    return h;
}

// Writes `samples` (interleaved, `channels` a frame) as a WAV file at
// `path`, replacing it; whether all was written.
template <class Sample>
bool WriteWavFile(const std::string& path, const std::vector<Sample>& samples, int channels, int rateHz)
{
    static_assert(std::is_same_v<Sample, std::int16_t> || std::is_same_v<Sample, float>, "16-bit PCM or float");
    constexpr std::uint16_t kFormat = std::is_same_v<Sample, float> ? 3 : 1;
    const auto dataBytes = std::uint32_t(samples.size() * sizeof(Sample));
    std::string bytes = WavHeader(kFormat, channels, rateHz, int(8 * sizeof(Sample)), dataBytes);
    for (const Sample s : samples) {
        std::uint32_t bits = 0;
        if constexpr (std::is_same_v<Sample, float>)
            bits = std::bit_cast<std::uint32_t>(s);
        else
            bits = std::uint16_t(s);
        AppendLittleEndian(bytes, bits, int(sizeof(Sample)));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace svtest
