/*
 * Plays either a source handed to Play or blocks pushed through Write between Begin and End, one
 * session at a time, and is idle otherwise. Shared state is guarded by m_mutex, and m_cv signals
 * changes to whoever waits. The playback thread is started by the first Play or Begin and joined
 * in the destructor. StopLocked ends either kind of session and raises m_session, by which a Write
 * that is still waiting learns that its session is over.
 */
#include "output_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "com/com.h"
#include "com/out_value.h"
#include "float_block.h"

namespace devices {

COutputDevice::COutputDevice(DriverKind driver) : CDriverDevice(driver, {}) {}

COutputDevice::~COutputDevice()
{
    {
        // Setting m_quit under the lock keeps a waiter from missing it between testing its
        // condition and going to sleep. The lock is given up before the join, or a thread that
        // needs it to finish would never end.
        std::lock_guard guard(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

HRESULT COutputDevice::CreateDefault(IUnknown* outer, REFIID riid, void** ppv)
{
    return CreateDriverDevice<COutputDevice>(DriverKind::DefaultOutput, outer, riid, ppv);
}

HRESULT COutputDevice::CreateNull(IUnknown* outer, REFIID riid, void** ppv)
{
    return CreateDriverDevice<COutputDevice>(DriverKind::NullOutput, outer, riid, ppv);
}

// The caller holds m_mutex, so two calls cannot both start a thread. A started thread stays
// joinable until it is joined, so later sessions start no second one.
void COutputDevice::EnsureThread()
{
    if (!m_thread.joinable()) m_thread = std::thread(&COutputDevice::ThreadMain, this);
}

// ---- IAudioOutputDevice -------------------------------------------------

HRESULT COutputDevice::SelectDevice(LONG index)
{
    std::lock_guard guard(m_mutex);
    const auto& list = Devices();
    ++m_deviceGeneration;
    if (index >= 0 && static_cast<size_t>(index) < list.size()) {
        m_selected = index;
        m_status = list[static_cast<size_t>(index)].name;
        return S_OK;
    }
    // An index outside the list is no failure here: -1 stands for no listed device and S_FALSE
    // reports the fallback. The recording device refuses such an index and keeps its selection.
    m_selected = -1;
    m_status = "There is no playback device " + std::to_string(index) + " on this driver; playing to the null output instead";
    std::fprintf(stderr, "Sonavelle: %s.\n", m_status.c_str());
    return S_FALSE;
}

// The caller holds m_mutex. A source counts as busy even while paused; a sink session that has had
// its End stays busy until the mode changes, even with an empty queue.
bool COutputDevice::BusyLocked() const
{
    if (m_mode != Mode::Sink) return m_mode != Mode::Idle;
    // A writer that stopped writing without End (an aborted job) must not
    // keep the device busy for good: an open session that has had nothing
    // to play for a while counts as free.
    return !m_queue.empty() || m_sinkEnded || std::chrono::steady_clock::now() - m_lastSinkActivity < kSinkIdleAfter;
}

HRESULT COutputDevice::IsBusy(VARIANT_BOOL* busy)
{
    std::lock_guard guard(m_mutex);
    return ReturnOut(busy, BusyLocked() ? VARIANT_TRUE : VARIANT_FALSE);
}

// Applies to pushed blocks only, as Play takes the format from its source. The bit depth is
// ignored.
HRESULT COutputDevice::SetFormat(LONG sampleRate, SHORT channels, SHORT)
{
    if (!ValidDeviceFormat(sampleRate, channels)) return E_INVALIDARG;
    std::lock_guard guard(m_mutex);
    m_sinkRate = sampleRate;
    m_sinkChannels = channels;
    return S_OK;
}

HRESULT COutputDevice::SetPosition(LONGLONG position)
{
    std::lock_guard guard(m_mutex);
    if (m_mode == Mode::Source) {
        // The end is exclusive: in a range of 100 to 200, position 500 becomes 199 and 20 becomes
        // 100. Play accepts only start < end, so the bounds are in the order that clamp needs.
        m_sourcePosition = std::clamp(position, m_rangeStart, m_rangeEnd - 1);
    } else {
        m_startPosition = position;
        // After a source has played, GetPosition goes on reading m_sourcePosition until the next
        // Begin, so a position set while idle must be stored there too or it would not show.
        if (m_positionFromSource && m_mode == Mode::Idle) m_sourcePosition = position;
    }
    return S_OK;
}

HRESULT COutputDevice::GetPosition(LONGLONG* position)
{
    std::lock_guard guard(m_mutex);
    // For pushed blocks the position is the start plus what has played: start 1000 and 250 played
    // give 1250.
    return ReturnOut(position, m_positionFromSource ? m_sourcePosition : m_startPosition + m_played);
}

HRESULT COutputDevice::GetStartPosition(LONGLONG* position)
{
    std::lock_guard guard(m_mutex);
    return ReturnOut(position, m_mode == Mode::Source ? m_rangeStart : m_startPosition);
}

HRESULT COutputDevice::SetLatency(LONG milliseconds)
{
    std::lock_guard guard(m_mutex);
    m_latencyMs = std::clamp<LONG>(milliseconds, 10, 2000);
    // The room Write waits for depends on the latency, so a longer one may let it go on at once.
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::SetPreviewLatency(LONG milliseconds)
{
    std::lock_guard guard(m_mutex);
    // Zero and below are stored as 0 instead of being raised to the minimum: -5 gives 0, 5 gives
    // 10 and 5000 gives 2000.
    m_previewLatencyMs = milliseconds <= 0 ? 0 : std::clamp<LONG>(milliseconds, 10, 2000);
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::GetLatency(LONG* milliseconds)
{
    std::lock_guard guard(m_mutex);
    return ReturnOut(milliseconds, LatencyMs());
}

HRESULT COutputDevice::AddAnalyzer(IAnalyzer* analyzer)
{
    if (!analyzer) return E_POINTER;
    std::lock_guard guard(m_mutex);
    // Analyzers are told apart by pointer, so adding the same one again leaves the list as it is.
    for (const auto& slot : m_analyzers)
        if (slot.analyzer.Get() == analyzer) return S_FALSE;
    m_analyzers.push_back({CComPtr<IAnalyzer>(analyzer), 0, 0});
    return S_OK;
}

HRESULT COutputDevice::RemoveAnalyzer(IAnalyzer* analyzer)
{
    // Must be declared before the guard, as locals are destroyed in reverse order. A last release
    // can run the analyzer's own code, which would deadlock if it called this device with m_mutex
    // held.
    CComPtr<IAnalyzer> removed; // released after the lock
    std::lock_guard guard(m_mutex);
    auto it = std::find_if(m_analyzers.begin(), m_analyzers.end(),
                           [&](const AnalyzerSlot& s) { return s.analyzer.Get() == analyzer; });
    if (it == m_analyzers.end()) return S_FALSE;
    removed = it->analyzer;
    m_analyzers.erase(it);
    return S_OK;
}

// The source is questioned before the lock is taken, so a slow one does not hold up other calls
// and an unsuitable one leaves the current playback alone. The range is cut to the source: -10 to
// 5000 over a length of 3000 plays 0 to 3000.
HRESULT COutputDevice::Play(IUnknown* source, LONGLONG start, LONGLONG end, LONG loop)
{
    if (!source) return E_POINTER;
    CComPtr<IAudioSource> audio;
    if (FAILED(source->QueryInterface(IAudioSource::iid, audio.AsVoidOut())) || !audio) return E_INVALIDARG;
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = audio->GetFormat(&rate, &channels);
    if (FAILED(hr)) return hr;
    if (!ValidDeviceFormat(rate, channels)) return E_INVALIDARG;
    hr = audio->GetLength(&length);
    if (FAILED(hr)) return hr;
    start = std::max<LONGLONG>(start, 0);
    end = std::min(end, length);
    if (start >= end) return E_INVALIDARG;

    std::lock_guard guard(m_mutex);
    // Has to come before the assignments below, since it sets the mode to Idle and releases
    // m_source.
    StopLocked();
    m_mode = Mode::Source;
    m_source = audio;
    m_sourceRate = rate;
    m_sourceChannels = channels;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_sourcePosition = start;
    m_loop = loop != 0;
    m_positionFromSource = true;
    EnsureThread();
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::Pause()
{
    std::unique_lock lock(m_mutex);
    // Only a source can be paused; a sink session or an idle device gets S_FALSE.
    if (m_mode != Mode::Source) return S_FALSE;
    m_paused = true;
    m_cv.notify_all();
    // Returns once the block being handed out is counted, so the position
    // holds still from here on.
    m_cv.wait(lock, [&] { return !m_chunkInFlight; });
    return S_OK;
}

// The caller holds m_mutex and notifies m_cv afterwards, so that a waiting Write sees the new
// m_session.
void COutputDevice::StopLocked()
{
    // Folds what has played into the start, so GetPosition gives the same value after the stop:
    // 1000 and 250 become 1250 and 0.
    if (m_mode == Mode::Sink) m_startPosition += m_played, m_played = 0;
    m_mode = Mode::Idle;
    m_paused = false;
    m_drain = false;
    // A Write that sleeps through a Stop and a new Begin finds Mode::Sink again; only the changed
    // number tells it that its block belongs to the old session.
    ++m_session;
    m_queue.clear();
    m_sinkEnded = false;
    m_source.Release();
}

HRESULT COutputDevice::Stop()
{
    std::lock_guard guard(m_mutex);
    StopLocked();
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::IsPlaying(VARIANT_BOOL* playing)
{
    std::lock_guard guard(m_mutex);
    // A paused source is not playing here, although IsBusy still reports it as busy. Sink sessions
    // do not count as playing either.
    return ReturnOut(playing, m_mode == Mode::Source && !m_paused ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT COutputDevice::WaitUntilIdle(DWORD milliseconds, VARIANT_BOOL* idle)
{
    if (!idle) return E_POINTER;
    std::unique_lock lock(m_mutex);
    auto isIdle = [&] { return !BusyLocked(); };
    bool done;
    if (milliseconds == INFINITE) {
        m_cv.wait(lock, isIdle);
        done = true;
    } else {
        // wait_for returns the condition's final value, so a timeout is S_OK with *idle false, and
        // 0 milliseconds merely polls.
        done = m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), isIdle);
    }
    *idle = done ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT COutputDevice::GetStatusText(BSTR* text)
{
    if (!text) return E_POINTER;
    std::lock_guard guard(m_mutex);
    if (m_status.empty()) {
        const auto& list = Devices();
        if (m_selected >= 0 && static_cast<size_t>(m_selected) < list.size())
            m_status = list[static_cast<size_t>(m_selected)].name;
    }
    *text = SysAllocString(m_status);
    return *text || m_status.empty() ? S_OK : E_OUTOFMEMORY;
}

// ---- IAudioSink -----------------------------------------------------------

HRESULT COutputDevice::Begin()
{
    std::lock_guard guard(m_mutex);
    const LONGLONG start = m_startPosition; // a start set before Begin counts
    StopLocked();
    // StopLocked may have added the previous session's frames to the start. Putting the saved
    // value back makes a Begin straight after another one start at 1000 again, not at 1250; after
    // a Stop the sum is already in the start and is kept.
    m_startPosition = start;
    m_mode = Mode::Sink;
    m_played = 0;
    // Counts as activity, so the new session is busy before its first block arrives.
    m_lastSinkActivity = std::chrono::steady_clock::now();
    m_positionFromSource = false;
    EnsureThread();
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::End()
{
    std::lock_guard guard(m_mutex);
    if (m_mode != Mode::Sink || m_sinkEnded) return S_FALSE;
    // Only marks the end and returns at once: the queue is kept, and a later Write gets
    // E_UNEXPECTED. WaitUntilIdle is the call that waits for the rest.
    m_sinkEnded = true;
    m_cv.notify_all();
    return S_OK;
}

HRESULT COutputDevice::SetFormat(LONG sampleRate, SHORT channels)
{
    return SetFormat(sampleRate, channels, 32);
}

HRESULT COutputDevice::Write(SAFEARRAY* block)
{
    CFloatBlock data(block);
    if (FAILED(data.Result())) return data.Result();

    std::unique_lock lock(m_mutex);
    if (m_mode != Mode::Sink || m_sinkEnded) return E_UNEXPECTED;
    const std::uint64_t session = m_session;
    const size_t channels = static_cast<size_t>(m_sinkChannels);
    // Drops an incomplete last frame, which would shift the channels of all that follows: 1025
    // samples in 2 channels queue 1024.
    const size_t whole = data.Count() / channels * channels;
    // Wait for room: the queue may hold the latency before more is taken,
    // which paces the writer at the speed of the output.
    m_cv.wait(lock, [&] {
        // At 44100 Hz and 100 ms the limit is 4410 frames. Only what is already queued is
        // compared, so a block longer than the latency is still taken whole instead of waiting for
        // ever.
        const size_t latencyFrames = static_cast<size_t>(m_sinkRate) * static_cast<size_t>(LatencyMs()) / 1000;
        return m_quit || m_session != session || m_queue.size() / channels <= latencyFrames;
    });
    // The wait gave up the lock, so the session may have ended meanwhile; the block is then
    // dropped, not queued into the next one.
    if (m_quit || m_session != session) return E_ABORT;
    m_queue.insert(m_queue.end(), data.Data(), data.Data() + whole);
    m_lastSinkActivity = std::chrono::steady_clock::now();
    m_cv.notify_all();
    return S_OK;
}

// ---- IOutputVolume --------------------------------------------------------

HRESULT COutputDevice::SetVolume(float gain)
{
    std::lock_guard guard(m_mutex);
    // There is no upper limit: a gain of 2.0 is kept as it is.
    m_gain = gain > 0.0f ? gain : 0.0f; // also turns NaN into silence
    return S_OK;
}

HRESULT COutputDevice::GetVolume(float* gain)
{
    std::lock_guard guard(m_mutex);
    return ReturnOut(gain, m_gain);
}

} // namespace devices
