/*
 * Runs an MP3 export on a worker thread behind a COM-style interface. Open checks the audio source
 * and creates the temporary output file as a prepared job; Start completes that job with copies of
 * the settings and tag texts and hands it to the worker. From then on caller and worker
 * communicate through m_progress and m_result, while m_lock guards the prepared job, the texts and
 * m_workerStarted. Each export needs its own Open, because Start uses up the prepared job.
 */
#include "mp3export/LameExport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "com/com.h"
#include "com/out_value.h"
#include "mp3export/TesquilModule.h"

namespace {

constexpr SHORT kMp3Priority = 200;

// Shared by all export objects. While it is null, HasSettings answers no and ShowSettings returns
// E_NOTIMPL.
std::atomic<LameSettingsRunner> g_settingsRunner{nullptr};

bool IsMp3Extension(BSTR extension)
{
    const std::u16string_view text = BstrView(extension);
    constexpr std::u16string_view mp3 = u"mp3";
    return text.size() == mp3.size() &&
           std::equal(text.begin(), text.end(), mp3.begin(), [](char16_t a, char16_t b) {
               return (a >= u'A' && a <= u'Z' ? static_cast<char16_t>(a - u'A' + u'a') : a) == b;
           });
}

} // namespace

void SetLameSettingsRunner(LameSettingsRunner runner)
{
    g_settingsRunner.store(runner);
}

LameEncConfig DefaultLameConfig()
{
    LameEncConfig config;
    // Clears the reserved bytes too, which beInitStream requires to be zero. The sample rate also
    // stays 0, a value beInitStream refuses, so it must be filled in before a stream is opened.
    std::memset(&config, 0, sizeof config);
    config.kind = kLameEncConfigKind;
    config.version = kLameEncConfigVersion;
    config.size = kLameEncConfigSize;
    config.stereoMode = kLameEncStereo;
    config.bitrateKbps = 128;
    // A negative preset leaves the encoder's own quality setting in place.
    config.qualityPreset = -1;
    config.mpegVersion = 1;
    config.original = 1;
    config.writeVbrHeader = 1;
    return config;
}

CLameExport::CLameExport() : CLameExport(CLameLibrary::DefaultPath()) {}

CLameExport::CLameExport(const std::string& libraryPath)
    : m_library(std::make_unique<CLameLibrary>(libraryPath)), m_config(DefaultLameConfig())
{
}

CLameExport::~CLameExport()
{
    // The worker's lambda uses this object, so it must end before the members go. Raising the flag
    // first spares Join from waiting for a whole export.
    RequestAbort();
    m_worker.Join();
    m_prepared.reset(); // an export opened but never started leaves no file
}

