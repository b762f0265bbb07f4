// VST folder scan: 1,000 plug-ins in nested folders (10 x 10 folders of 10
// copies of a built shared object), found by reading their ELF images
// against the same walk probing each file with dlopen and dlsym.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "appservices/vst_scan.h"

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

BENCHMARK(BM_ScanReadingImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLoadingEach)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
