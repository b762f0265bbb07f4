/*
 * Keeps the insert-silence and format-conversion settings in the profile, turns fader positions
 * into gains and inserts silence into a document. Values read back are checked, since a profile
 * entry can hold any number. A length travels as seconds, is stored in whole hundredths and
 * becomes frames in Frames, whose -1 for bad input InsertSilence rejects.
 */
#include "effecttasks/EditSettings.h"

#include <algorithm>
#include <cmath>

#include "com/com.h"
#include "effecttasks/ProcessingTask.h"
#include "win32/profile.h"

namespace {

constexpr unsigned kStringInsertSilence = 509;
constexpr const char* kSilenceSection = "InsertSilence";
constexpr const char* kConvertSection = "ConvertFormatDlg";

int ProfileInt(const char* section, const char* entry, int fallback)
{
    return static_cast<int>(GetProfileInt(section, entry, fallback));
}

bool ValidChannels(long channels)
{
    return channels == 1 || channels == 2 || channels == 6 || channels == 8;
}

bool ValidBits(long bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

float CMixPasteSettings::FaderLevel(long tenthsOfDecibel)
{
    const long v = std::clamp(tenthsOfDecibel, kFaderMin, kFaderMax);
    // The lowest fader position means silence, not merely a very small gain.
    if (v == kFaderMin) return 0.0f;
    // Tenths of a decibel over 200 is decibels over 20, the exponent for an amplitude: 0 gives
    // 1.0, and -60 (-6 dB) gives about 0.501.
    return static_cast<float>(std::pow(10.0, static_cast<double>(v) / 200.0));
}

float CInsertSilenceSettings::Load()
{
    int hundredths = ProfileInt(kSilenceSection, "Length", kDefaultHundredths);
    if (hundredths < 0) hundredths = kDefaultHundredths;
    return static_cast<float>(hundredths) * 0.01f;
}

void CInsertSilenceSettings::Store(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0f) return;
    // Adding 0.5 rounds to the nearest hundredth. 0.29f is slightly below 0.29, so truncating
    // alone would store 28 in place of 29.
    const double hundredths = static_cast<double>(seconds) * 100.0 + 0.5;
    // Converting a double beyond the int range is undefined, so such a length is dropped and the
    // stored one stays.
    if (hundredths >= 2147483647.0) return;
    WriteProfileInt(kSilenceSection, "Length", static_cast<int>(hundredths));
}

std::int64_t CInsertSilenceSettings::Frames(float seconds, long rate)
{
    if (!std::isfinite(seconds) || seconds < 0.0f || rate <= 0) return -1;
    // A partial frame is cut off: 0.5 s at 11025 Hz is 5512.5 and gives 5512. The limit below
    // keeps the result within 64 bits.
    const double frames = static_cast<double>(seconds) * static_cast<double>(rate);
    if (frames >= 9.2e18) return -1;
    return static_cast<std::int64_t>(frames);
}

HRESULT InsertSilence(IAudioData* audio, std::int64_t position, std::int64_t frames)
{
    if (!audio || frames < 0 || position < 0) return E_INVALIDARG;
    auto source = CComPtr<IAudioData>(audio).As<IAudioSource>();
    LONG rate = 0;
    SHORT channels = 0;
    if (!source || FAILED(source->GetFormat(&rate, &channels)) || rate <= 0 || channels <= 0) return E_INVALIDARG;
    // Zero frames is a success that leaves no undo step; it is tested after the format, so an
    // unusable document still reports an error.
    if (frames == 0) return S_FALSE;
    CComPtr<ISilenceSource> silence;
    HRESULT hr = CoCreateInstance(CLSID_SilenceSource, silence);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = silence->Init(frames, rate, channels))) return hr;
    auto silenceSource = silence.As<IAudioSource>();
    if (!silenceSource) return E_NOINTERFACE;
    CComBSTR name(TaskString(kStringInsertSilence).c_str());
    if (FAILED(hr = audio->BeginEdit(1, name))) return hr;
    hr = audio->InsertRange(position, silenceSource, 0, frames);
    // Also runs when InsertRange failed, so the edit is never left open; the caller still gets the
    // insert's result.
    audio->EndEdit();
    return hr;
}

bool CConvertFormatSettings::IsValid() const
{
    return nRate >= 1 && nRate <= 512000 && ValidBits(nBits) && ValidChannels(nChannels) && nDitherMode >= 0 &&
           nDitherMode <= 2;
}

CConvertFormatSettings CConvertFormatSettings::Load()
{
    CConvertFormatSettings s;
    const CConvertFormatSettings defaults;
    const int rate = ProfileInt(kConvertSection, "SampleRate", 44100);
    const int bits = ProfileInt(kConvertSection, "Resolution", 16);
    const int channels = ProfileInt(kConvertSection, "Channels", 2);
    const int dither = ProfileInt(kConvertSection, "DitherMode", 2);
    // Each value falls back on its own: a stored rate of 0 is replaced while valid stored bits are
    // kept.
    s.nRate = rate >= 1 && rate <= 512000 ? rate : defaults.nRate;
    s.nBits = ValidBits(bits) ? static_cast<short>(bits) : defaults.nBits;
    s.nChannels = ValidChannels(channels) ? static_cast<short>(channels) : defaults.nChannels;
    s.nDitherMode = dither >= 0 && dither <= 2 ? dither : defaults.nDitherMode;
    return s;
}

bool CConvertFormatSettings::Store() const
{
    // Tested before the first write, so invalid settings leave the stored set whole.
    if (!IsValid()) return false;
    WriteProfileInt(kConvertSection, "SampleRate", static_cast<int>(nRate));
    WriteProfileInt(kConvertSection, "Resolution", nBits);
    WriteProfileInt(kConvertSection, "Channels", nChannels);
    WriteProfileInt(kConvertSection, "DitherMode", static_cast<int>(nDitherMode));
    return true;
}
