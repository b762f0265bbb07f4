#pragma once
// The playback device class behind the default and the null output drivers.
// See IAudioOutputDevice for the contract; this file is its machinery.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver_device.h"
#include "enginedevices/audio_devices.h"
#include "output_backend.h"

namespace devices {

class COutputDevice final
    : public CDriverDevice<COutputDevice, IAudioOutputDevice, IAudioSink, IOutputVolume, IAudioDriver, IPreviewLatency> {
public:
    explicit COutputDevice(DriverKind driver);
    ~COutputDevice() override;

    // Class-factory entry points of the two drivers.
    static HRESULT CreateDefault(IUnknown* outer, REFIID riid, void** ppv);
    static HRESULT CreateNull(IUnknown* outer, REFIID riid, void** ppv);

    // IAudioOutputDevice
    HRESULT SelectDevice(LONG index) override;
    HRESULT IsBusy(VARIANT_BOOL* busy) override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) override;
    HRESULT SetPosition(LONGLONG position) override;
    HRESULT GetPosition(LONGLONG* position) override;
    HRESULT GetStartPosition(LONGLONG* position) override;
    HRESULT SetLatency(LONG milliseconds) override;
    HRESULT AddAnalyzer(IAnalyzer* analyzer) override;
    HRESULT RemoveAnalyzer(IAnalyzer* analyzer) override;
    HRESULT Play(IUnknown* source, LONGLONG start, LONGLONG end, LONG loop) override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT IsPlaying(VARIANT_BOOL* playing) override;
    HRESULT WaitUntilIdle(DWORD milliseconds, VARIANT_BOOL* idle) override;
    HRESULT GetStatusText(BSTR* text) override;

    // IAudioSink
    HRESULT Write(SAFEARRAY* block) override;
    HRESULT Begin() override;
    HRESULT End() override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;

    // IOutputVolume
    HRESULT SetVolume(float gain) override;
    HRESULT GetVolume(float* gain) override;

    // IPreviewLatency
    HRESULT SetPreviewLatency(LONG milliseconds) override;
    HRESULT GetLatency(LONG* milliseconds) override;

private:
    enum class Mode { Idle, Sink, Source };

    struct AnalyzerSlot {
        CComPtr<IAnalyzer> analyzer;
        LONG rate = 0;       // format last sent to it
        SHORT channels = 0;
    };

    // What the playing thread takes for one block.
    struct Chunk {
        std::vector<float> frames;
        LONG count = 0;
        LONGLONG position = 0;
        std::uint64_t session = 0;
    };

    LONG LatencyMs() const { return m_previewLatencyMs > 0 ? m_previewLatencyMs : m_latencyMs; } // caller holds m_mutex
    LONG Rate() const { return m_mode == Mode::Source ? m_sourceRate : m_sinkRate; }
    SHORT Channels() const { return m_mode == Mode::Source ? m_sourceChannels : m_sinkChannels; }
    void EnsureThread();                       // caller holds m_mutex
    bool BusyLocked() const;
    void StopLocked();
    void ThreadMain();
    bool TakeChunk(std::unique_lock<std::mutex>& lock, Chunk& chunk);
    bool ReadSource(std::unique_lock<std::mutex>& lock, Chunk& chunk);
    void CloseThreadReader(std::unique_lock<std::mutex>& lock);
    static void FeedAnalyzers(std::vector<AnalyzerSlot>& analyzers, const Chunk& chunk, LONG rate,
                              SHORT channels);

    std::condition_variable m_cv; // with m_mutex
    std::thread m_thread;
    bool m_quit = false;

    // Configuration; m_selected -1: the null output.
    std::uint64_t m_deviceGeneration = 0;
    LONG m_sinkRate = 44100;          // format of sink sessions (SetFormat)
    SHORT m_sinkChannels = 2;
    LONG m_sourceRate = 44100;        // format of the source playing
    SHORT m_sourceChannels = 2;
    LONG m_latencyMs = 200;
    LONG m_previewLatencyMs = 0;      // 0: none; else replaces m_latencyMs
    float m_gain = 1.0f;
    std::vector<AnalyzerSlot> m_analyzers;

    // Playing state.
    Mode m_mode = Mode::Idle;
    bool m_paused = false;
    bool m_drain = false;             // the output plays out what it holds when the session ends
    std::uint64_t m_session = 0;      // changes whenever what plays is replaced or stopped
    std::deque<float> m_queue;        // sink frames waiting
    bool m_sinkEnded = false;
    std::chrono::steady_clock::time_point m_lastSinkActivity{};
    static constexpr std::chrono::milliseconds kSinkIdleAfter{500};
    LONGLONG m_startPosition = 0;
    LONGLONG m_played = 0;
    CComPtr<IAudioSource> m_source;
    LONGLONG m_rangeStart = 0;
    LONGLONG m_rangeEnd = 0;
    LONGLONG m_sourcePosition = 0;
    bool m_loop = false;
    bool m_positionFromSource = false; // the last thing played was a source
    bool m_chunkInFlight = false;      // the thread is handing a block to the output

    // Owned by the playing thread.
    CComPtr<IAudioSource> m_threadSource;
    AUDIOREADER m_threadReader = 0;
    LONGLONG m_threadReaderPosition = -1;
};

} // namespace devices
