/*
 * Replaces recording hardware in tests: an input device that plays a script, null outputs that
 * stay reachable, a sink that fails at a chosen block and an analyzer that counts calls.
 * RegisterCaptureFakes must run before the two devices are created by class id. Script, hold flag
 * and output list are shared by the whole process, so what one test leaves there the next one
 * sees.
 */
#include "capture_fakes.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "com/class_factory.h"
#include "com/com.h"
#include "enginedevices/engine_devices.h"

namespace {

InputScript g_script;
std::mutex g_holdMutex;
std::condition_variable g_holdReleased;
bool g_held = false;
std::mutex g_outputsMutex;
std::vector<CComPtr<IAudioOutputDevice>> g_outputs;

class CScriptedInput final : public CComObject<CScriptedInput, IAudioInputDevice, IAudioSource> {
public:
    HRESULT SetRegistryRoot(BSTR) override { return S_OK; }
    HRESULT SelectDevice(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
    HRESULT SetFormat(LONG rate, SHORT channels, SHORT) override
    {
        m_rate = rate;
        m_channels = channels;
        return S_OK;
    }
    HRESULT GetStatusText(BSTR* text) override
    {
        *text = SysAllocString("Scripted input");
        return S_OK;
    }
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override
    {
        if (reader != 1 || !m_open)
            return E_INVALIDARG;
        // Blocks count from 0, the failing ones too: failAtBlock 3 lets three reads succeed and
        // fails each later one. A negative value never fails.
        const long n = g_script.reads.fetch_add(1);
        float* data = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        const ULONG count = SafeArrayGetTotalCount(block);
        if (g_script.failAtBlock >= 0 && n >= g_script.failAtBlock) {
            // What a failing device leaves: a recognisable value the
            // capture must not write.
            std::fill(data, data + count, 0.75f);
            SafeArrayUnaccessData(block);
            return E_FAIL;
        }
        // Samples are interleaved: in stereo, i = 5 is channel 5 % 2 = 1. The script is given the
        // block number, not the frame.
        for (ULONG i = 0; i < count; ++i)
            data[i] = g_script.value(n, int(i % ULONG(m_channels)));
        SafeArrayUnaccessData(block);
        return S_OK;
    }
    HRESULT Seek(AUDIOREADER, LONGLONG) override { return E_NOTIMPL; }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = m_rate;
        *channels = m_channels;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = 0;
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        {
            std::unique_lock lock(g_holdMutex);
            // Opening blocks here while a hold is set, which lets a test look at a capture that is
            // still starting.
            g_holdReleased.wait(lock, [] { return !g_held; });
        }
        m_open = true;
        *reader = 1;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override
    {
        m_open = false;
        return S_OK;
    }

private:
    LONG m_rate = 44100;
    SHORT m_channels = 2;
    bool m_open = false;
};

HRESULT CreateWatchedOutput(IUnknown* outer, REFIID riid, void** ppv)
{
    CComPtr<IAudioOutputDevice> device;
    HRESULT hr = CoCreateInstance(CLSID_NullOutputDriver, device);
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard lock(g_outputsMutex);
        // This extra reference keeps the device alive for the test after its user has let go of
        // it.
        g_outputs.push_back(device);
    }
    (void)outer;
    return device->QueryInterface(riid, ppv);
}

} // namespace

InputScript& CurrentScript() { return g_script; }

ScriptedInputHold::ScriptedInputHold()
{
    std::lock_guard lock(g_holdMutex);
    // One flag, not a count: with two holds, the first release frees both.
    g_held = true;
}

void ScriptedInputHold::Release()
{
    // A second release does nothing, so it cannot end a hold set since.
    if (!m_held)
        return;
    m_held = false;
    {
        std::lock_guard lock(g_holdMutex);
        g_held = false;
    }
    g_holdReleased.notify_all();
}

void RegisterCaptureFakes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CoRegisterClassFactory(CLSID_ScriptedInputDriver, CComClassFactory<CScriptedInput>::Create());
    CoRegisterClassFactory(CLSID_WatchedNullOutput, CComFunctionClassFactory::Create(&CreateWatchedOutput));
}

std::vector<CComPtr<IAudioOutputDevice>> WatchedOutputs()
{
    // Returns a copy, so the caller can walk the list without the lock.
    std::lock_guard lock(g_outputsMutex);
    return g_outputs;
}

void ClearWatchedOutputs()
{
    std::lock_guard lock(g_outputsMutex);
    g_outputs.clear();
}

HRESULT CFailingSink::Write(SAFEARRAY* block)
{
    // With m_failAt 2, writes 0 and 1 pass on and all later ones fail; failed writes are counted
    // too.
    const long n = writes.fetch_add(1);
    if (n >= m_failAt)
        return m_failure;
    return m_inner->Write(block);
}
HRESULT CFailingSink::Begin()
{
    ++begins;
    return m_inner->Begin();
}
HRESULT CFailingSink::End()
{
    ++ends;
    return m_inner->End();
}
HRESULT CFailingSink::SetFormat(LONG rate, SHORT channels) { return m_inner->SetFormat(rate, channels); }

HRESULT CCountingAnalyzer::Process(LONGLONG position, SAFEARRAY*)
{
    ++blocks;
    lastPosition = position;
    return S_OK;
}
HRESULT CCountingAnalyzer::GetPreferredSize(LONG* cx, LONG* cy)
{
    *cx = *cy = 10;
    return S_OK;
}
