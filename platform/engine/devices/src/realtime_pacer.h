#pragma once
// Real-time pacing of the virtual devices: a thread that hands out or takes
// frames waits until the clock has reached the end of those frames, as a
// sound card would make it wait. The clock runs at the global rate factor
// (EngineDevicesSetClockRate), read at every step so a change acts at once.
#include <chrono>

#include "win32/types.h"

namespace devices {

class CRealTimePacer {
public:
    // Starts the clock at now for a stream of `sampleRate` frames a second.
    void Start(LONG sampleRate);
    // Waits until the clock has passed `frames` more frames. A caller that
    // fell behind by more than a moment (a stall, a starved queue) is not
    // let to catch up at full speed: the clock restarts from now.
    void Advance(LONGLONG frames);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_deadline{};
    LONG m_rate = 44100;
};

} // namespace devices
