#pragma once
// The state the recording page shares with its capture thread, and the
// thread itself.
//
// The capture thread reads blocks of 1/25 second from an input device,
// applies the gain and the recording filters (ProcessBlock), feeds the time
// display and the level meter, plays the input through a monitoring output
// when asked, decides when a timed or level-triggered take starts and stops,
// and appends the recorded blocks to the target (the document's temporary
// storage), one write session per thread run.
//
// Threads: the page (user-interface thread) owns the record and writes the
// flags, modes, gain, threshold, lengths and start position; the thread
// writes error, finished, position and block peak, raises peak hold (the page
// resets it) and itself changes `recording` and `startMode` when a start or
// stop condition fires. Every shared item is a std::atomic; `recording` and
// `startMode`, written by both sides, change on the thread only by
// compare-and-exchange, so a Pause the page makes at the same moment wins.
// The format, the device, the analyzers and the filters are set before the
// thread starts and not touched while it runs.
#include <atomic>
#include <cstdint>
#include <string>

#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "enginedevices/analyzer.h"
#include "enginedevices/device_guids.h"
#include "win32/guid.h"
#include "win32/types.h"

class CIIR2Filter;

// Start modes: paused, start when the input reaches the threshold, start at
// the start time.
inline constexpr int RECSTART_NONE = 0;
inline constexpr int RECSTART_SIGNAL = 1;
inline constexpr int RECSTART_TIME = 2;
// Stop modes: never, after the silence length, after the stop length.
inline constexpr int RECSTOP_NONE = 0;
inline constexpr int RECSTOP_SILENCE = 1;
inline constexpr int RECSTOP_LENGTH = 2;

inline constexpr int kMaxRecordChannels = 8;
// Blocks per second the thread reads (blocks of rate / 25 frames: 40 ms).
inline constexpr int kCaptureBlocksPerSecond = 25;

struct RECORDINGDATA {
    // The target: the document's temporary storage (held).
    CComPtr<IAudioSink> pTarget;
    // The result of the thread's last call that ended it; S_OK at the start.
    std::atomic<HRESULT> hrError{S_OK};
    std::atomic<bool> bStop{false};
    // Blocks go to the target while set.
    std::atomic<bool> bRecording{false};
    // The input is played through the monitoring output while set.
    std::atomic<bool> bMonitor{false};
    // Set by the thread as its very last access to this record.
    std::atomic<bool> bFinished{true};

    // The input device: driver class and device index.
    CLSID driver = CLSID_DefaultInputDriver;
    int nDevice = 0;
    // Where the input is heard while monitoring: the program's playback
    // device choice (none of our input devices monitors by itself).
    CLSID monitorDriver = CLSID_DefaultOutputDriver;
    int nMonitorDevice = 0;
    // The product key the input device keeps its own settings under
    // (empty: the device's default).
    std::string registryRoot;

    LONG nSampleRate = 44100;
    SHORT nChannels = 2;
    SHORT nBitsPerSample = 16;

    // Analyzers fed with every processed block (either may be null).
    CComPtr<IAnalyzer> pTimeDisplay;
    CComPtr<IAnalyzer> pLevelMeter;

    // Frames written to the target since the thread started.
    std::atomic<std::int64_t> nPosition{0};
    // Position at which the current take began.
    std::atomic<std::int64_t> nStartPosition{0};
    // Largest absolute sample since the last reset / of the last block
    // (linear, 1.0 = full scale).
    std::atomic<float> fPeakHold{0.0f};
    std::atomic<float> fBlockPeak{0.0f};
    // Digital gain applied first (1.0 = none).
    std::atomic<float> fGain{1.0f};
    std::atomic<bool> bCorrectDC{false};
    std::atomic<bool> bRIAA{false};
    // One filter of each kind per channel; owned by the page.
    CIIR2Filter* pDCFilters[kMaxRecordChannels] = {};
    CIIR2Filter* pRIAAFilters[kMaxRecordChannels] = {};

    std::atomic<int> nStartMode{RECSTART_NONE};
    // Start time of RECSTART_TIME in milliseconds since 1970 (UTC, so the
    // comparison holds across a change of the local offset).
    std::atomic<std::int64_t> nStartTimeMs{0};
    std::atomic<int> nStopMode{RECSTOP_NONE};
    // Frames to record in RECSTOP_LENGTH.
    std::atomic<std::int64_t> nStopLength{0};
    // Frames of silence that end the take in RECSTOP_SILENCE.
    std::atomic<std::int64_t> nSilenceLength{0};
    // Linear level that counts as signal (start) and below which the input
    // counts as silence (stop).
    std::atomic<float> fThreshold{0.0f};
};

// The capture thread's body; returns when bStop is set or a failure ends it.
// Every exit sets bFinished as its last access to `data`, ends the target's
// session when it began one, and leaves a failing HRESULT in hrError:
//  - the input device cannot be created or set up, OpenReader or the
//    target's Begin fails;
//  - a Read fails: that block is neither processed nor written;
//  - a Write to the target fails (STG_E_MEDIUMFULL, STG_E_WRITEFAULT...).
// Everything written before stays in the target.
unsigned CaptureThreadProc(RECORDINGDATA* data);

// Processes one block of interleaved frames in place: gain, then the RIAA
// filter, then the DC filter of each sample's channel; stores the block
// peak and raises the peak hold.
void ProcessBlock(RECORDINGDATA* data, float* samples, std::size_t frames);

// The time the start time is compared with (ms since 1970, UTC). Tests may
// replace the clock; null restores the system's.
using RecordingClock = std::int64_t (*)();
void SetRecordingClock(RecordingClock clock);
std::int64_t RecordingNowMs();
