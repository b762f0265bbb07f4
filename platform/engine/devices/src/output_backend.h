#pragma once
// Where a playback device's frames go: the sound system or the null output.
#include <memory>
#include <string>

#include "device_list.h"
#include "realtime_pacer.h"
#include "sound_system.h"
#include "win32/types.h"

namespace devices {

class COutputBackend {
public:
    virtual ~COutputBackend() = default;
    // Hands frames (interleaved, the channels it was made for) to the output;
    // returns once the output has taken them, which paces the caller.
    // False when the output failed.
    virtual bool Write(const float* frames, LONG count) = 0;
    // Stops the output; with drain, what was written plays out first.
    virtual void Close(bool drain) = 0;
};

// Consumes frames in real time and plays nothing.
class CNullOutput final : public COutputBackend {
public:
    explicit CNullOutput(LONG sampleRate) { m_pacer.Start(sampleRate); }
    bool Write(const float*, LONG count) override
    {
        m_pacer.Advance(count);
        return true;
    }
    void Close(bool) override {}

private:
    CRealTimePacer m_pacer;
};

class CSoundOutput final : public COutputBackend {
public:
    explicit CSoundOutput(std::unique_ptr<CSoundStream> stream) : m_stream(std::move(stream)) {}
    bool Write(const float* frames, LONG count) override { return m_stream->Write(frames, count); }
    void Close(bool drain) override { m_stream->Close(drain); }

private:
    std::unique_ptr<CSoundStream> m_stream;
};

// Opens the output for a device entry (null: the null output). A sound
// device that cannot be opened gives the null output and the reason in
// *fallbackReason (empty otherwise).
std::unique_ptr<COutputBackend> OpenOutput(const DeviceEntry* entry, LONG sampleRate, SHORT channels,
                                           LONG latencyMs, std::string* fallbackReason);

} // namespace devices
