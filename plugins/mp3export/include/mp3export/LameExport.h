#pragma once
// CLameExport: the MP3 export filter.
//
// An export filter (IExportFilter) whose export runs as its own job
// (ICoreTask) and which takes the texts of an ID3v1 tag (IMetaDataWriter).
// At creation it binds the encoder library; without it the filter supports no
// extension and refuses to work (E_FAIL), while IsLossy still answers true.
//
// Settings live in the object only (each new object starts with the
// defaults) and stay for every later export of the same object. One object
// runs one export at a time: Open prepares it, Start runs it on a worker
// thread; after it has ended, Open may prepare the next one.
#include <memory>
#include <mutex>
#include <string>

#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "engine/core_task.h"
#include "lame_enc/encoder_api.h"
#include "mp3export/Id3v1Tag.h"
#include "mp3export/LameExportJob.h"
#include "mp3export/LameLibrary.h"
#include "win32/thread.h"

inline constexpr CLSID CLSID_LameExport = MakeGuid("{B4F17D63-5D7B-433F-A4E3-38BA5F5D3354}");

// The encoder settings every new filter object starts with: fixed 128 kbit/s,
// stereo, encoder's default quality, MPEG-1, original bit, VBR header written.
LameEncConfig DefaultLameConfig();

// Shows the settings dialog for a filter's record over a parent window (a
// wxWindow*, or null); false when it cannot be shown. The server module
// installs it, so that the filter's own code needs no window system.
using LameSettingsRunner = bool (*)(void* parentWindow, LameEncConfig& config);
void SetLameSettingsRunner(LameSettingsRunner runner);

class CLameExport final : public CComObject<CLameExport, IExportFilter, ICoreTask, IMetaDataWriter> {
public:
    // Binds the encoder library beside this module.
    CLameExport();
    // Binds the encoder library at an absolute path.
    explicit CLameExport(const std::string& libraryPath);
    // A running export is aborted (and waited for) first.
    ~CLameExport() override;

    // IExportFilter
    HRESULT SupportsExtension(BSTR extension, VARIANT_BOOL* supported) override;
    // Creates the temporary file beside the target (the target itself is
    // replaced only when the export completes). E_UNEXPECTED while an export
    // runs; E_INVALIDARG for a source that is not one or two channels.
    HRESULT Open(BSTR path, IUnknown* source) override;
    HRESULT SetBitsPerSample(SHORT bits) override;
    HRESULT GetFilterString(BSTR* description, BSTR* pattern) override;
    HRESULT HasSettings(BSTR extension, VARIANT_BOOL* has) override;
    HRESULT ShowSettings(BSTR extension, void* parentWindow) override;
    HRESULT GetPriority(SHORT* priority) override;
    HRESULT IsLossy(VARIANT_BOOL* lossy) override;

    // ICoreTask
    // E_UNEXPECTED without a prepared Open (also for a second Start).
    HRESULT Start() override;
    HRESULT Abort() override;
    HRESULT IsRunning(VARIANT_BOOL* running) override;
    HRESULT GetProgress(float* progress) override;
    HRESULT GetDescription(BSTR* text) override;
    HRESULT GetResult(HRESULT* result) override;

    // IMetaDataWriter: the texts of the next export's tag.
    HRESULT SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre) override;

    // Sets the abort flag of a running export and returns at once (Abort
    // also waits for the worker to end).
    void RequestAbort();
    // Waits up to `milliseconds` for a started export to end: WAIT_OBJECT_0
    // when none runs (any more), else WAIT_TIMEOUT.
    DWORD WaitForEnd(DWORD milliseconds);
    bool IsEncoderBound() const { return m_library->IsBound(); }
    // The settings record the settings dialog edits; not while an export runs.
    LameEncConfig& Config() { return m_config; }

private:
    void JoinFinishedWorker();

    std::unique_ptr<CLameLibrary> m_library;
    LameEncConfig m_config;
    Id3v1Texts m_texts;
    std::string m_targetPath;
    LONGLONG m_lengthFrames = 0;

    std::mutex m_lock;                       // guards the fields below against concurrent callers
    std::unique_ptr<LameExportJob> m_prepared; // made by Open, handed to the worker by Start
    LameExportProgress m_progress;
    std::atomic<HRESULT> m_result{S_FALSE};
    CWorkerThread m_worker;
    bool m_workerStarted = false;
};
