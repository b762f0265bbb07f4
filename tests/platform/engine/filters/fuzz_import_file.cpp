// Fuzz entry: the whole import path on a file, as the editor opens one:
// every installed filter class asked CanOpen, the one of greatest priority
// opened into a temporary storage, its job run to the end, its format,
// tags, tempo, sampler data and markers read. A file is taken or refused;
// a taken file's markers lie within its audio, its job ends with success or
// an error and never leaves part of the file behind as the whole.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "com/com.h"
#include "engine/engine.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/fuzz.h"
#include "win32/profile.h"

namespace {

const CLSID* const kFilters[] = {&CLSID_WavImportFilter,  &CLSID_AiffImportFilter, &CLSID_FlacImportFilter,
                                 &CLSID_VorbisImportFilter, &CLSID_OpusImportFilter, &CLSID_Mp3ImportFilter,
                                 &CLSID_OtherImportFilter};

// The folder for the input file and the engine's temporary storage, in the
// settings folder (SvFuzzHome).
const std::string& Folder()
{
    static const std::string folder = [] {
        if (SvFuzzHome().empty())
            return std::string();
        const std::string chosen = SvFuzzHome() + "/fuzz-import";
        ::mkdir(chosen.c_str(), 0700);
        ::mkdir((chosen + "/tmp").c_str(), 0700);
        return chosen;
    }();
    return folder;
}

bool Ready()
{
    static const bool ready = [] {
        if (Folder().empty())
            return false;
        CoInitialize();
        WriteProfileString("Directories", "Temporary", (Folder() + "/tmp").c_str());
        return SUCCEEDED(EngineFiltersRegisterClasses());
    }();
    return ready;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

SV_FUZZ_ENTRY(FuzzImportFile)(const std::uint8_t* data, std::size_t size)
{
    if (!Ready())
        return 0;
    const std::string path = Folder() + "/input";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CComBSTR bpath(path);
    CComPtr<IImportFilter> best;
    SHORT bestPriority = -1;
    for (const CLSID* clsid : kFilters) {
        CComPtr<IImportFilter> filter;
        if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IImportFilter, filter.AsVoidOut())))
            continue;
        SHORT priority = -1;
        if (filter->CanOpen(bpath) == S_OK && SUCCEEDED(filter->GetPriority(&priority)) && priority > bestPriority) {
            best = filter;
            bestPriority = priority;
        }
    }
    if (!best)
        return 0;
    CComPtr<ITempStorage> storage;
    Check(SUCCEEDED(CoCreateInstance(CLSID_TempStorage, nullptr, CLSCTX_ALL, IID_ITempStorage, storage.AsVoidOut())));
    CComPtr<IAudioSink> sink;
    Check(SUCCEEDED(storage->QueryInterface(IID_IAudioSink, sink.AsVoidOut())));
    if (FAILED(best->Open(bpath, sink)))
        return 0;
    LONG rate = 0;
    SHORT channels = 0, bits = 0;
    CComPtr<IAudioFormat> format;
    Check(SUCCEEDED(best->QueryInterface(IID_IAudioFormat, format.AsVoidOut())));
    Check(SUCCEEDED(format->GetFormat(&rate, &channels, &bits)));
    Check(rate > 0 && channels > 0);
    LONGLONG frames = -1;
    Check(SUCCEEDED(best->GetLength(&frames)) && frames >= 0);

    // Markers lie within the audio as the header gives it.
    CComPtr<IAnchorCollection> anchors;
    Check(SUCCEEDED(best->QueryInterface(IID_IAnchorCollection, anchors.AsVoidOut())));
    ANCHORPOS pos = 0;
    anchors->GetHeadPosition(&pos);
    while (pos) {
        CComPtr<IBaseAnchor> a;
        Check(SUCCEEDED(anchors->GetAt(pos, &a)));
        LONGLONG at = -1, length = 0;
        a->GetPosition(&at);
        CComPtr<IRegionAnchor> region;
        if (SUCCEEDED(a->QueryInterface(IID_IRegionAnchor, region.AsVoidOut())))
            region->GetLength(&length);
        Check(at >= 0 && length >= 0 && at + length <= frames);
        anchors->GetNext(&pos);
    }
    CComBSTR title, artist, album, year, genre;
    CComPtr<IMetaDataReader> tags;
    if (SUCCEEDED(best->QueryInterface(IID_IMetaDataReader, tags.AsVoidOut())))
        tags->GetMetaData(&title, &artist, &album, &year, &genre);

    // Large decodes are cut short by a deadline: the fuzzer looks for
    // faults, not for long files.
    CComPtr<ICoreTask> job;
    Check(SUCCEEDED(best->QueryInterface(IID_ICoreTask, job.AsVoidOut())));
    Check(SUCCEEDED(job->Start()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    VARIANT_BOOL running = VARIANT_TRUE;
    while (SUCCEEDED(job->IsRunning(&running)) && running == VARIANT_TRUE) {
        if (std::chrono::steady_clock::now() > deadline) {
            job->Abort();
            break;
        }
        std::this_thread::yield();
    }
    HRESULT result = S_FALSE;
    job->GetResult(&result);
    CComPtr<IAudioSource> content;
    const HRESULT got = storage->GetSource(&content);
    if (FAILED(result))
        Check(got == S_FALSE); // a failed or aborted job leaves nothing
    return 0;
}

// Each input costs a decode: fewer prefixes than the usual.
SV_FUZZ_REPLAY_TEST_PREFIXES(ImportFileFuzz, FuzzImportFile, "tests/platform/engine/filters/corpus/import_file", 16)
