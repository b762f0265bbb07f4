// Whole-file work through a real document, beside the peers doing the same
// to the same file in the same run:
//
//   bench_file_edits [minutes] [runs]        (default 60 minutes, 5 runs)
//
// On a stereo 16-bit 44.1 kHz WAV file of the given length, page cache warm
// for everyone (each file is read once before the first run):
//   open     CAudioDoc::OnOpenDocument     vs  bare libsndfile decode (sf_readf_float)
//   save     open + SaveToFile unchanged   vs  "sox in.wav out.wav"
//   reverse  open + Reverse + save         vs  "sox in.wav out.wav reverse"
// Our saves are durable (the export filter syncs the new file before it
// replaces the old); the time of that final sync is given apart, and sox's
// figure is given without a sync (as sox writes) and with one added.
// Ratios are ours / peer (at most 1: we are as fast), min and median of the
// runs. Then the temporary disk a whole-document task leaves (document +
// undo copy, then the document alone once the history is gone) as a multiple
// of the audio's 16-bit size, and the peak resident memory of a process that
// opens, reverses and saves, at a tenth of the length and at the full length.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "engine/disk_use.h"
#include "engine/engine.h"
#include "enginefilters/engine_filters.h"
#include "enginefilters/export_timing.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

bool WriteInput(const std::string& path, long long frames)
{
    SNDFILE* f = CreateWav(path, kRate, kChannels, SF_FORMAT_PCM_16);
    if (!f) return false;
    std::vector<short> block(65536 * kChannels);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 300.0f);
    for (long long at = 0; at < frames; at += 65536) {
        const long long n = std::min<long long>(65536, frames - at);
        for (long long i = 0; i < n; ++i) {
            const float tone = static_cast<float>(12000.0 * std::sin(2 * M_PI * 220.0 * double(at + i) / kRate));
            block[std::size_t(2 * i)] = static_cast<short>(tone + noise(rng));
            block[std::size_t(2 * i + 1)] = static_cast<short>(-tone + noise(rng));
        }
        sf_writef_short(f, block.data(), n);
    }
    sf_close(f);
    return true;
}

void WarmCache(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

double DecodeReference(const std::string& path)
{
    const auto t = BenchClock::now();
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<float> buffer(65536 * kChannels);
    sf_count_t total = 0, n;
    while ((n = sf_readf_float(f, buffer.data(), 65536)) > 0) total += n;
    sf_close(f);
    return total == info.frames ? SecondsSince(t) : -1;
}

double SyncFile(const std::string& path)
{
    const auto t = BenchClock::now();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    fdatasync(fd);
    close(fd);
    return SecondsSince(t);
}

struct Peer {
    double seconds = -1; // without sync
    double sync = -1;    // the sync of its output afterwards
};

Peer Sox(const std::vector<std::string>& args, const std::string& out)
{
    std::filesystem::remove(out);
    sync();
    Peer p;
    const auto t = BenchClock::now();
    if (!RunProgram(args)) return p;
    p.seconds = SecondsSince(t);
    p.sync = SyncFile(out);
    return p;
}

void Setup(const std::string& folder)
{
    CoInitialize();
    EngineFiltersRegisterClasses();
    RegisterEngineFilters();
    std::filesystem::create_directories(folder + "/storage");
    WriteProfileString("Directories", "Temporary", (folder + "/storage").c_str());
    SetMessageBoxPresenter([](const wxString& text, const wxString&, UINT) {
        std::fprintf(stderr, "message: %s\n", text.utf8_string().c_str());
        return IDOK;
    });
    SetModalTaskRunner([](IAudioTask& task) -> INT_PTR {
        if (!task.Start()) return IDOK;
        WaitForTaskToStop(task);
        return IDOK;
    });
}

bool ReverseAll(CAudioDoc& doc)
{
    if (!doc.Reverse(CSection(0, doc.GetLength()), 3)) return false;
    WaitForTaskToStop(*doc.GetTask());
    return doc.PollTask() == CAudioDoc::TaskPoll::Completed && doc.GetUndoCount() == 1;
}

struct Ours {
    double seconds = -1; // everything, the final sync included
    double sync = -1;    // the final sync alone
};

Ours OpenAndSave(const std::string& in, const std::string& out, bool reverse)
{
    std::filesystem::remove(out);
    sync();
    Ours r;
    const auto t = BenchClock::now();
    {
        CAudioDoc doc;
        if (!doc.OnOpenDocument(in)) return r;
        if (reverse && !ReverseAll(doc)) return r;
        if (!doc.SaveToFile(out, nullptr, nullptr)) return r;
        r.sync = EngineFiltersLastSyncSeconds();
        r.seconds = SecondsSince(t);
    }
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}
double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void Row(const char* what, const std::vector<double>& ours, const std::vector<double>& peer)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i) ratios.push_back(ours[i] / peer[i]);
    std::printf("%-44s ours min %6.2f s med %6.2f s | peer min %6.2f s med %6.2f s | ratio min %.2f med %.2f\n", what,
                Min(ours), Median(ours), Min(peer), Median(peer), Min(ratios), Median(ratios));
}

