// The engine pipelines of the batch jobs and the preview.
#include "appservices/filter_registry.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "appshell/SonavelleApp.h"
#include "effectsbatch/BatchWizDoc.h"
#include "engine/chain_processor.h"
#include "engine/format_converter.h"
#include "engine/transfer_task.h"
#include "win32/bstr.h"

// Builds the engine pipelines that CreateJobTask returns unstarted, and starts and stops the
// preview. CreateJobTask picks a builder from the pass, the kind of entry, PassCount and the
// ticked effects; the builder fills in the job's format, connects producer, converter or store,
// effects and export filter, and returns the object that runs as the task. Builders report failure
// as a null task with the reason in hr. The two passes of a job are linked by its m_pTempStorage,
// which pass 0 creates and pass 1 reads. Batch and preview use the same effect objects of m_chain,
// so StartPreview refuses while m_pTask is set.
CBatchEngine CBatchEngine::Default()
{
    CBatchEngine e;
    e.create = [](const CLSID& clsid, const IID& iid, void** object) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
    };
    e.findImportFilter = [](const std::string& path) { return FindImportFilter(path); };
    e.findExportFilter = [](const std::string& extension) { return FindExportFilter(extension); };
    e.playbackDevice = []() -> CComPtr<IUnknown> {
        CSonavelleApp* app = GetSonavelleApp();
        if (!app || !app->m_pPlaybackDevice) return nullptr;
        return CComPtr<IUnknown>(app->m_pPlaybackDevice.Get());
    };
    return e;
}

namespace {

// A null result comes with a failure code in hr, even when the creator reported success without
// giving an object, so callers need to test only the pointer.
template <class T>
CComPtr<T> Create(const CBatchEngine& engine, const CLSID& clsid, HRESULT& hr)
{
    CComPtr<T> object;
    hr = engine.create ? engine.create(clsid, T::iid, object.AsVoidOut()) : E_FAIL;
    if (SUCCEEDED(hr) && !object) hr = E_NOINTERFACE;
    return object;
}

// At a target rate of 512000, frames times rate would overflow 64 bits from about 1.8e13 frames
// on.
__extension__ using u128 = unsigned __int128;

// Converts a frame count between rates, rounding up so that a partial last frame is still covered:
// 3 frames from 44100 to 22050 are 1.5 and give 2. With an unknown rate (0) the count comes back
// unchanged.
LONGLONG AtRate(LONGLONG frames, LONG from, LONG to)
{
    if (frames <= 0 || from <= 0 || to <= 0 || from == to) return frames;
    return LONGLONG((u128(frames) * u128(to) + u128(from) - 1) / u128(from));
}

CString FromBstr(BSTR b)
{
    return b ? wxString::FromUTF8(BstrToUtf8(b)) : CString();
}

} // namespace

bool EffectKeepsLength(const CLSID& clsid)
{
    // List a class here only if it returns exactly the frames it takes, because listed effects may
    // run inside the conversion, where the export needs the length beforehand. Leaving a class out
    // is the cautious choice.
    static const CLSID kKeepLength[] = {
        CLSID_AdjustVolume, CLSID_VolumeCurve,  CLSID_Fades,     CLSID_ChannelMixer,
        CLSID_StereoEnhancer, CLSID_DynamicProcessor, CLSID_Limiter, CLSID_MultibandCompressor,
        CLSID_Distortion,   CLSID_Equalizer,    CLSID_PhonoFilter, CLSID_NoiseReduction,
        CLSID_ClickFilter,  CLSID_Declipper,    CLSID_HighFrequencyRebirth,
    };
    for (const CLSID& c : kKeepLength)
        if (c == clsid) return true;
    return false;
}

