// The capture thread of the recording page. See record/RecordingData.h.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "com/com.h"
#include "common/SafeArrayBuffer.h"
#include "enginedevices/audio_devices.h"
#include "record/IIR2Filter.h"
#include "record/RecordingData.h"
#include "win32/bstr.h"

namespace {

std::int64_t SystemNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<RecordingClock> g_clock{nullptr};

// A start time counts as reached this much early: the thread looks at the
// clock once per block.
constexpr std::int64_t kStartToleranceMs = 500;
constexpr LONG kMonitorLatencyMs = 40;

// Raises the peak hold to `peak` unless the page reset it to something
// smaller meanwhile (a reset in between is kept).
void RaisePeakHold(std::atomic<float>& hold, float peak)
{
    float old = hold.load(std::memory_order_relaxed);
    while (peak > old && !hold.compare_exchange_weak(old, peak, std::memory_order_relaxed)) {
    }
}

// Where the input is heard when the device does not monitor by itself: a
// playback device used as a sink, made on first use.
class CMonitorOutput {
public:
    CMonitorOutput(const RECORDINGDATA& d) : m_data(d) {}
    ~CMonitorOutput()
    {
        if (m_bStarted)
            m_pSink->End();
    }
    void Play(SAFEARRAY* block)
    {
        if (m_bStarted) {
            // A monitoring output that fails is not worth ending the take.
            m_pSink->Write(block);
            return;
        }
        if (!m_pSink && !Create())
            return;
        // The block that starts the output is not heard.
        m_bStarted = m_pSink->Begin() == S_OK;
    }

private:
    bool Create()
    {
        if (m_bFailed)
            return false;
        CComPtr<IAudioOutputDevice> device;
        if (FAILED(CoCreateInstance(m_data.monitorDriver, device, CLSCTX_ALL))) {
            m_bFailed = true;
            return false;
        }
        device->SelectDevice(m_data.nMonitorDevice);
        device->SetLatency(kMonitorLatencyMs);
        m_pSink = device.As<IAudioSink>();
        if (!m_pSink || FAILED(m_pSink->SetFormat(m_data.nSampleRate, m_data.nChannels))) {
            m_pSink = nullptr;
            m_bFailed = true;
            return false;
        }
        return true;
    }

