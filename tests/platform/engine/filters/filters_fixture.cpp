/*
 * Makes repeatable test signals, moves them to and from disk with libsndfile, and drives import
 * and export filters through Open and then a job. Exact comparison of samples rests on one
 * convention: StepValue turns an integer step into a float, and WriteWithSndfile rounds it back
 * with the matching ScaleOf. The suite's set-up must run before a filter is looked up or created,
 * since lookups read class lists from the registry. SetUp then points the shared g_folder at the
 * folder that the path helpers use for the rest of that test. RunJob is the common last step and
 * expects an Open that succeeded.
 */
#include "filters_fixture.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "testsupport/test_home.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "testsupport/audio_samples.h"

namespace filtertest {

namespace {
// Grows for the life of the process, so the tests of one run get files1, files2 and so on and do
// not share a folder.
int g_folderCounter = 0;
std::string g_folder;

// The engine's reading of an integer step k at a resolution: k x (1/scale)
// in single precision for 8 and 16 bits, k / scale in double for 24.
float StepValue(std::int64_t k, int bits)
{
    // Multiplying by a rounded reciprocal and dividing can differ in the last bit, and tests
    // compare these floats with ==, so the forms must not be swapped. The lowest step goes
    // slightly past -1: -128 at 8 bits gives about -1.0079.
    switch (bits) {
    case 8: return static_cast<float>(k) * (1.0f / 127.0f);
    case 16: return static_cast<float>(k) * (1.0f / 32767.0f);
    default: return static_cast<float>(static_cast<double>(k) / 8388607.0);
    }
}

// Zero means that the resolution has no integer steps; StepSignal and WriteWithSndfile then handle
// plain floats.
double ScaleOf(int bits)
{
    switch (bits) {
    case 8: return 127.0;
    case 16: return 32767.0;
    case 24: return 8388607.0;
    default: return 0.0;
    }
}
} // namespace

void FiltersTest::SetUpTestSuite()
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    // With this block size, a signal of 5000 frames is longer than one block.
    EngineSetBlockFrames(4096);
}

void FiltersTest::SetUp()
{
    g_folder = SvTestHome() + "/files" + std::to_string(++g_folderCounter);
    std::filesystem::create_directories(g_folder);
    // The temporary folder lies beside the test folders, not inside them, so its files do not show
    // up when a test lists its own folder.
    std::filesystem::create_directories(SvTestHome() + "/tmp");
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
}

std::string FixtureFolder() { return g_folder; }
std::string FixturePath(const std::string& name) { return g_folder + "/" + name; }

std::vector<float> StepSignal(std::size_t frames, int channels, int bits, unsigned seed)
{
    // The seed fixes the generator's sequence, so a test that calls again with the same arguments
    // gets the same signal.
    std::mt19937 rng(seed);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    const double scale = ScaleOf(bits);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (scale > 0) {
            // Two's complement reaches one step further down than up: for 16 bits the range is
            // -32768 to 32767.
            const auto lo = static_cast<std::int64_t>(-scale - 1);
            const auto hi = static_cast<std::int64_t>(scale);
            // The first two samples take the extremes without drawing from the generator; random
            // steps begin at index 2. In a stereo signal, both extremes therefore fall in frame 0.
            std::uniform_int_distribution<std::int64_t> d(lo, hi);
            // Full-scale extremes first, so both ends of the range are covered.
            std::int64_t k = i == 0 ? lo : (i == 1 ? hi : d(rng));
            out[i] = StepValue(k, bits);
        } else {
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            out[i] = d(rng);
        }
    }
    return out;
}

std::vector<float> ToneSignal(std::size_t frames, int channels, int rate)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            double t = static_cast<double>(f) / rate;
            // The channel number is added as a phase in radians, so channels differ and a swap
            // would show. The amplitudes add up to at most 0.6, which leaves a lossy codec room
            // before clipping.
            out[f * channels + c] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440.0 * t + c) +
                                                       0.2 * std::sin(2 * M_PI * 1250.0 * t));
        }
    return out;
}

bool WriteWithSndfile(const std::string& path, int format, int rate, int channels, const std::vector<float>& samples,
                      int bits)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // Refuses a combination of format, rate and channels that libsndfile does not support before
    // sf_open creates a file.
    if (!sf_format_check(&info)) return false;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const double scale = ScaleOf(bits);
    // libsndfile's writef calls count frames, not samples: 20 stereo samples are 10 frames.
    sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    sf_count_t written;
    if (scale > 0) {
        std::vector<int> ints(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Rounding to the nearest integer undoes the float error of StepValue. Step 100 at 16
            // bits may come back as slightly less than 100, which plain truncation would turn into
            // 99.
            auto k = static_cast<std::int64_t>(std::lrint(samples[i] * scale));
            // libsndfile's int interface expects samples at the top of 32 bits, so a 16-bit step
            // of 100 is passed as 100 x 65536 = 6553600. bits must match the file format for the
            // step to survive unchanged.
            ints[i] = static_cast<int>(k << (32 - bits));
        }
        written = sf_writef_int(f, ints.data(), frames);
    } else {
        written = sf_writef_float(f, samples.data(), frames);
    }
    sf_close(f);
    // A short write counts as failure too, for example on a full disk.
    return written == frames;
}