// sectionEnd counts frames at the job's rate, not the source's; both callers convert it with
// AtRate. They call this after the converter is initialised and before the export is opened. After
// a failure some effects may already be added, so the caller gives up the converter.
HRESULT CBatchWizDoc::AddConverterEffects(IFormatConverter* converter, LONGLONG sectionEnd)
{
    const auto effects = m_chain.EnabledEffects();
    if (effects.empty()) return S_OK;
    // Asked for only when there are effects, so a converter without this interface still serves an
    // empty chain.
    auto inStream = CComPtr<IUnknown>(converter).As<IFormatConverterEffects>();
    if (!inStream) return E_NOINTERFACE;
    for (const auto& effect : effects) {
        effect->SetSection(0, sectionEnd);
        if (HRESULT hr = inStream->AddTransform(effect.Get()); FAILED(hr)) return hr;
    }
    return S_OK;
}

CComPtr<IExportFilter> CBatchWizDoc::NewExportFilter()
{
    // An export filter object writes one file; every job gets its own of
    // the chosen type (settings live in the profile, shared by all).
    if (!m_pExportFilter || !m_engine.findExportFilter) return nullptr;
    // The new object is looked up by m_strExtension; m_pExportFilter only shows that a type was
    // chosen. The two must therefore be changed together.
    return m_engine.findExportFilter(m_strExtension.utf8_string());
}

HRESULT CBatchWizDoc::OpenJobExport(IExportFilter* exporter, CBatchTreeEntry& job, IAudioSource* source)
{
    // Tags and sample size are handed over before Open. A filter without IMetaDataWriter is still
    // used, only without tags.
    if (auto writer = CComPtr<IUnknown>(exporter).As<IMetaDataWriter>()) {
        CComBSTR title(job.m_strTitle.utf8_string()), artist(job.m_strArtist.utf8_string()),
            album(job.m_strAlbum.utf8_string()), year(job.m_strYear.utf8_string()), genre(job.m_strGenre.utf8_string());
        writer->SetMetaData(title, artist, album, year, genre); // a failure leaves the file untagged
    }
    exporter->SetBitsPerSample(job.m_nBitsPerSample);
    CComBSTR target(job.m_strTargetPath.utf8_string());
    if (HRESULT hr = exporter->Open(target, source); FAILED(hr)) return hr;
    // Recorded only after Open has worked, so a failed open leaves no writer behind; CreateJobTask
    // cleared the previous one.
    m_pJobExport = exporter;
    return S_OK;
}

// For files these are only starting values: when the format is kept, ReadFileFacts replaces them
// with what the opened file reports.
void CBatchWizDoc::SetJobFormat(CBatchTreeEntry& job, bool cdFormat) const
{
    job.m_nSampleRate = cdFormat ? 44100 : m_nSampleRate;
    job.m_nChannels = cdFormat ? 2 : m_nChannels;
    job.m_nBitsPerSample = cdFormat ? 16 : m_nBitsPerSample;
}

namespace {

// The file's format through IAudioFormat and its tags through IMetaDataReader.
void ReadFileFacts(IImportFilter* filter, CBatchTreeEntry& job, bool keepFormat)
{
    CComPtr<IUnknown> unknown(filter);
    if (keepFormat) {
        if (auto format = unknown.As<IAudioFormat>()) {
            LONG rate = 0;
            SHORT channels = 0, bits = 0;
            if (SUCCEEDED(format->GetFormat(&rate, &channels, &bits))) {
                // Another size, such as 0 or 12, leaves the value set by SetJobFormat in place,
                // while rate and channels are still taken from the file.
                if (bits == 8 || bits == 16 || bits == 24 || bits == 32) job.m_nBitsPerSample = bits;
                job.m_nSampleRate = rate;
                job.m_nChannels = channels;
            }
        }
    }
    if (auto reader = unknown.As<IMetaDataReader>()) {
        CComBSTR title, artist, album, year, genre;
        // If reading fails, the job's tags stay as they were; a single missing tag becomes an
        // empty string through FromBstr.
        if (SUCCEEDED(reader->GetMetaData(&title, &artist, &album, &year, &genre))) {
            job.m_strTitle = FromBstr(title);
            job.m_strArtist = FromBstr(artist);
            job.m_strAlbum = FromBstr(album);
            job.m_strYear = FromBstr(year);
            job.m_strGenre = FromBstr(genre);
        }
    }
}

// The task an engine object runs as; E_NOINTERFACE in hr when it is none.
CComPtr<ICoreTask> TaskOf(IUnknown* object, HRESULT& hr)
{
    auto task = CComPtr<IUnknown>(object).As<ICoreTask>();
    if (!task) hr = E_NOINTERFACE;
    return task;
}

} // namespace