// Child mode: open, reverse, save once; prints the peak resident memory.
int MemoryChild(const std::string& folder, const std::string& in)
{
    Setup(folder);
    const long base = StatusKiB("VmRSS:");
    {
        CAudioDoc doc;
        if (!doc.OnOpenDocument(in) || !ReverseAll(doc) || !doc.SaveToFile(folder + "/mem-out.wav", nullptr, nullptr))
            return 1;
    }
    std::printf("%ld %ld\n", base, StatusKiB("VmHWM:"));
    return 0;
}

void PeakMemory(const std::string& self, const std::string& folder, const std::string& in, int minutes)
{
    const std::string report = folder + "/mem.txt";
    const std::string script[] = {self, "--memory", folder, in};
    std::vector<char*> argv;
    for (auto& a : script) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    long base = 0, peak = 0;
    std::ifstream r(report);
    if (!(r >> base >> peak) || status != 0) {
        std::printf("peak memory, %d min: failed\n", minutes);
        return;
    }
    std::printf("peak memory open/reverse/save, %3d min: %.1f MiB (%.1f MiB before the file)\n", minutes,
                double(peak) / 1024.0, double(base) / 1024.0);
}

void DiskAfterTask(const std::string& in, long long frames)
{
    const double pcm = double(frames) * kChannels * 2;
    const auto start = EngineGetDiskUse();
    CComPtr<IAudioData> alone;
    CoCreateInstance(CLSID_AudioData, alone);
    {
        CAudioDoc doc;
        if (!doc.OnOpenDocument(in) || !ReverseAll(doc)) {
            std::printf("temporary disk: the task failed\n");
            return;
        }
        std::printf("temporary disk after one whole-document task: %.3f x the 16-bit size (document + undo copy)\n",
                    double(EngineGetDiskUse().blockBytes - start.blockBytes) / pcm);
        doc.m_pAudio->CloneTo(alone); // the document alone, its history gone with the document
    }
    std::printf("temporary disk once the history is discarded:  %.3f x\n",
                double(EngineGetDiskUse().blockBytes - start.blockBytes) / pcm);
}

