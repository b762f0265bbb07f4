// Figures of the analyses on a long stereo recording, in one run:
//
//   bench_analysis <file.wav> [--skip-largest | --largest-columns N]
//   bench_analysis <file.wav> --statistics-runs N
//   bench_analysis <file.wav> --spectrogram-runs N
//
// --statistics-runs runs only the statistics, N times, each run right beside
// `sox in.wav -n stats` (alternating, so a change of load touches both), and
// prints both times and the ratio, min and median over the runs.
//
// --spectrogram-runs runs only the spectrogram at the editor dialog's
// defaults (width 640, FFT 4096), N times, and prints the min and median:
// the task alone, beside which spectrogram_editor_road.sh times the editor's road.
//
// The wavelet's time grows with its columns and its tables, not with the
// file; --largest-columns runs the largest settings on N columns only (the
// full run has 2000) to keep a loaded machine's run short.
//
// The file is put into an engine document first (not timed), as an open
// recording is; then each analysis runs over the whole document as the
// editor runs it (task on its worker, settings from the profile), beside
// the reference program (libsndfile + FFTW, the same frames; see
// analysis_reference.cpp) and sox doing comparable work on the file. The
// reference and sox are timed as whole processes, reading the file; the
// ratio columns divide our time by theirs (below 1: faster).
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchsupport/bench_process.h"
#include "com/com.h"
#include "dsp/cpu.h"
#include "effectsanalysis/AnalysisSettings.h"
#include "effectsanalysis/AnalysisTask.h"
#include "effectsanalysis/StatisticsTask.h"
#include "engine/engine.h"
#include "win32/profile.h"
#include "win32/safearray.h"

namespace {

// Wall time of a program run to its end, its output thrown away; -1 when
// it failed.
double Spawn(const std::vector<std::string>& args)
{
    const ProgramRun run = RunProgramTimed(args, ProgramOutput::Discarded);
    return run.ok ? run.wallSeconds : -1.0;
}

CComPtr<IAudioData> Load(const std::string& path, LONGLONG& frames, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return nullptr;
    CComPtr<IAudioData> audio;
    CComPtr<ITempStorage> storage;
    if (FAILED(CoCreateInstance(CLSID_AudioData, audio)) || FAILED(CoCreateInstance(CLSID_TempStorage, storage)))
        return nullptr;
    audio->SetFormat(info.samplerate, static_cast<SHORT>(info.channels), 16);
    storage->SetFormat(info.samplerate, static_cast<SHORT>(info.channels));
    storage->SetSampleFormat(16, DITHER_NONE);
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    const sf_count_t chunk = 65536;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(chunk * info.channels));
    for (;;) {
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        const sf_count_t got = sf_readf_float(file, static_cast<float*>(data), chunk);
        SafeArrayUnaccessData(block);
        if (got <= 0)
            break;
        SAFEARRAYBOUND bound{static_cast<ULONG>(got * info.channels), 0};
        SafeArrayRedim(block, &bound);
        sink->Write(block);
        bound.cElements = static_cast<ULONG>(chunk * info.channels);
        SafeArrayRedim(block, &bound);
    }
    SafeArrayDestroy(block);
    sf_close(file);
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    source->GetLength(&frames);
    audio->Append(source, 0, frames);
    rate = info.samplerate;
    return audio;
}

double RunTask(CBaseTask& task)
{
    const auto t0 = BenchClock::now();
    if (!task.Start())
        return -1.0;
    task.Wait(INFINITE);
    return SecondsSince(t0);
}