CComPtr<IImportFilter> CBatchWizDoc::FindJobImport(const CBatchTreeEntry& job, HRESULT& hr)
{
    auto import = m_engine.findImportFilter ? m_engine.findImportFilter(job.m_strPath.utf8_string()) : nullptr;
    if (!import) hr = E_FAIL;
    return import;
}

HRESULT CBatchWizDoc::OpenJobFile(IImportFilter* import, CBatchTreeEntry& job, IAudioSink* sink)
{
    CComBSTR path(job.m_strPath.utf8_string());
    if (HRESULT hr = import->Open(path, sink); FAILED(hr)) return hr;
    // Must follow Open, because the format and tags asked for are those of the file just opened.
    ReadFileFacts(import, job, m_bKeepFormat);
    return S_OK;
}

CComPtr<ICoreTask> CBatchWizDoc::CreateJobTask(CBatchTreeEntry& job, int pass, HRESULT* reason)
{
    HRESULT hr = E_FAIL;
    CComPtr<ICoreTask> task;
    // Drops the writer of the previous pass before a new one is opened.
    m_pJobExport = nullptr;
    if (!m_pExportFilter) {
        hr = E_UNEXPECTED; // no pipeline without a writer
    } else if (pass == 1) {
        task = BuildExportFromStore(job, hr);
    } else if (job.IsCDTrack()) {
        // A track that needs two passes is rendered to a store first. With one pass it is exported
        // directly if the format is kept and no effect is ticked, otherwise it goes through a
        // converter.
        if (PassCount(job) != 1) task = BuildRenderToStore(job, hr);
        else if (m_bKeepFormat && m_chain.EnabledEffects().empty()) task = BuildDirectExport(job, hr);
        else task = BuildConvertTrack(job, hr);
    } else {
        task = PassCount(job) == 1 ? BuildOnePass(job, hr) : BuildRenderToStore(job, hr);
    }
    if (!task) {
        // A pass 0 that cannot be built gives up its half-prepared store here. A failure in pass 1
        // leaves the store with the job.
        if (pass == 0) job.m_pTempStorage = nullptr;
        m_pJobExport = nullptr;
        // The caller gets a failure code even if the last call inside the builder succeeded.
        if (reason) *reason = FAILED(hr) ? hr : E_FAIL;
    }
    return task;
}

CComPtr<ICoreTask> CBatchWizDoc::BuildDirectExport(CBatchTreeEntry& job, HRESULT& hr)
{
    SetJobFormat(job, true);
    auto exporter = NewExportFilter();
    if (!exporter) return hr = E_FAIL, nullptr;
    if (FAILED(hr = OpenJobExport(exporter.Get(), job, job.m_pSource.Get()))) return nullptr;
    // With no converter in between, the export filter itself is the task and reads straight from
    // the track's source.
    return TaskOf(exporter.Get(), hr);
}