std::vector<float> ReadWithSndfile(const std::string& path, int* rate, int* channels, int* format)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // An unreadable file gives an empty result and leaves the output arguments as the caller set
    // them.
    if (!f) return {};
    if (rate) *rate = info.samplerate;
    if (channels) *channels = info.channels;
    if (format) *format = info.format;
    // Stays 0 for float, Vorbis and other encodings, which are then read as floats without going
    // through StepValue.
    int bits = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: bits = 8; break;
    case SF_FORMAT_PCM_16: bits = 16; break;
    case SF_FORMAT_PCM_24: bits = 24; break;
    default: break;
    }
    std::vector<float> out;
    std::vector<float> fbuf(4096 * static_cast<std::size_t>(info.channels));
    std::vector<int> ibuf(fbuf.size());
    for (;;) {
        sf_count_t n;
        if (bits) {
            n = sf_readf_int(f, ibuf.data(), 4096);
            // The right shift undoes libsndfile's scaling to 32 bits and keeps the sign. Unsigned
            // 8-bit files need no case of their own, because libsndfile delivers them as signed
            // values.
            for (sf_count_t i = 0; i < n * info.channels; ++i)
                out.push_back(StepValue(ibuf[i] >> (32 - bits), bits));
        } else {
            n = sf_readf_float(f, fbuf.data(), 4096);
            out.insert(out.end(), fbuf.begin(), fbuf.begin() + n * info.channels);
        }
        // Tested after the append, which adds nothing when n is 0. A short block simply leads to
        // one more read.
        if (n <= 0) break;
    }
    sf_close(f);
    return out;
}

namespace {
std::vector<CLSID> ListedClasses(const char* key)
{
    std::vector<CLSID> out;
    HKEY h = nullptr;
    // A missing key gives an empty list, so the finders return a null pointer instead of failing.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both sizes are set again on each pass, because RegEnumValue overwrites them with the
        // lengths it found and a short entry would otherwise shrink the room for the next.
        DWORD nameChars = sizeof name;
        DWORD type = 0;
        BYTE data[512];
        DWORD size = sizeof data;
        LONG rc = RegEnumValue(h, i, name, &nameChars, &type, data, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        std::string text;
        // The class id is in the value's data, not its name. It is fetched again as UTF-8 text,
        // and entries that do not parse as a GUID are passed over.
        if (RegGetStringUtf8(h, name, text) != ERROR_SUCCESS) continue;
        if (auto g = ParseGuid(text)) out.push_back(*g);
    }
    RegCloseKey(h);
    return out;
}
} // namespace

CComPtr<IImportFilter> FindImportFilterFor(const std::string& path)
{
    CComPtr<IImportFilter> best;
    // Starts below zero so that a filter of priority 0 can still be chosen.
    SHORT bestPriority = -1;
    CComBSTR p(path);
    for (const CLSID& clsid : ListedClasses(kImportFiltersKey)) {
        CComPtr<IImportFilter> f;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IImportFilter, f.AsVoidOut()))) continue;
        SHORT priority = -1;
        // CanOpen is compared with S_OK because S_FALSE also counts as success. The strict
        // comparison lets the first listed filter win a tie.
        if (f->CanOpen(p) == S_OK && SUCCEEDED(f->GetPriority(&priority)) && priority > bestPriority) {
            best = f;
            bestPriority = priority;
        }
    }
    return best;
}

CComPtr<IExportFilter> FindExportFilterFor(const std::string& extension)
{
    CComPtr<IExportFilter> best;
    SHORT bestPriority = -1;
    CComBSTR ext(extension);
    for (const CLSID& clsid : ListedClasses(kExportFiltersKey)) {
        CComPtr<IExportFilter> f;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IExportFilter, f.AsVoidOut()))) continue;
        VARIANT_BOOL yes = VARIANT_FALSE;
        SHORT priority = -1;
        // Filters that cannot beat the current best are dropped before their answer is looked at,
        // so here too the first listed wins a tie.
        if (FAILED(f->SupportsExtension(ext, &yes)) || FAILED(f->GetPriority(&priority)) || priority <= bestPriority)
            continue;
        if (yes == VARIANT_TRUE) {
            best = f;
            bestPriority = priority;
        }
    }
    return best;
}

