#pragma once
// Display text of a sample position in one of the six time display modes.
//
// The text is UTF-8. Every number is computed with 64-bit integer divisions
// that truncate toward zero; nothing is rounded, so a position one sample
// before a full second never shows as that second.
#include <cstdint>
#include <string>
#include <string_view>

class CTimeString {
public:
    // The display modes, as stored in the profile entry "TimeString"/"Mode".
    enum : int {
        ModeHmsMs = 0,        // "hh:mm:ss:mmm"
        ModeMinutes = 1,      // "<total minutes>m ss s:mmm"
        ModeBarBeat = 2,      // "bar:beat:thousandths", bars and beats from 1
        ModeSmpte = 3,        // "hh:mm:ss:ff" at 25 frames per second
        ModeSampleIndex = 4,  // "1 234 567"
        ModeMilliseconds = 5, // "1234 ms"
    };

    // Empty text, mode 0, and 1 for the rate, beats per bar and samples per beat.
    CTimeString() = default;
    CTimeString(const CTimeString&) = default;
    CTimeString& operator=(const CTimeString&) = default;
    virtual ~CTimeString() = default;

    // Sets the mode and the three divisors; the text is unchanged. The
    // divisors must be positive: a value below 1 is taken as 1, the same rule
    // a document applies to its own rate and beat length.
    void SetParameters(int mode, std::int64_t sampleRate, std::int64_t beatsPerBar,
                       std::int64_t samplesPerBeat);
    // Copies mode, rate, beats per bar and samples per beat, not the text.
    void CopyParameters(const CTimeString& other);

    // Replaces the text with `position` (sample frames) in the current mode.
    // A mode outside 0..5 leaves the text unchanged.
    void Format(std::int64_t position);

    // Reads the text back as a position. Only mode 0 parses, and only text
    // with at least three ':' ("h:m:s:ms"); anything else gives 0. Hours,
    // minutes and seconds are plain decimal numbers; the last field is a
    // decimal fraction of a second written with up to three digits, so "5"
    // there means 500 ms. Each field is read like a C decimal: leading blanks
    // and a sign are accepted, reading stops at the first non-digit, a field
    // without digits is 0. Results beyond 64 bits saturate.
    std::int64_t Parse() const;

    const std::string& GetText() const { return m_strText; }
    void SetText(std::string_view text) { m_strText.assign(text); }
    operator const std::string&() const { return m_strText; }

    int GetMode() const { return m_nMode; }
    std::int64_t GetSampleRate() const { return m_nSampleRate; }
    std::int64_t GetBeatsPerBar() const { return m_nBeatsPerBar; }
    std::int64_t GetSamplesPerBeat() const { return m_nSamplesPerBeat; }

private:
    std::string m_strText;
    std::int64_t m_nBeatsPerBar = 1;
    std::int64_t m_nSamplesPerBeat = 1;
    int m_nMode = ModeHmsMs;
    std::int64_t m_nSampleRate = 1;
};
