// VST folder scan: 1,000 plug-ins in nested folders (10 x 10 folders of 10
// copies of a built shared object), found by reading their ELF images
// against the same walk probing each file with dlopen and dlsym.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <filesystem>
#include <set>

#include "appservices/vst_scan.h"
#include "loopback_server.h"
#include "net/download.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Tree()
{
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("sv-bench-vst-" + std::to_string(::getpid()));
        fs::remove_all(r);
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) {
                const fs::path folder = r / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
                fs::create_directories(folder);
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
        std::vector<CVstPlugInEntry> entries;
        std::atomic<bool> cancel{false};
        std::set<std::pair<dev_t, ino_t>> seen;
        ScanVSTFolder(root, "", entries, cancel, seen);
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["plugins"] = double(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void BM_ScanLoadingEach(benchmark::State& state)
{
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& e : fs::recursive_directory_iterator(Tree())) {
            if (!e.is_regular_file() || e.path().extension() != ".so")
                continue;
            void* lib = ::dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!lib)
                continue;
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

std::string DownloadUrl() { return Server().Base() + "/files/bench.bin?size=" + std::to_string(kDownloadBytes); }

void BM_DownloadVerified(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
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
        const char* argv[] = {"curl", "-s", "-f", "--cacert", ca.c_str(), "-o", out.c_str(), url.c_str(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    fs::remove(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}

BENCHMARK(BM_ScanReadingImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadVerified)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadCurlTool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanLoadingEach)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