HRESULT RunJob(IUnknown* jobOwner)
{
    CComPtr<ICoreTask> job;
    // The job is the filter object itself, seen through another interface, so the caller passes
    // the filter it has opened.
    if (FAILED(jobOwner->QueryInterface(IID_ICoreTask, job.AsVoidOut()))) return E_NOINTERFACE;
    HRESULT hr = job->Start();
    if (FAILED(hr)) return hr;
    // A steady clock keeps the limit at 60 s even if the system time is changed during the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    VARIANT_BOOL running = VARIANT_TRUE;
    // Also ends when IsRunning itself fails, so a broken job cannot hold the loop until the
    // deadline.
    while (SUCCEEDED(job->IsRunning(&running)) && running == VARIANT_TRUE) {
        if (std::chrono::steady_clock::now() > deadline) {
            // After a time-out the loop is left without waiting for the abort to take effect; the
            // recorded failure fails the test whatever result is read below.
            job->Abort();
            ADD_FAILURE() << "job did not end within 60 s";
            break;
        }
        std::this_thread::yield();
    }
    // Remains the answer if GetResult does not write one, so a job without a result is not taken
    // for a success.
    HRESULT result = E_FAIL;
    job->GetResult(&result);
    return result;
}

Imported ImportFile(const std::string& path)
{
    Imported r;
    r.filter = FindImportFilterFor(path);
    if (!r.filter) {
        // Lets a test tell that no filter took the file, as opposed to an error from Open or from
        // the job.
        r.hr = REGDB_E_CLASSNOTREG;
        return r;
    }
    CComPtr<ITempStorage> storage;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    auto sink = storage.As<IAudioSink>();
    CComBSTR p(path);
    r.hr = r.filter->Open(p, sink);
    if (FAILED(r.hr)) return r;
    auto format = r.filter.As<IAudioFormat>();
    EXPECT_TRUE(format);
    EXPECT_EQ(S_OK, format->GetFormat(&r.rate, &r.channels, &r.bits));
    // The format is known once Open has succeeded, and the storage must be told the resolution
    // before the job starts to fill it.
    EXPECT_EQ(S_OK, storage->SetSampleFormat(r.bits, 0));
    r.hr = RunJob(r.filter);
    if (FAILED(r.hr)) {
        CComPtr<IAudioSource> leftover;
        // S_FALSE is how the storage says it is empty, so this checks that a failed import leaves
        // no partial audio.
        EXPECT_EQ(S_FALSE, storage->GetSource(&leftover)) << "a failed job left content behind";
        return r;
    }
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, r.audio));
    // The audio gets its format even when the file holds no frames; the append below is then
    // skipped and r.audio stays valid but empty.
    EXPECT_EQ(S_OK, r.audio->SetFormat(r.rate, r.channels, r.bits));
    CComPtr<IAudioSource> content;
    if (storage->GetSource(&content) == S_OK) {
        LONGLONG length = 0;
        content->GetLength(&length);
        EXPECT_EQ(S_OK, r.audio->Append(content, 0, length));
    }
    CopyMarkers(r.filter, r.audio);
    auto fromSampler = r.filter.As<ISamplerInfo>();
    auto toSampler = r.audio.As<ISamplerInfo>();
    // Sampler data is copied only when both the filter and the audio object offer the interface; a
    // filter without it is no error.
    if (fromSampler && toSampler) {
        LONG note = 0;
        DWORD fraction = 0;
        fromSampler->GetSamplerInfo(&note, &fraction);
        toSampler->SetSamplerInfo(note, fraction);
    }
    return r;
}

std::vector<float> ReadSource(IUnknown* sourceOwner) { return ReadAllSamples(sourceOwner, 5000); }

CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, LONG rate, SHORT channels, SHORT bits)
{
    return AudioDataWith(StorageWith(samples, rate, channels, bits), rate, channels, bits);
}

HRESULT ExportWav(IAudioData* audio, const std::string& path, SHORT bits)
{
    CComPtr<IExportFilter> filter;
    HRESULT hr = CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_IExportFilter, filter.AsVoidOut());
    if (FAILED(hr)) return hr;
    filter->SetBitsPerSample(bits);
    CComBSTR p(path);
    // The raw pointer is wrapped for the moment so that As can ask it for its source interface.
    CComPtr<IAudioSource> source = CComPtr<IAudioData>(audio).As<IAudioSource>();
    hr = filter->Open(p, source);
    if (FAILED(hr)) return hr;
    return RunJob(filter);
}

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators read raw bytes without skipping white space. A missing file gives an
    // empty vector, so a comparison with earlier content fails instead of throwing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Truncation makes the file hold exactly these bytes, even when a longer one was there before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> out;
    // Subfolders are listed by name as well but not entered, and a folder that does not exist
    // throws.
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting is what lets tests compare the result with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace filtertest
