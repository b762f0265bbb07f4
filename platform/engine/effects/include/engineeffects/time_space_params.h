#pragma once
// The numbered parameters (IEffectParameters) of the time, pitch and space
// effects, the curves their pages draw, and the impulse-response interface of
// the convolution reverb. Ranges, units and defaults stand in each effect's
// EffectInfo table (FindEffectInfo).
//
// Time and pitch (over the Rubber Band library's finer engine):
//  - Time stretch changes the length, not the pitch: a run of n frames gives
//    exactly llround(n * length% / 100) frames. The length is taken at the
//    start of a run (changing it mid-run would break that promise).
//  - Transpose changes the pitch, not the length: a run gives exactly as many
//    frames as it was given. The pitch follows the parameters during a run.
//  - Harmonizer adds up to kMaxVoices transposed voices to the dry signal,
//    each with its own interval, level and pan; the length stays exact.
// All three hold back what the stretcher has not yet given out: Process may
// return fewer frames than it received (none at the start of a run), Flush
// returns the rest. Bypass is taken at the start of a run for these three,
// and each run starts with new stretchers (Reset allocates them; a reset
// stretcher does not give exactly what a new one gives).
//
// Space (delay lines and filters at the run's rate; their tails come out of
// Flush, so a run of n frames gives n + tail frames):
//  - Echo: repeats every kDelayMs with kFeedbackPercent of the level each
//    time, each repeat low-passed by kDampingPercent; ping-pong alternates the
//    repeats between the first two channels.
//  - Reverb: an algorithmic room (early reflections and a feedback delay
//    network whose decay time is kDecaySeconds to -60 dB at mid frequencies).
//  - Convolution reverb: an impulse response read through the engine's import
//    filters (at most kMaxImpulseSeconds), uniformly partitioned FFT
//    convolution with the head done directly, so nothing is delayed.
//  - Chorus and flanger: kVoices modulated delay lines around a base delay.
#include <cstdint>

#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/guid.h"
#include "win32/types.h"

namespace sv::fx {

// Window: 0 standard (music), 1 short (speech and percussive material).
namespace stretch { enum : int { kLengthPercent, kWindow, kFormants, kCount }; }
namespace transpose { enum : int { kSemitones, kCents, kFormants, kCount }; }
namespace harmonizer {
inline constexpr int kMaxVoices = 4;
enum : int { kVoiceCount, kDryDb, kFormants, kFirstVoice };
enum : int { kSemitones, kLevelDb, kPan, kVoiceFields };
inline constexpr int VoiceIndex(int voice, int field) { return kFirstVoice + voice * kVoiceFields + field; }
inline constexpr int kCount = kFirstVoice + kMaxVoices * kVoiceFields;
} // namespace harmonizer

namespace echo { enum : int { kDelayMs, kFeedbackPercent, kDampingPercent, kPingPong, kWetDb, kDryDb, kCount }; }

namespace reverb {
enum : int { kRoomSize, kDecaySeconds, kPreDelayMs, kDampingPercent, kEarlyDb, kLateDb, kDryDb, kWidthPercent, kCount };
}

namespace convolution {
enum : int { kWetDb, kDryDb, kLengthMs, kCount };
inline constexpr double kMaxImpulseSeconds = 60.0;
} // namespace convolution

// Chorus and flanger share their numbers; their ranges differ.
namespace modulation {
inline constexpr int kMaxVoices = 4;
enum : int { kVoices, kDelayMs, kDepthMs, kRateHz, kFeedbackPercent, kMixPercent, kCount };
} // namespace modulation

// --- curves --------------------------------------------------------------------

// Level (dB, relative to the input) of repeat k (k >= 1) of the echo at the
// frequency hz; -200 for silence.
double EchoRepeatDb(const float* params, int repeat, double hz, double rateHz);
// Energy envelope (dB) of the reverb's late tail at t seconds after the
// pre-delay, as the decay setting asks (-60 dB at kDecaySeconds).
double ReverbTailDb(const float* params, double seconds);
// Delay (ms) of voice v of a chorus or flanger at t seconds.
double ModulationDelayMs(const float* params, int voice, double seconds);

// --- the convolution reverb's impulse response --------------------------------

// Reached by QueryInterface on the convolution reverb's IAudioTransform.
// UI thread; a running Process picks a new response up between blocks.
struct IImpulseResponse : IUnknown {
    static constexpr IID iid = MakeGuid("{5C1E4E0B-2F0A-4B8B-9E0C-7A3D61F2B9C4}");

    // Opens the file at path (UTF-8 in a BSTR) through the engine's import
    // filters and makes it the response. A file no filter opens, that fails
    // to decode, or that is longer than kMaxImpulseSeconds answers an error
    // and leaves the response as it was; GetMessage then says why.
    virtual HRESULT LoadImpulse(BSTR path) = 0;
    // The path of the response in use (empty when none), for the caller.
    virtual HRESULT GetImpulsePath(BSTR* path) = 0;
    // Frames, channels and rate of the response as read from its file; zeros
    // when none.
    virtual HRESULT GetImpulseFormat(LONGLONG* frames, SHORT* channels, LONG* rateHz) = 0;
    // The sentence about the last LoadImpulse (empty after a success).
    virtual HRESULT GetMessage(BSTR* text) = 0;
    // Up to `count` peak values (0..1, the response's first channel in equal
    // slices of its length) for a page to draw; *written gets how many.
    virtual HRESULT GetEnvelope(float* peaks, LONG count, LONG* written) = 0;

protected:
    ~IImpulseResponse() = default;
};
inline constexpr IID IID_IImpulseResponse = IImpulseResponse::iid;

} // namespace sv::fx