CComPtr<ICoreTask> CBatchWizDoc::BuildOnePass(CBatchTreeEntry& job, HRESULT& hr)
{
    SetJobFormat(job, false);
    auto import = FindJobImport(job, hr);
    if (!import) return nullptr;
    auto converter = Create<IFormatConverter>(m_engine, CLSID_FormatConverter, hr);
    if (!converter) return nullptr;
    // The converter is used from both ends: the import filter writes to its sink and the export
    // filter reads from its source.
    auto sink = converter.As<IAudioSink>();
    auto source = converter.As<IAudioSource>();
    if (!sink || !source) return hr = E_NOINTERFACE, nullptr;
    // Comes before the converter's setup, because opening the file may replace the job's rate,
    // channels and sample size, which the calls below pass on.
    if (FAILED(hr = OpenJobFile(import.Get(), job, sink.Get()))) return nullptr;
    if (FAILED(hr = converter->SetSampleFormat(m_nDither, job.m_nBitsPerSample))) return nullptr;
    auto exporter = NewExportFilter();
    if (!exporter) return hr = E_FAIL, nullptr;
    if (FAILED(hr = converter->InitFromFilter(import.Get(), exporter.Get(), job.m_nSampleRate, job.m_nChannels)))
        return nullptr;
    // Stays 0 if the filter cannot tell its format; AtRate then passes the length through
    // unconverted.
    LONG inRate = 0;
    SHORT inChannels = 0, inBits = 0;
    LONGLONG length = 0;
    if (auto format = CComPtr<IUnknown>(import.Get()).As<IAudioFormat>()) format->GetFormat(&inRate, &inChannels, &inBits);
    import->GetLength(&length);
    // The effects see frames at the job's rate, so the file's length is converted first: 441000
    // frames at 44100 become 480000 at 48000.
    if (FAILED(hr = AddConverterEffects(converter.Get(), AtRate(length, inRate, job.m_nSampleRate)))) return nullptr;
    // Opened last, so a failure in any step above leaves the target file untouched by this pass.
    if (FAILED(hr = OpenJobExport(exporter.Get(), job, source.Get()))) return nullptr;
    return TaskOf(converter.Get(), hr);
}

CComPtr<ICoreTask> CBatchWizDoc::BuildConvertTrack(CBatchTreeEntry& job, HRESULT& hr)
{
    // A track with the format kept comes here only because of its effects and then stays at the
    // CD's format; otherwise the chosen format applies.
    SetJobFormat(job, m_bKeepFormat);
    LONG inRate = 0;
    SHORT inChannels = 0;
    LONGLONG length = 0;
    // The track's own rate is needed to convert its length below, so unlike in BuildOnePass a
    // failure here ends the build.
    if (FAILED(hr = job.m_pSource->GetFormat(&inRate, &inChannels)) || FAILED(hr = job.m_pSource->GetLength(&length)))
        return nullptr;
    auto converter = Create<IFormatConverter>(m_engine, CLSID_FormatConverter, hr);
    if (!converter) return nullptr;
    auto source = converter.As<IAudioSource>();
    if (!source) return hr = E_NOINTERFACE, nullptr;
    if (FAILED(hr = converter->SetSampleFormat(m_nDither, job.m_nBitsPerSample))) return nullptr;
    auto exporter = NewExportFilter();
    if (!exporter) return hr = E_FAIL, nullptr;
    if (FAILED(hr = converter->InitFromSource(job.m_pSource.Get(), exporter.Get(), job.m_nSampleRate, job.m_nChannels)))
        return nullptr;
    if (FAILED(hr = AddConverterEffects(converter.Get(), AtRate(length, inRate, job.m_nSampleRate)))) return nullptr;
    if (FAILED(hr = OpenJobExport(exporter.Get(), job, source.Get()))) return nullptr;
    return TaskOf(converter.Get(), hr);
}