// The temporary disk over the whole of a whole-document task (its run, then
// its result put in place as one undo step), sampled every millisecond from
// a second thread: the largest figure and the one left at the end, both as a
// multiple of the audio's 16-bit size (the open document counts 1).
void DiskDuringTasks(const std::string& in, long long frames)
{
    const double pcm = double(frames) * kChannels * 2;
    struct Task {
        const char* name;
        std::function<BOOL(CAudioDoc&, CSection)> start;
    };
    const float minus1dB = float(std::pow(10.0, -1.0 / 20.0));
    const Task tasks[] = {
        {"reverse", [](CAudioDoc& d, CSection all) { return d.Reverse(all, 3); }},
        {"remove DC offset", [](CAudioDoc& d, CSection all) { return d.RemoveDCOffset(all, 3); }},
        {"normalize, peak to -1 dB", [&](CAudioDoc& d, CSection all) { return d.StartNormalize(3, all, minus1dB, false); }},
        {"normalize, RMS to -20 dB", [](CAudioDoc& d, CSection all) { return d.StartNormalize(3, all, 0.1f, true); }},
    };
    for (const Task& t : tasks) {
        const std::uint64_t base = EngineGetDiskUse().blockBytes;
        CAudioDoc doc;
        if (!doc.OnOpenDocument(in)) return;
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> peak{base};
        std::thread sampler([&] {
            while (!done) {
                const std::uint64_t now = EngineGetDiskUse().blockBytes;
                if (now > peak) peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        bool ok = t.start(doc, CSection(0, doc.GetLength())) != FALSE;
        if (ok) {
            WaitForTaskToStop(*doc.GetTask());
            ok = doc.PollTask() == CAudioDoc::TaskPoll::Completed && doc.GetUndoCount() == 1;
        }
        done = true;
        sampler.join();
        const std::uint64_t after = EngineGetDiskUse().blockBytes;
        if (!ok) {
            std::printf("temporary disk during %s: the task failed\n", t.name);
            continue;
        }
        std::printf("temporary disk during %-26s peak %.3f x, at the end %.3f x the 16-bit size (document + result)\n",
                    t.name, double(std::max<std::uint64_t>(peak, after) - base) / pcm, double(after - base) / pcm);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--memory") return MemoryChild(argv[2], argv[3]);
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("bench-file-edits-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    if (!std::getenv("SONAVELLE_HOME")) setenv("SONAVELLE_HOME", folder.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string in = folder + "/in.wav", shortIn = folder + "/short.wav";
    const long long frames = static_cast<long long>(minutes) * 60 * kRate;
    if (!WriteInput(in, frames) || !WriteInput(shortIn, std::max(1LL, frames / 10))) {
        std::fprintf(stderr, "cannot write the input files in %s\n", folder.c_str());
        return 1;
    }
    Setup(folder);
    WarmCache(in);
    std::printf("%d min stereo 16-bit 44.1 kHz WAV, %d runs, %u cores\n", minutes, runs,
                std::thread::hardware_concurrency());

    {
        CAudioDoc warm; // first-use costs (classes, the storage's folder) are no part of a run
        if (!warm.OnOpenDocument(shortIn)) return 1;
    }
    std::vector<double> open, decode, save, soxCopy, soxCopySynced, reverse, soxReverse, soxReverseSynced;
    std::vector<double> saveSync, reverseSync, saveNoSync, reverseNoSync;
    const std::string out = folder + "/out.wav", soxOut = folder + "/sox.wav";
    for (int run = 0; run < runs; ++run) {
        decode.push_back(DecodeReference(in));
        {
            const auto t = BenchClock::now();
            CAudioDoc doc;
            if (!doc.OnOpenDocument(in)) return 1;
            open.push_back(SecondsSince(t));
        }
        const Peer copy = Sox({"sox", in, soxOut}, soxOut);
        soxCopy.push_back(copy.seconds);
        soxCopySynced.push_back(copy.seconds + copy.sync);
        const Ours saved = OpenAndSave(in, out, false);
        save.push_back(saved.seconds);
        saveSync.push_back(saved.sync);
        saveNoSync.push_back(saved.seconds - saved.sync);
        const Peer rev = Sox({"sox", in, soxOut, "reverse"}, soxOut);
        soxReverse.push_back(rev.seconds);
        soxReverseSynced.push_back(rev.seconds + rev.sync);
        const Ours reversed = OpenAndSave(in, out, true);
        reverse.push_back(reversed.seconds);
        reverseSync.push_back(reversed.sync);
        reverseNoSync.push_back(reversed.seconds - reversed.sync);
        if (copy.seconds < 0 || rev.seconds < 0 || saved.seconds < 0 || reversed.seconds < 0) {
            std::fprintf(stderr, "a run failed (is sox installed?)\n");
            return 1;
        }
    }
    Row("open into a document / libsndfile decode", open, decode);
    Row("open+save (durable) / sox copy (no sync)", save, soxCopy);
    Row("open+save without its final sync / sox copy", saveNoSync, soxCopy);
    Row("open+save (durable) / sox copy + sync", save, soxCopySynced);
    Row("reverse (durable) / sox reverse (no sync)", reverse, soxReverse);
    Row("reverse without its final sync / sox reverse", reverseNoSync, soxReverse);
    Row("reverse (durable) / sox reverse + sync", reverse, soxReverseSynced);
    std::printf("final sync of our save: min %.2f s med %.2f s; of our reverse: min %.2f s med %.2f s\n", Min(saveSync),
                Median(saveSync), Min(reverseSync), Median(reverseSync));
    DiskAfterTask(in, frames);
    DiskDuringTasks(in, frames);
    PeakMemory(self, folder, shortIn, std::max(1, minutes / 10));
    PeakMemory(self, folder, in, minutes);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
