#pragma once
// Values of the small dialogs in front of the processing commands, kept
// apart from the windows: mix paste levels, the length of inserted silence
// and the sample-format conversion choices, with their profile entries.
#include <cstdint>

#include "engine/audio_data.h"

// Mix paste: the target duration choice and two levels as linear gains.
struct CMixPasteSettings {
    static constexpr long kFaderMin = -481; // the bottom of the fader: silence
    static constexpr long kFaderMax = 120;

    int nTargetDuration = 0; // 0 minimum of clipboard and selection, 1 maximum
    float fClipboardLevel = 1.0f;
    float fSelectionLevel = 1.0f;

    // Whole-clipboard flag of the merge task.
    bool WholeClipboard() const { return nTargetDuration == 1; }
    // Linear gain of a fader position in tenths of a decibel: 10^(v/200);
    // 0 at the bottom. Positions outside the fader's range are limited to it.
    static float FaderLevel(long tenthsOfDecibel);
};

// Length of silence to insert, in seconds.
struct CInsertSilenceSettings {
    static constexpr int kDefaultHundredths = 1000;

    // Profile "InsertSilence"/"Length" (hundredths of a second) as seconds;
    // the default 10 s when missing or negative.
    static float Load();
    // Stores round(seconds x 100); negative or non-finite lengths store nothing.
    static void Store(float seconds);
    // Frames of `seconds` at `rate`, truncated toward zero; -1 when the
    // length is negative, not finite or does not fit, or the rate is not positive.
    static std::int64_t Frames(float seconds, long rate);
};

// Inserts `frames` of silence at `position` (limited to the audio's end) as
// one undo step "Insert Silence". E_INVALIDARG for a negative length or an
// object without a usable format.
HRESULT InsertSilence(IAudioData* audio, std::int64_t position, std::int64_t frames);

// The sample-format conversion choices, profile section "ConvertFormatDlg".
struct CConvertFormatSettings {
    long nRate = 44100;
    short nBits = 16;
    short nChannels = 2;
    long nDitherMode = 2;

    // What the conversion dialog can produce: rate 1..512000, 8/16/24/32
    // bits, 1, 2, 6 or 8 channels, dither mode 0..2.
    bool IsValid() const;
    // Reads the profile; each value outside what the dialog offers falls
    // back to its default.
    static CConvertFormatSettings Load();
    // Writes the four values; false (nothing written) when not valid.
    bool Store() const;
};
