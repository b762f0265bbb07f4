/*
 * Puts the calling thread to sleep until a deadline that moves on by the length of each block,
 * scaled by one atomic clock factor shared by all pacers.
 */
#include "realtime_pacer.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "enginedevices/engine_devices.h"

namespace {
std::atomic<double> g_clockRate{1.0};
}

void EngineDevicesSetClockRate(double factor)
{
    if (!(factor == factor)) factor = 1.0; // NaN
    g_clockRate.store(std::clamp(factor, 0.01, 10000.0));
}

double EngineDevicesGetClockRate() { return g_clockRate.load(); }

namespace devices {

void CRealTimePacer::Start(LONG sampleRate)
{
    m_rate = std::max<LONG>(sampleRate, 1);
    m_deadline = Clock::now();
}

void CRealTimePacer::Advance(LONGLONG frames)
{
    const double seconds = static_cast<double>(frames) / (m_rate * g_clockRate.load());
    const auto now = Clock::now();
    const auto slack = std::chrono::milliseconds(50);
    if (m_deadline + slack < now) m_deadline = now;
    // Added to the old deadline, so small oversleeps do not pile up. At 44100 Hz and factor 2, 441
    // frames add 5 ms.
    m_deadline += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::this_thread::sleep_until(m_deadline);
}

} // namespace devices
