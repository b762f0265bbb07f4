// VST folder scan: 1,000 plug-ins in nested folders (10 x 10 folders of 10
// copies of a built shared object), found by reading their ELF images
// against the same walk probing each file with dlopen and dlsym.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment handed to posix_spawnp, so curl runs with the same variables as the bench.
extern char** environ;

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>
#include <set>

#include "appservices/audio_handover.h"
#include "appservices/filter_registry.h"
#include "appservices/single_instance.h"
#include "appservices/vst_scan.h"
#include "com/com.h"
#include "engine/engine.h"
#include "engine/engine_guids.h"
#include "engine/temp_storage.h"
#include "enginefilters/engine_filters.h"
#include "enginefilters/filter_interfaces.h"
#include "win32/bstr.h"
#include "loopback_server.h"
#include "net/download.h"

namespace fs = std::filesystem;

namespace {

// The first call builds the plug-in tree and later calls return the same path, because a static
// local is initialised once. BM_ScanReadingImages calls it ahead of its loop, which keeps the
// copying out of its time.
const fs::path& Tree()
{
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("sv-bench-vst-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left; copy_file throws when its
        // target already exists.
        fs::remove_all(r);
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) {
                const fs::path folder = r / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
                fs::create_directories(folder);
                // Ten copies in each of the 10 x 10 folders, such as a3/b7/P0.so to a3/b7/P9.so,
                // make the 1000 files that both scan benchmarks report as items per pass. A change
                // to any of these bounds needs the same change there.
                for (int c = 0; c < 10; ++c)
                    fs::copy_file(SV_BENCH_VST_FIXTURE, folder / ("P" + std::to_string(c) + ".so"));
            }
        return r;
    }();
    return root;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        fs::remove_all(Tree(), ec);
    }
} g_cleanup;

