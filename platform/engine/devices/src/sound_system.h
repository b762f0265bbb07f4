#pragma once
// The machine's sound system (through PortAudio: ALSA, PulseAudio, JACK).
//
// Initialised once, on first use, with the libraries' own console messages
// silenced and without starting a sound server; a machine without sound
// hardware simply has no devices. Every PortAudio call of this module goes
// through here, under one lock, except the blocking reads and writes of an
// open stream, which belong to that stream's thread.
#include <memory>
#include <string>
#include <vector>

#include "win32/types.h"

namespace devices {

struct SoundDevice {
    int index = -1;         // the sound system's own device index
    std::string name;       // "device name (host API)"
    int maxChannels = 0;    // in the direction the list was asked for
};

// Devices able to play (input false) or record (input true): the system's
// default device first, then the others in the sound system's order. Empty
// when the sound system cannot start.
std::vector<SoundDevice> ListSoundDevices(bool input);

// A blocking stream of float frames on one device.
class CSoundStream {
public:
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // Opens and starts a stream; null with *error set to a readable reason
    // when the device refuses (missing, busy, format not supported).
    static std::unique_ptr<CSoundStream> Open(const SoundDevice& device, bool input, LONG sampleRate,
                                              SHORT channels, LONG latencyMs, std::string* error);

    // Plays frames (interleaved, `channels` of Open); waits while the
    // device's buffer is full. Frames are remapped to the channels the
    // device opened with. False when the stream failed.
    bool Write(const float* frames, LONG count);
    // Records frames; waits until they are there. False when the stream failed.
    bool Read(float* frames, LONG count);
    // Stops: with drain, what was written plays out first.
    void Close(bool drain);

private:
    CSoundStream() = default;
    void* m_stream = nullptr;
    SHORT m_channels = 0;       // of the caller's frames
    SHORT m_deviceChannels = 0; // of the stream
    std::vector<float> m_scratch;
};

} // namespace devices