HRESULT CLameExport::SupportsExtension(BSTR extension, VARIANT_BOOL* supported)
{
    return ReturnOut(supported, IsEncoderBound() && IsMp3Extension(extension) ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CLameExport::Open(BSTR path, IUnknown* source)
{
    if (!IsEncoderBound()) return E_FAIL;
    if (!source) return E_POINTER;
    const std::string target = BstrToUtf8(path);
    if (target.empty()) return E_INVALIDARG;

    std::lock_guard lock(m_lock);
    JoinFinishedWorker();
    if (m_workerStarted) return E_UNEXPECTED;

    // Asked for rather than assumed: a caller handing the wrong interface gets
    // an error, not a call through a foreign table.
    CComPtr<IAudioSource> audio;
    if (FAILED(source->QueryInterface(IAudioSource::iid, audio.AsVoidOut())) || !audio) return E_NOINTERFACE;
    LONG sampleRate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    if (HRESULT hr = audio->GetFormat(&sampleRate, &channels); FAILED(hr)) return hr;
    if (HRESULT hr = audio->GetLength(&length); FAILED(hr)) return hr;
    if (sampleRate <= 0 || channels < 1 || channels > 2 || length < 0) return E_INVALIDARG;

    auto job = std::make_unique<LameExportJob>();
    // The file is created after the checks above, so a refused source leaves nothing on disk. If
    // Create fails, an earlier prepared job stays in m_prepared.
    if (HRESULT hr = job->target.Create(target); FAILED(hr)) return hr;
    job->source = audio;
    job->lengthFrames = length;

    m_prepared = std::move(job); // drops (and removes) an earlier prepared file
    m_targetPath = target;
    m_lengthFrames = length;
    m_progress.framesDone.store(0);
    // S_FALSE stands for "no outcome yet" until the worker stores the real result.
    m_result.store(S_FALSE);
    return S_OK;
}

HRESULT CLameExport::SetBitsPerSample(SHORT)
{
    return E_NOTIMPL; // the encoder always takes 16-bit samples
}

HRESULT CLameExport::GetFilterString(BSTR* description, BSTR* pattern)
{
    if (!description || !pattern) return E_POINTER;
    const bool bound = IsEncoderBound();
    *description = SysAllocString(bound ? TesquilString(101) : std::string());
    *pattern = SysAllocString(bound ? std::string("*.mp3") : std::string());
    return S_OK;
}

HRESULT CLameExport::HasSettings(BSTR, VARIANT_BOOL* has)
{
    return ReturnOut(has, IsEncoderBound() && g_settingsRunner.load() ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CLameExport::ShowSettings(BSTR, void* parentWindow)
{
    if (!IsEncoderBound()) return E_FAIL;
    const LameSettingsRunner runner = g_settingsRunner.load();
    if (!runner) return E_NOTIMPL;
    // A running export works on its own copy of the settings.
    return runner(parentWindow, m_config) ? S_OK : E_FAIL;
}

HRESULT CLameExport::GetPriority(SHORT* priority)
{
    if (!priority) return E_POINTER;
    if (!IsEncoderBound()) return E_FAIL;
    *priority = kMp3Priority;
    return S_OK;
}

HRESULT CLameExport::IsLossy(VARIANT_BOOL* lossy)
{
    return ReturnOut(lossy, VARIANT_TRUE);
}

HRESULT CLameExport::Start()
{
    if (!IsEncoderBound()) return E_FAIL;
    std::lock_guard lock(m_lock);
    JoinFinishedWorker();
    if (m_workerStarted || !m_prepared) return E_UNEXPECTED;

    // m_prepared is empty from here on, even if the thread cannot be started, so another Start
    // needs another Open.
    std::shared_ptr<LameExportJob> job(std::move(m_prepared));
    job->encoder = m_library->Entries();
    // Copies taken here keep later SetMetaData or ShowSettings calls from changing an export
    // already under way.
    job->config = m_config;
    job->texts = m_texts;
    // A flag left over from an earlier Abort would otherwise still be set for this export.
    m_progress.abort.store(false);
    m_progress.framesDone.store(0);
    m_result.store(S_FALSE);

    const bool started = m_worker.Start([this, job] {
        const HRESULT init = CoInitialize();
        const HRESULT hr = RunLameExport(*job, m_progress);
        // Does nothing once the target has been committed, because Commit clears the temporary
        // path.
        job->target.Discard(); // a failed or aborted export leaves no file behind
        // The source is released while COM is still initialized on this thread.
        job->source = nullptr;
        if (SUCCEEDED(init)) CoUninitialize();
        // Stored last, so whoever reads a final result finds the temporary file already renamed or
        // removed.
        m_result.store(hr);
    });
    if (!started) return E_OUTOFMEMORY;
    m_workerStarted = true;
    return S_OK;
}

HRESULT CLameExport::Abort()
{
    // The flag is raised before taking the lock, so the worker sees it even if another call holds
    // m_lock. Join then runs under the lock: the worker must never take m_lock, and calls such as
    // GetProgress block until it has ended.
    RequestAbort();
    std::lock_guard lock(m_lock);
    if (m_workerStarted) {
        m_worker.Join();
        m_workerStarted = false;
    }
    return S_OK;
}

void CLameExport::RequestAbort()
{
    m_progress.abort.store(true);
}

HRESULT CLameExport::IsRunning(VARIANT_BOOL* running)
{
    if (!running) return E_POINTER;
    *running = VARIANT_FALSE;
    if (!IsEncoderBound()) return E_FAIL;
    std::lock_guard lock(m_lock);
    JoinFinishedWorker();
    *running = m_workerStarted ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CLameExport::GetProgress(float* progress)
{
    if (!progress) return E_POINTER;
    if (!IsEncoderBound()) return E_FAIL;
    std::lock_guard lock(m_lock);
    // Also keeps the division below from dividing by zero. With 44100 frames in all, 22050 done
    // gives 0.5.
    if (m_lengthFrames <= 0) return E_FAIL;
    *progress = static_cast<float>(static_cast<double>(m_progress.framesDone.load()) /
                                   static_cast<double>(m_lengthFrames));
    return S_OK;
}

HRESULT CLameExport::GetDescription(BSTR* text)
{
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!IsEncoderBound()) return E_FAIL;
    std::string description = TesquilString(102);
    std::lock_guard lock(m_lock);
    // Only the first "%s" is replaced, as plain text, so percent signs in the path have no effect.
    if (const auto at = description.find("%s"); at != std::string::npos)
        description.replace(at, 2, m_targetPath);
    *text = SysAllocString(description);
    return S_OK;
}

HRESULT CLameExport::GetResult(HRESULT* result)
{
    if (!result) return E_POINTER;
    // The return value tells whether the query worked; the export's own outcome goes into *result.
    if (!IsEncoderBound()) return E_FAIL;
    *result = m_result.load();
    return S_OK;
}

HRESULT CLameExport::SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre)
{
    std::lock_guard lock(m_lock);
    m_texts.title = BstrView(title);
    m_texts.artist = BstrView(artist);
    m_texts.album = BstrView(album);
    m_texts.year = BstrView(year);
    m_texts.genre = BstrView(genre);
    return S_OK;
}

DWORD CLameExport::WaitForEnd(DWORD milliseconds)
{
    // Waits without m_lock so that other calls, Abort among them, can proceed meanwhile.
    // m_workerStarted stays set until a later call joins the worker.
    return m_worker.Wait(milliseconds);
}

// Callers must hold m_lock. m_workerStarted does not drop by itself when the thread ends; without
// this step Open and Start would keep refusing after the first export.
void CLameExport::JoinFinishedWorker()
{
    if (m_workerStarted && !m_worker.IsRunning()) {
        m_worker.Join();
        m_workerStarted = false;
    }
}