void BM_ScanReadingImages(benchmark::State& state)
{
    const std::string root = Tree().string();
    size_t found = 0;
    for (auto _ : state) {
        // The list, the cancel flag and the set of device and inode pairs are made anew for each
        // pass, so no pass starts with what the one before it left behind.
        std::vector<CVstPlugInEntry> entries;
        std::atomic<bool> cancel{false};
        std::set<std::pair<dev_t, ino_t>> seen;
        ScanVSTFolder(root, "", entries, cancel, seen);
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    // The count of the last pass. Both scans report it under the same name, so a difference
    // between them shows that the two methods did not find the same plug-ins.
    state.counters["plugins"] = double(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void BM_ScanLoadingEach(benchmark::State& state)
{
    size_t found = 0;
    for (auto _ : state) {
        // Reset for each pass, so that the counter gives one walk's plug-ins and not the sum over
        // the passes.
        found = 0;
        for (const auto& e : fs::recursive_directory_iterator(Tree())) {
            if (!e.is_regular_file() || e.path().extension() != ".so")
                continue;
            // RTLD_NOW resolves the functions the library needs at load time, so one with an
            // unresolved function fails here and is not counted; RTLD_LOCAL keeps its symbols from
            // serving libraries loaded later. The dlclose below gives the handle back before the
            // next file.
            void* lib = ::dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!lib)
                continue;
            // Either entry point is enough, and a library exporting both still counts once.
            if (::dlsym(lib, "VSTPluginMain") || ::dlsym(lib, "main"))
                ++found;
            ::dlclose(lib);
        }
    }
    state.counters["plugins"] = double(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

// ---- update download ----------------------------------------------------------
// 64 MiB from the loopback HTTPS server: the verified download (hashing and
// writing as it goes) against the curl tool writing the same reply to a file.
// Run with SV_SOURCE_DIR set to the source tree (the server script).

constexpr std::size_t kDownloadBytes = std::size_t(64) << 20;

// One server for all the download benchmarks, started by the first call. The certificate folder is
// a static declared before it, so it exists when the constructor gets its path. Callers check
// IsRunning before they use it and pass on its Error text.
CLoopbackServer& Server()
{
    static const fs::path certs = [] {
        fs::path p = fs::temp_directory_path() / ("sv-bench-certs-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    static CLoopbackServer server(certs.string());
    return server;
}

// The size in the query is 64 x 1024 x 1024, so the address ends in "?size=67108864". The checksum
// is taken over CLoopbackServer::Body of the same constant, so request and checksum have to change
// together.
std::string DownloadUrl() { return Server().Base() + "/files/bench.bin?size=" + std::to_string(kDownloadBytes); }

void BM_DownloadVerified(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
    // Static and ahead of the loop: the 64 MiB body is built and hashed once per process, outside
    // the measured time.
    static const std::string sum = CLoopbackServer::Sha256(CLoopbackServer::Body(kDownloadBytes));
    sv::net::DownloadOptions options;
    options.caFile = Server().CaFile();
    for (auto _ : state) {
        sv::net::DownloadProgress progress;
        const sv::net::DownloadResult r = sv::net::DownloadVerified(DownloadUrl(), sum, options, progress);
        if (!r.Ok()) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        // Removes the folder holding the download, not just the file, so that repeated passes
        // don't fill the disk with 64 MiB each.
        fs::remove_all(fs::path(r.path).parent_path());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}

void BM_DownloadCurlTool(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
    const std::string out = (fs::temp_directory_path() / ("sv-bench-curl-" + std::to_string(::getpid()))).string();
    for (auto _ : state) {
        const std::string url = DownloadUrl();
        const std::string ca = Server().CaFile();
        // With -f an HTTP error becomes a non-zero exit status instead of a saved error page, -s
        // silences the progress meter, and --cacert makes curl accept the loopback server's
        // certificate. The list has to end with a null pointer.
        const char* argv[] = {"curl", "-s", "-f", "--cacert", ca.c_str(), "-o", out.c_str(), url.c_str(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        // Waiting inside the loop makes starting and ending the curl process part of each pass.
        waitpid(pid, &status, 0);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a
        // curl ended by a signal counts as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    fs::remove(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}

// The two downloads above, alternating within one benchmark so that a busy
// machine slows both alike: "curl_over_verified" is curl's time over ours
// (the verified download's share of curl's throughput; 1 = as fast).
bool RunCurl(const std::string& out)
{
    const std::string url = DownloadUrl();
    const std::string ca = Server().CaFile();
    const char* argv[] = {"curl", "-s", "-f", "--cacert", ca.c_str(), "-o", out.c_str(), url.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes its own clock readings, since the time of the loop covers both downloads together. Each
// pass adds t1 - t0 to ours and t3 - t2 to curl's.
void BM_DownloadAlternating(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
    static const std::string sum = CLoopbackServer::Sha256(CLoopbackServer::Body(kDownloadBytes));
    const std::string out = (fs::temp_directory_path() / ("sv-bench-curl-" + std::to_string(::getpid()))).string();
    sv::net::DownloadOptions options;
    options.caFile = Server().CaFile();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sv::net::DownloadProgress progress;
        const sv::net::DownloadResult r = sv::net::DownloadVerified(DownloadUrl(), sum, options, progress);
        auto t1 = std::chrono::steady_clock::now();
        if (!r.Ok()) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        fs::remove_all(fs::path(r.path).parent_path());
        // Read after the downloaded folder is removed, so the deletion is charged to neither side.
        auto t2 = std::chrono::steady_clock::now();
        if (!RunCurl(out)) {
            state.SkipWithError("curl failed");
            return;
        }
        auto t3 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t3 - t2).count();
    }
    fs::remove(out);
    // The means per pass: 2.5 s in total over 10 passes gives 250 ms. With 2.0 s for curl beside
    // it, curl_over_verified is 2.0 / 2.5 = 0.8.
    state.counters["verified_ms"] = 1000 * ours / double(state.iterations());
    state.counters["curl_ms"] = 1000 * theirs / double(state.iterations());
    state.counters["curl_over_verified"] = theirs / ours;
}


// ---- audio hand-over -----------------------------------------------------------
// Ten minutes of stereo float audio handed over through the instance socket
// (sent, received into a private file, checked, decoded by the import
// filter) against decoding the same WAV file from disk.

constexpr int kHandoverRate = 44100;
// 26,460,000 frames. At 8 bytes a frame that is 211,680,000 bytes, which fits the 32-bit size
// fields of the WAV header.
constexpr std::uint32_t kHandoverFrames = 10u * 60u * kHandoverRate;

// Besides making the folders, the first call prepares the process: it sets the home folder,
// initialises COM and registers the engine's classes and import filters. Decode relies on that, so
// TenMinutes or this function has to be called before it.
const fs::path& HandoverFolder()
{
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("sv-bench-handover-" + std::to_string(::getpid()));
        fs::create_directories(r / "home");
        fs::create_directories(r / "run");
        // Leaves the folder of the instance socket open to its owner alone.
        fs::permissions(r / "run", fs::perms::owner_all);
        setenv("SONAVELLE_HOME", (r / "home").c_str(), 1);
        CoInitialize();
        EngineRegisterClasses();
        EngineFiltersRegisterClasses();
        RegisterEngineFilters();
        return r;
    }();
    return root;
}

// Removes the hand-over files at program exit. It builds the path again instead of calling
// HandoverFolder, whose static is created later than this object and therefore destroyed before
// it.
struct HandoverCleanup {
    ~HandoverCleanup()
    {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("sv-bench-handover-" + std::to_string(::getpid())), ec);
    }
} g_handoverCleanup;

// Appends the lowest `bytes` bytes of v, low byte first, as WAV headers need them: 44100 (0xAC44)
// in four bytes becomes 44 AC 00 00. Higher bytes are dropped.
void PutLe(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// The 10-minute stereo float WAV, written once.
const std::string& TenMinutes()
{
    static const std::string path = [] {
        const std::string p = (HandoverFolder() / "ten-minutes.wav").string();
        const std::uint32_t dataBytes = kHandoverFrames * 8;
        std::string head = "RIFF";
        // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of
        // the data chunk's header make 36, plus the samples.
        PutLe(head, 36 + dataBytes, 4);
        head += "WAVEfmt ";
        PutLe(head, 16, 4);
        // Format tag 3 is IEEE float. The fields after it must agree with each other: 2 channels
        // of 32 bits give 8 bytes a frame and 44100 x 8 = 352,800 bytes a second.
        PutLe(head, 3, 2);
        PutLe(head, 2, 2);
        PutLe(head, kHandoverRate, 4);
        PutLe(head, kHandoverRate * 8, 4);
        PutLe(head, 8, 2);
        PutLe(head, 32, 2);
        head += "data";
        PutLe(head, dataBytes, 4);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        std::vector<float> block(2 * 65536);
        for (std::uint32_t done = 0; done < kHandoverFrames;) {
            // The last block is shorter: 403 full blocks hold 26,411,008 frames and leave 48,992.
            const std::uint32_t n = std::min<std::uint32_t>(65536, kHandoverFrames - done);
            for (std::uint32_t i = 0; i < n; ++i)
                block[2 * i] = block[2 * i + 1] = 0.5f * std::sin(float(done + i) * 0.0627f);
            std::fwrite(block.data(), sizeof(float), 2 * n, f);
            done += n;
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

// Decodes a file as the editor's open does: its import filter's job into
// temporary storage. The frames decoded; 0 on failure.
LONGLONG Decode(const std::string& path)
{
    CComPtr<IImportFilter> filter = FindImportFilter(path);
    CComPtr<ITempStorage> storage;
    if (!filter || FAILED(CoCreateInstance(CLSID_TempStorage, storage, CLSCTX_ALL)) || !storage)
        return 0;
    auto sink = storage.As<IAudioSink>();
    if (!sink || FAILED(filter->Open(CComBSTR(path), sink)))
        return 0;
    storage->SetSampleFormat(32, 0);
    auto job = filter.As<ICoreTask>();
    // Compared with S_OK and not tested with SUCCEEDED, so a success code such as S_FALSE also
    // counts as not started.
    if (!job || job->Start() != S_OK)
        return 0;
    VARIANT_BOOL running = VARIANT_TRUE;
    // The job runs beside this thread and is polled about every millisecond; a failing IsRunning
    // ends the wait too.
    while (SUCCEEDED(job->IsRunning(&running)) && running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Starts as a failure, so a GetResult that sets nothing is not taken for a finished job.
    HRESULT result = E_FAIL;
    job->GetResult(&result);
    CComPtr<IAudioSource> content;
    LONGLONG frames = 0;
    if (result != S_OK || storage->GetSource(&content) != S_OK || !content)
        return 0;
    content->GetLength(&frames);
    return frames;
}

void BM_OpenTenMinutesFromDisk(benchmark::State& state)
{
    // Fetched before the loop, so writing the WAV is not measured.
    const std::string path = TenMinutes();
    for (auto _ : state) {
        if (Decode(path) != LONGLONG(kHandoverFrames)) {
            state.SkipWithError("decoding failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHandoverFrames) * 8);
}

void BM_HandOverTenMinutes(benchmark::State& state)
{
    const std::string path = TenMinutes();
    CSingleInstance editor((HandoverFolder() / "run").string(), "bench");
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<ReceivedAudioHandover> received;
    if (!editor.Acquire()) {
        state.SkipWithError("no instance lock");
        return;
    }
    // The receiver is set before Listen, so audio cannot arrive while there is none. It only
    // stores the hand-over and wakes the loop below, which does the decoding.
    editor.SetAudioReceiver(
        [&](ReceivedAudioHandover r) {
            std::lock_guard<std::mutex> g(lock);
            received.push_back(std::move(r));
            arrived.notify_all();
        },
        (HandoverFolder() / "home").string());
    editor.Listen([](const std::string&) { return true; });
    for (auto _ : state) {
        AUDIOHANDOVERDATA header;
        header.channelMask = kHandoverNewDocument;
        std::string error;
        if (!SendAudioHandover(editor.SocketPath(), header, path, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        ReceivedAudioHandover r;
        {
            std::unique_lock<std::mutex> g(lock);
            // The predicate covers a hand-over that arrived before this wait began: the list is
            // then not empty and the wait returns at once.
            arrived.wait(g, [&] { return !received.empty(); });
            r = received.back();
            // Emptied so that the next pass waits for its own hand-over. The lock is released at
            // the end of this block, before the long decoding.
            received.clear();
        }
        const LONGLONG frames = Decode(r.path);
        // Each pass receives a file of its own of about 212 MB, removed before the frame count is
        // judged so that a failed pass leaves none behind.
        fs::remove(r.path);
        if (frames != LONGLONG(kHandoverFrames)) {
            state.SkipWithError("decoding the handed-over image failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHandoverFrames) * 8);
}

// A fixed count of three passes, in place of the library's own choice, bounds the run time of
// these long benchmarks.
BENCHMARK(BM_OpenTenMinutesFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandOverTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Benchmarks run in the order of registration. In a full run this one builds the tree before
// BM_ScanLoadingEach, which calls Tree only inside its loop.
BENCHMARK(BM_ScanReadingImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadVerified)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadCurlTool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanLoadingEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadAlternating)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