    const RECORDINGDATA& m_data;
    CComPtr<IAudioSink> m_pSink;
    bool m_bStarted = false;
    bool m_bFailed = false;
};

// The capture loop; answers the HRESULT that ended it (S_OK after a stop).
HRESULT Capture(RECORDINGDATA* d, IAudioSink* target)
{
    if (!target)
        return E_POINTER;
    const LONG rate = d->nSampleRate;
    const SHORT channels = d->nChannels;
    if (rate <= 0 || channels < 1 || channels > kMaxRecordChannels)
        return E_INVALIDARG;

    CComPtr<IAudioInputDevice> input;
    HRESULT hr = CoCreateInstance(d->driver, input, CLSCTX_ALL);
    if (FAILED(hr))
        return hr;
    if (!d->registryRoot.empty()) {
        CComBSTR root(d->registryRoot);
        input->SetRegistryRoot(root);
    }
    if (d->pTimeDisplay)
        d->pTimeDisplay->SetFormat(rate, channels);
    if (d->pLevelMeter)
        d->pLevelMeter->SetFormat(rate, channels);
    if (FAILED(hr = input->SetFormat(rate, channels, d->nBitsPerSample)))
        return hr;
    if (FAILED(hr = input->SelectDevice(d->nDevice)))
        return hr;

    CComPtr<IInputMonitoring> deviceMonitoring = input.As<IInputMonitoring>();
    CMonitorOutput monitorOutput(*d);
    CComPtr<IAudioSource> source = input.As<IAudioSource>();
    if (!source)
        return E_NOINTERFACE;

    const ULONG blockFrames = static_cast<ULONG>(std::max<LONG>(1, rate / kCaptureBlocksPerSecond));
    const ULONG ch = static_cast<ULONG>(channels);
    CSafeArrayBuffer buffer;
    if (!buffer.Create(VT_R4, blockFrames * ch))
        return E_OUTOFMEMORY;

    if (FAILED(hr = target->SetFormat(rate, channels)))
        return hr;
    AUDIOREADER reader = 0;
    if (FAILED(hr = source->OpenReader(&reader)))
        return hr;
    if (FAILED(hr = target->Begin())) {
        source->CloseReader(reader);
        return hr;
    }

    std::int64_t silence = 0;
    HRESULT result = S_OK;
    while (!d->bStop.load()) {
        // 1. How much to read: a timed take ends on exactly its length.
        ULONG frames = blockFrames;
        bool recording = d->bRecording.load();
        if (recording && d->nStopMode.load() == RECSTOP_LENGTH) {
            const std::int64_t left = d->nStopLength.load() - (d->nPosition.load() - d->nStartPosition.load());
            if (left <= 0) {
                bool expected = true;
                d->bRecording.compare_exchange_strong(expected, false);
                recording = false;
            } else if (left < static_cast<std::int64_t>(blockFrames)) {
                frames = static_cast<ULONG>(left);
            }
        }
        buffer.UnaccessData();
        if (!buffer.Resize(frames * ch)) {
            result = E_OUTOFMEMORY;
            break;
        }

        // 2. The device waits until the block has been captured. A failed
        // read ends the take: its block holds nothing worth keeping.
        hr = source->Read(reader, buffer.GetArray());
        if (FAILED(hr)) {
            result = hr;
            break;
        }
        frames = buffer.GetCount() / ch;
        auto* samples = static_cast<float*>(buffer.AccessData());
        if (!samples) {
            result = E_UNEXPECTED;
            break;
        }

        // 3. Gain and filters; the meters, the monitor and the target all
        // get the processed sound.
        ProcessBlock(d, samples, frames);
        buffer.UnaccessData();
        SAFEARRAY* block = buffer.GetArray();
        const std::int64_t position = d->nPosition.load();
        if (d->pTimeDisplay)
            d->pTimeDisplay->Process(position, block);
        if (d->pLevelMeter)
            d->pLevelMeter->Process(position, block);

        // 4. Monitoring.
        const bool monitor = d->bMonitor.load();
        if (deviceMonitoring)
            deviceMonitoring->SetMonitoring(monitor ? VARIANT_TRUE : VARIANT_FALSE);
        else if (monitor)
            monitorOutput.Play(block);

        const float peak = d->fBlockPeak.load();
        const float threshold = d->fThreshold.load();
        if (!recording) {
            // 5. Armed: start on the signal or at the time. The block that
            // starts the take is not written.
            const int startMode = d->nStartMode.load();
            bool start = false;
            if (startMode == RECSTART_SIGNAL)
                start = threshold <= peak;
            else if (startMode == RECSTART_TIME)
                start = RecordingNowMs() + kStartToleranceMs >= d->nStartTimeMs.load();
            if (start) {
                int expected = startMode;
                if (d->nStartMode.compare_exchange_strong(expected, RECSTART_NONE))
                    d->bRecording.store(true);
            }
            silence = 0;
            continue;
        }

        // 6. Recording: the stop conditions, then the block goes out.
        if (threshold < peak)
            silence = 0;
        else
            silence += frames;
        bool stop = false;
        switch (d->nStopMode.load()) {
        case RECSTOP_SILENCE: stop = silence >= d->nSilenceLength.load(); break;
        case RECSTOP_LENGTH:
            stop = position - d->nStartPosition.load() + static_cast<std::int64_t>(frames) >= d->nStopLength.load();
            break;
        default: break;
        }
        if (frames > 0) {
            hr = target->Write(block);
            if (hr != S_OK) {
                result = FAILED(hr) ? hr : E_FAIL;
                break;
            }
            d->nPosition.store(position + frames);
        }
        // After the write, so whoever sees the take end sees all of it.
        if (stop) {
            bool expected = true;
            d->bRecording.compare_exchange_strong(expected, false);
        }
    }

    source->CloseReader(reader);
    // The session ends on every path, so what was written before a failure
    // stays readable as a whole.
    const HRESULT hrEnd = target->End();
    if (SUCCEEDED(result) && FAILED(hrEnd))
        result = hrEnd;
    return result;
}

} // namespace

void SetRecordingClock(RecordingClock clock) { g_clock.store(clock); }

std::int64_t RecordingNowMs()
{
    const RecordingClock clock = g_clock.load();
    return clock ? clock() : SystemNowMs();
}

void ProcessBlock(RECORDINGDATA* d, float* samples, std::size_t frames)
{
    const std::size_t ch = static_cast<std::size_t>(std::clamp<int>(d->nChannels, 1, kMaxRecordChannels));
    const float gain = d->fGain.load(std::memory_order_relaxed);
    const bool riaa = d->bRIAA.load(std::memory_order_relaxed);
    const bool dc = d->bCorrectDC.load(std::memory_order_relaxed);
    float peak = 0.0f;
    for (std::size_t c = 0; c < ch; ++c) {
        CIIR2Filter* riaaFilter = riaa ? d->pRIAAFilters[c] : nullptr;
        CIIR2Filter* dcFilter = dc ? d->pDCFilters[c] : nullptr;
        float* p = samples + c;
        for (std::size_t f = 0; f < frames; ++f, p += ch) {
            float x = *p * gain;
            if (riaaFilter)
                x = riaaFilter->Process(x);
            if (dcFilter)
                x = dcFilter->Process(x);
            *p = x;
            peak = std::max(peak, std::fabs(x));
        }
    }
    d->fBlockPeak.store(peak, std::memory_order_relaxed);
    RaisePeakHold(d->fPeakHold, peak);
}

unsigned CaptureThreadProc(RECORDINGDATA* d)
{
    {
        CComPtr<IAudioSink> target = d->pTarget;
        const HRESULT hrInit = CoInitialize();
        const HRESULT hr = Capture(d, target);
        d->hrError.store(hr);
        if (SUCCEEDED(hrInit))
            CoUninitialize();
    }
    // Last access: the page may take the recording or free the record now.
    d->bFinished.store(true);
    return 0;
}