CComPtr<ICoreTask> CBatchWizDoc::BuildRenderToStore(CBatchTreeEntry& job, HRESULT& hr)
{
    // A file starts from the chosen format even when its own is to be kept, since OpenJobFile
    // fills that in later. A track has no such step and gets the CD format at once.
    SetJobFormat(job, job.IsCDTrack() && m_bKeepFormat);
    // Held by the job and not by a local, because pass 1 reads it after this task has ended. The
    // early returns below leave it set, and CreateJobTask releases it.
    job.m_pTempStorage = Create<ITempStorage>(m_engine, CLSID_TempStorage, hr);
    if (!job.m_pTempStorage) return nullptr;
    auto storeSink = job.m_pTempStorage.As<IAudioSink>();
    if (!storeSink) return hr = E_FAIL, nullptr;

    CComPtr<ICoreTask> task;
    CComPtr<IFormatConverter> converter;
    CComPtr<IImportFilter> import;
    LONG inRate = 0;
    SHORT inChannels = 0;
    LONGLONG length = 0;
    if (job.IsCDTrack()) {
        if (FAILED(hr = job.m_pSource->GetFormat(&inRate, &inChannels)) || FAILED(hr = job.m_pSource->GetLength(&length)))
            return nullptr;
    } else {
        import = FindJobImport(job, hr);
        if (!import) return nullptr;
        // The file passes a converter on its way in, so the store holds it at
        // the job's format whatever the file's own.
        converter = Create<IFormatConverter>(m_engine, CLSID_FormatConverter, hr);
        if (!converter) return nullptr;
        auto sink = converter.As<IAudioSink>();
        if (!sink) return hr = E_NOINTERFACE, nullptr;
        if (FAILED(hr = OpenJobFile(import.Get(), job, sink.Get()))) return nullptr;
        if (auto format = CComPtr<IUnknown>(import.Get()).As<IAudioFormat>()) format->GetFormat(&inRate, &inChannels, nullptr);
        import->GetLength(&length);
    }
    // Has to wait until the file is open, as only then is the job's format final.
    if (FAILED(hr = job.m_pTempStorage->SetSampleFormat(job.m_nBitsPerSample, m_nDither)) ||
        FAILED(hr = job.m_pTempStorage->SetFormat(job.m_nSampleRate, job.m_nChannels)))
        return nullptr;
    const LONGLONG sectionEnd = AtRate(length, inRate, job.m_nSampleRate);
    for (const auto& effect : m_chain.EnabledEffects()) {
        // The effects are attached to the store, behind any converter, so they work at the job's
        // rate and channels and not at the source's.
        effect->SetFormat(job.m_nSampleRate, job.m_nChannels);
        effect->SetSection(0, sectionEnd);
        if (FAILED(hr = job.m_pTempStorage->AddTransform(effect.Get()))) return nullptr;
    }
    if (job.IsCDTrack()) {
        // A track already at the job's rate and channels is only copied into the store; the
        // converter is created just for a real change.
        if (inRate == job.m_nSampleRate && inChannels == job.m_nChannels) {
            auto transfer = Create<ITransferTask>(m_engine, CLSID_TransferTask, hr);
            if (!transfer) return nullptr;
            if (FAILED(hr = transfer->Init(job.m_pSource.Get(), storeSink.Get()))) return nullptr;
            task = transfer.As<ICoreTask>();
        } else {
            converter = Create<IFormatConverter>(m_engine, CLSID_FormatConverter, hr);
            if (!converter) return nullptr;
            if (FAILED(hr = converter->InitFromSource(job.m_pSource.Get(), storeSink.Get(), job.m_nSampleRate,
                                                      job.m_nChannels)))
                return nullptr;
            task = converter.As<ICoreTask>();
        }
    } else {
        // This is the converter whose sink the file was opened into above, so it must not be
        // replaced by a new one here.
        if (FAILED(hr = converter->InitFromFilter(import.Get(), storeSink.Get(), job.m_nSampleRate, job.m_nChannels)))
            return nullptr;
        task = converter.As<ICoreTask>();
    }
    // hr still holds the success of the last call, so a missing task interface needs a code of its
    // own.
    if (!task) hr = E_NOINTERFACE;
    return task;
}