void Row(const char* name, double ours, double reference, double sox)
{
    std::printf("| %-34s | %8.2f s | %8s | %8s | %6s | %6s |\n", name, ours,
                reference > 0 ? (std::to_string(reference).substr(0, 6) + " s").c_str() : "-",
                sox > 0 ? (std::to_string(sox).substr(0, 6) + " s").c_str() : "-",
                reference > 0 ? std::to_string(ours / reference).substr(0, 4).c_str() : "-",
                sox > 0 ? std::to_string(ours / sox).substr(0, 4).c_str() : "-");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_analysis <file.wav> [--skip-largest]\n");
        return 2;
    }
    const std::string path = argv[1];
    const bool skipLargest = argc > 2 && std::string(argv[2]) == "--skip-largest";
    const int statisticsRuns = argc > 3 && std::string(argv[2]) == "--statistics-runs" ? std::atoi(argv[3]) : 0;
    const int spectrogramRuns = argc > 3 && std::string(argv[2]) == "--spectrogram-runs" ? std::atoi(argv[3]) : 0;
    const int largestColumns = argc > 3 && std::string(argv[2]) == "--largest-columns" ? std::atoi(argv[3]) : 2000;
    const std::string home = std::filesystem::temp_directory_path() / ("bench-analysis-" + std::to_string(getpid()));
    std::filesystem::create_directories(home + "/tmp");
    setenv("SONAVELLE_HOME", home.c_str(), 1);
    // The processor variant, chosen as the program chooses it at start-up.
    DspSelectCpuVariant();
    CoInitialize();
    EngineRegisterClasses();
    WriteProfileString("Directories", "Temporary", (home + "/tmp").c_str());

    LONGLONG frames = 0;
    int rate = 0;
    const auto t0 = BenchClock::now();
    CComPtr<IAudioData> audio = Load(path, frames, rate);
    if (!audio) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %lld frames at %d Hz, loaded into a document in %.1f s\n\n", path.c_str(),
                static_cast<long long>(frames), rate, SecondsSince(t0));
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string reference = self + "/analysis_reference";
    const std::string png = home + "/sox.png";
    const CSection all(0, frames);

    if (statisticsRuns > 0) {
        std::vector<double> ours, sox, ratio;
        for (int run = 0; run < statisticsRuns; ++run) {
            CStatisticsRows rows;
            CStatisticsTask task(audio, &rows, all);
            ours.push_back(RunTask(task));
            sox.push_back(Spawn({"sox", path, "-n", "stats"}));
            ratio.push_back(ours.back() / sox.back());
        }
        const auto minOf = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
        const auto medianOf = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
        };
        std::printf("statistics, %d runs: ours min %.3f s med %.3f s | sox stats min %.3f s med %.3f s | "
                    "ratio min %.2f med %.2f\n",
                    statisticsRuns, minOf(ours), medianOf(ours), minOf(sox), medianOf(sox), minOf(ratio),
                    medianOf(ratio));
        return 0;
    }
    if (spectrogramRuns > 0) {
        // The editor's Spectrogram at its dialog's defaults, the task alone.
        WriteProfileInt("Spectrogram", "FFTSize", 4096);
        WriteProfileInt("Spectrogram", "Width", 640);
        WriteProfileInt("Spectrogram", "MinimumFrequency", 0);
        WriteProfileInt("Spectrogram", "MaximumFrequency", rate / 2);
        std::vector<double> times;
        for (int run = 0; run < spectrogramRuns; ++run) {
            CAnalysisTask task(audio, all, kAnalysisSpectrogram);
            times.push_back(RunTask(task));
        }
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        std::printf("spectrogram (width 640, FFT 4096), %d runs of the task: min %.3f s med %.3f s\n", spectrogramRuns,
                    times.front(), n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]));
        return 0;
    }
    std::printf("| analysis | ours | reference | sox | ours/reference | ours/sox |\n|---|---|---|---|---|---|\n");

    WriteProfileInt("Spectrum", "FFTSize", 4096);
    WriteProfileInt("Spectrum", "MinimumFrequency", 20);
    WriteProfileInt("Spectrum", "MaximumFrequency", rate / 2);
    {
        CAnalysisTask task(audio, all, kAnalysisSpectrum);
        const double ours = RunTask(task);
        const double ref = Spawn({reference, "spectrum", path, "4096"});
        const double sox = Spawn({"sox", path, "-n", "spectrogram", "-x", "640", "-y", "513", "-o", png});
        Row("Spectrum, FFT 4096", ours, ref, sox);
    }
    WriteProfileInt("Spectrogram", "FFTSize", 4096);
    WriteProfileInt("Spectrogram", "Width", 2000);
    WriteProfileInt("Spectrogram", "MinimumFrequency", 0);
    WriteProfileInt("Spectrogram", "MaximumFrequency", rate / 2);
    {
        CAnalysisTask task(audio, all, kAnalysisSpectrogram);
        const double ours = RunTask(task);
        const double ref = Spawn({reference, "spectrogram", path, "4096", "2000"});
        const double sox = Spawn({"sox", path, "-n", "spectrogram", "-x", "2000", "-y", "513", "-o", png});
        Row("Spectrogram, width 2000, FFT 4096", ours, ref, sox);
    }
    {
        CStatisticsRows rows;
        CStatisticsTask task(audio, &rows, all);
        const double ours = RunTask(task);
        const double sox = Spawn({"sox", path, "-n", "stats"});
        Row("Statistics", ours, -1, sox);
    }
    // The wavelet at the dialog's defaults (0 Hz is used as 10 Hz).
    struct Wavelet {
        const char* name;
        int width, height, coherence, minFrequency;
    };
    std::vector<Wavelet> wavelets = {{"Wavelet, dialog defaults", 640, 400, 20, 0}};
    if (!skipLargest) {
        // The largest the guard allows: widest and tallest, full coherence,
        // and the lowest minimum frequency whose tables stay within 256 MiB.
        int lowest = 10;
        while (EstimateWaveletTapBytes(rate, lowest, rate / 2, 2000, 100) > kMaxWaveletTapBytes)
            ++lowest;
        wavelets.push_back({"Wavelet, largest allowed", std::max(2, largestColumns), 2000, 100, lowest});
    }
    for (const Wavelet& w : wavelets) {
        WriteProfileInt("Wavelet Transform", "Width", w.width);
        WriteProfileInt("Wavelet Transform", "Height", w.height);
        WriteProfileInt("Wavelet Transform", "Coherence", w.coherence);
        WriteProfileInt("Wavelet Transform", "MinimumFrequency", w.minFrequency);
        WriteProfileInt("Wavelet Transform", "MaximumFrequency", rate / 2);
        CAnalysisTask task(audio, all, kAnalysisWavelet);
        const double ours = RunTask(task);
        const int fmin = std::max(10, w.minFrequency);
        std::printf("| %s (%d x %d, coherence %d, from %d Hz, %lld MiB of tables) | %.2f s | | | | |\n", w.name,
                    w.width, w.height, w.coherence, fmin,
                    static_cast<long long>(EstimateWaveletTapBytes(rate, fmin, rate / 2, w.height, w.coherence) >> 20),
                    ours);
        std::fflush(stdout);
    }
    audio = nullptr;
    CoUninitialize();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
