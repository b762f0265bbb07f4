/*
 * Stateless conversions between what the document dialogs show and what is stored: preset records,
 * combo indices, keys, pitch fractions, tempo, note names and filter text. Decoding a preset
 * relies on the same channel table as the channel combo, so a count without a combo entry is
 * refused. Several functions answer unusable input with a fallback such as -1, 0, an empty result
 * or the first preset.
 */
#include "appdialogs/DocumentRules.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kChannelCounts[] = {1, 2, 6, 8};
constexpr CSampleFormat kRomPresets[kRomPresetCount] = {
    {44100, 16, 2}, {48000, 16, 2}, {32000, 16, 2}, {96000, 24, 2}, {16000, 16, 1},
};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr std::uint64_t kFractionScale = 0xFFFFFFFFull; // 2^32 - 1
} // namespace

std::array<BYTE, kPresetRecordBytes> EncodePresetRecord(const CSampleFormat& format)
{
    std::array<BYTE, kPresetRecordBytes> out{};
    // Unsigned values make the byte order explicit through shifts; 44100 (0xAC44) is stored as 44
    // AC 00 00.
    const auto rate = static_cast<std::uint32_t>(static_cast<std::int32_t>(format.nRate));
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(format.nBits));
    const auto channels = static_cast<std::uint16_t>(static_cast<std::int16_t>(format.nChannels));
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = BYTE(rate >> (8 * i));
    out[4] = BYTE(bits);
    out[5] = BYTE(bits >> 8);
    out[6] = BYTE(channels);
    out[7] = BYTE(channels >> 8);
    return out;
}

std::optional<CSampleFormat> DecodePresetRecord(const std::vector<BYTE>& data)
{
    if (data.size() != kPresetRecordBytes) return std::nullopt;
    std::uint32_t rate = 0;
    for (int i = 0; i < 4; ++i) rate |= std::uint32_t(data[std::size_t(i)]) << (8 * i);
    // The bytes are joined unsigned and then taken as signed, so FF FF gives -1, which the check
    // below refuses.
    const auto bits = static_cast<std::int16_t>(std::uint16_t(data[4] | (data[5] << 8)));
    const auto channels = static_cast<std::int16_t>(std::uint16_t(data[6] | (data[7] << 8)));
    const CSampleFormat format{static_cast<std::int32_t>(rate), bits, channels};
    if (!IsUsableSampleFormat(format)) return std::nullopt;
    return format;
}

bool IsUsableSampleFormat(const CSampleFormat& f)
{
    return f.nRate >= 1 && f.nRate <= 512000 && (f.nBits == 8 || f.nBits == 16 || f.nBits == 24 || f.nBits == 32) &&
           ChannelIndex(f.nChannels) >= 0;
}

int ChannelIndex(int channels)
{
    for (int i = 0; i < 4; ++i)
        if (kChannelCounts[i] == channels) return i;
    return -1;
}

int ChannelsOfIndex(int index) { return index >= 0 && index < 4 ? kChannelCounts[index] : 0; }

CSampleFormat RomPreset(int index) { return kRomPresets[index >= 0 && index < kRomPresetCount ? index : 0]; }

// Key 1 has no entry of its own and shows as unpitched like 0; 2 maps to 1 and 13 to 12.
int KeyToPageIndex(int key) { return key <= 1 ? 0 : key - 1; }

// Does not return 1, so a key of 1 becomes 0 after a round trip through the page.
int PageIndexToKey(int index) { return index <= 0 ? 0 : index + 1; }

int PitchFractionToCents(DWORD fraction)
{
    // Adding half the divisor rounds to the nearest cent, and 64 bits keep the product from
    // overflowing: 0x80000000 gives 50.
    return static_cast<int>((std::uint64_t(fraction) * 100u + 0x7FFFFFFFull) / kFractionScale);
}

DWORD CentsToPitchFraction(int cents)
{
    if (cents <= 0) return 0;
    // Truncates: 50 cents give 0x7FFFFFFF, which PitchFractionToCents rounds back to 50.
    return static_cast<DWORD>(std::uint64_t(cents) * kFractionScale / 100u);
}

std::optional<double> CalculateTempo(int beats, std::int64_t lengthFrames, int rate)
{
    if (lengthFrames <= 0 || rate <= 0) return std::nullopt;
    // 8 beats in 176400 frames at 44100 Hz last 4 seconds and give 120. Zero beats give a tempo of
    // 0, not an empty result.
    const double tempo = double(beats) * 60.0 / (double(lengthFrames) / double(rate));
    if (!std::isfinite(tempo)) return std::nullopt;
    return tempo;
}

std::string NoteName(int note)
{
    if (note < 0 || note > 127) return std::string();
    // Note 60 is 5 * 12 + 0, so it becomes "C4".
    return std::string(kNoteNames[note % 12]) + std::to_string(note / 12 - 1);
}

int SecondsToProfile(float seconds) { return static_cast<int>(std::lround(double(seconds) * 100.0)); }

int DecibelsToProfile(float decibels) { return static_cast<int>(std::lround(double(decibels) * 10.0)); }

std::vector<std::string> FilterDescriptions(const std::string& filter)
{
    std::vector<std::string> out;
    if (filter.size() < 2) return out;
    std::size_t position = 0;
    bool description = true;
    // Tokens alternate between description and patterns. An empty description is dropped but still
    // takes its turn, which keeps the pairs aligned.
    while (position < filter.size()) {
        const std::size_t bar = filter.find('|', position);
        const std::string token = filter.substr(position, bar == std::string::npos ? std::string::npos : bar - position);
        if (description && !token.empty()) out.push_back(token);
        description = !description;
        if (bar == std::string::npos) break;
        position = bar + 1;
    }
    return out;
}

std::string ExtensionOfDescription(const std::string& description)
{
    const std::size_t star = description.find("*.");
    if (star == std::string::npos) return std::string();
    std::string ext = description.substr(star + 2);
    const std::size_t semicolon = ext.find(';');
    // A semicolon wins over a parenthesis: "Audio (*.aif;*.aiff)" gives "aif" and "Wave (*.wav)"
    // gives "wav".
    const std::size_t cut = semicolon != std::string::npos ? semicolon : ext.find(')');
    if (cut != std::string::npos) ext.resize(cut);
    return ext;
}