CComPtr<ICoreTask> CBatchWizDoc::BuildExportFromStore(CBatchTreeEntry& job, HRESULT& hr)
{
    // Without a store, pass 0 has not run for this job or its result is already released.
    if (!job.m_pTempStorage) return hr = E_UNEXPECTED, nullptr;
    CComPtr<IAudioSource> source;
    hr = job.m_pTempStorage->GetSource(&source);
    if (FAILED(hr)) return nullptr;
    if (!source) {
        // Nothing was rendered (an empty source): an empty store source.
        return hr = E_FAIL, nullptr;
    }
    auto exporter = NewExportFilter();
    if (!exporter) return hr = E_FAIL, nullptr;
    // The format and tags were put into the job by pass 0 and are used again here, so the entry
    // must not be reset between the passes.
    if (FAILED(hr = OpenJobExport(exporter.Get(), job, source.Get()))) return nullptr;
    return TaskOf(exporter.Get(), hr);
}

// ---- preview -----------------------------------------------------------------

HRESULT CBatchWizDoc::StopPreview()
{
    // S_FALSE is a success code, so StartPreview can call this without checking whether a preview
    // exists.
    if (!m_pPreviewTask) return S_FALSE;
    HRESULT hr = m_pPreviewTask->Abort();
    // The task is kept when it cannot be aborted, so that a later call can try again; StartPreview
    // then refuses to start another one.
    if (FAILED(hr)) return hr;
    m_pPreviewTask = nullptr;
    return S_OK;
}

bool CBatchWizDoc::IsPreviewRunning()
{
    if (!m_pPreviewTask) return false;
    // Stays false if the query fails. A preview that ran to its end counts as not running, though
    // its task is kept until StopPreview.
    VARIANT_BOOL running = VARIANT_FALSE;
    m_pPreviewTask->IsRunning(&running);
    return running != VARIANT_FALSE;
}

HRESULT CBatchWizDoc::StartPreview(CBatchTreeEntry* entry)
{
    // The old preview is stopped before the arguments are checked, so even a call with a null
    // entry ends it.
    HRESULT hr = StopPreview();
    if (FAILED(hr)) return hr;
    if (!entry) return E_INVALIDARG;
    // While a batch runs the effects are its own.
    if (m_pTask) return E_UNEXPECTED;
    // An entry with neither a track source nor a path has nothing to play.
    if (!entry->IsCDTrack() && entry->m_strPath.empty()) return E_INVALIDARG;
    CComPtr<IUnknown> device = m_engine.playbackDevice ? m_engine.playbackDevice() : nullptr;
    if (!device) return E_FAIL;
    auto processor = Create<IChainProcessor>(m_engine, CLSID_ChainProcessor, hr);
    if (!processor) return hr;
    // The processor stands between producer and device: the track's transfer or the import filter
    // writes into it, and it passes the sound through the effects to the device.
    if (FAILED(hr = processor->SetSink(device.Get()))) return hr;
    for (const auto& effect : m_chain.EnabledEffects())
        if (FAILED(hr = processor->AddTransform(effect.Get()))) return hr;
    CComPtr<ICoreTask> task;
    if (entry->IsCDTrack()) {
        auto transfer = Create<ITransferTask>(m_engine, CLSID_TransferTask, hr);
        if (!transfer) return hr;
        if (FAILED(hr = transfer->Init(entry->m_pSource.Get(), processor.Get()))) return hr;
        task = transfer.As<ICoreTask>();
    } else {
        auto import = m_engine.findImportFilter ? m_engine.findImportFilter(entry->m_strPath.utf8_string()) : nullptr;
        if (!import) return E_FAIL;
        CComBSTR path(entry->m_strPath.utf8_string());
        if (FAILED(import->Open(path, processor.Get()))) return E_FAIL;
        // The import filter is itself the task and feeds the processor without a format converter,
        // so the preview does not apply the chosen target format.
        task = CComPtr<IUnknown>(import.Get()).As<ICoreTask>();
    }
    if (!task) return E_FAIL;
    if (FAILED(hr = task->Start())) return hr;
    // Stored only once the task has started, so a failed start leaves no preview to stop.
    m_pPreviewTask = task;
    return S_OK;
}
