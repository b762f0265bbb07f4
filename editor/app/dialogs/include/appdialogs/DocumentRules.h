#pragma once
// The small rules of the document dialogs, apart from any window so they are
// tested and reused headless.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

// --- Sample format presets ---------------------------------------------------
struct CSampleFormat {
    int nRate = 44100;
    int nBits = 16;
    int nChannels = 2;
    friend bool operator==(const CSampleFormat&, const CSampleFormat&) = default;
};
// A user preset is stored as 8 bytes: rate (signed 32-bit), bits (signed
// 16-bit), channels (signed 16-bit), all little-endian.
inline constexpr std::size_t kPresetRecordBytes = 8;
std::array<BYTE, kPresetRecordBytes> EncodePresetRecord(const CSampleFormat& format);
// The format of a stored record; none unless it is exactly 8 bytes with a
// rate of 1 to 512000, 8, 16, 24 or 32 bits and 1, 2, 6 or 8 channels.
std::optional<CSampleFormat> DecodePresetRecord(const std::vector<BYTE>& data);
bool IsUsableSampleFormat(const CSampleFormat& format);
// Channel combo index 0..3 for 1, 2, 6, 8 channels; -1 for other counts.
int ChannelIndex(int channels);
// Channel count of a channel combo index; 0 for an index outside 0..3.
int ChannelsOfIndex(int index);
// Resolution combo index (bits / 8 - 1) and back.
inline int ResolutionIndex(int bits) { return bits / 8 - 1; }
inline int BitsOfIndex(int index) { return index * 8 + 8; }
// The built-in presets 0..4 (CD, DAT, DAT long play, high resolution, voice).
inline constexpr int kRomPresetCount = 5;
CSampleFormat RomPreset(int index);

// --- Document properties -----------------------------------------------------
// The key list shows "Unpitched sound" at 0 and the notes C..B at 1..12;
// documents keep 0 for no key and 2..13 for C..B.
int KeyToPageIndex(int key);
int PageIndexToKey(int index);
// Cents (0..99, nearest) of a pitch fraction in 1/2^32 of a semitone, and back.
int PitchFractionToCents(DWORD fraction);
DWORD CentsToPitchFraction(int cents);
// beats x 60 / (length / rate); none when the length or the rate is not
// positive or the result is not a finite number.
std::optional<double> CalculateTempo(int beats, std::int64_t lengthFrames, int rate);
// Name of MIDI note 0..127 in the note combo: "C-1" .. "G9".
std::string NoteName(int note);

// --- Track splitting -----------------------------------------------------------
// Hundredths of a second and tenths of a decibel as the profile keeps them,
// rounded half away from zero.
int SecondsToProfile(float seconds);
int DecibelsToProfile(float decibels);

// --- Save regions ----------------------------------------------------------------
// The file types of a save-dialog filter ("text|patterns|text|patterns|"):
// the descriptions in order.
std::vector<std::string> FilterDescriptions(const std::string& filter);
// The extension a file type description names: the text after its first
// "*." up to the first ";" or, without one, the first ")". Empty when the
// description holds no "*.".
std::string ExtensionOfDescription(const std::string& description);
