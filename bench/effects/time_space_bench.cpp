// Speed of the time, pitch and space effects against sox on the same
// stereo file (16-bit, 44.1 kHz, an hour by default) in the same run:
// decode, process, encode to 16 bits and write to /dev/null; sox runs as a
// child process (argv, no shell), with its default dither and without it
// (-D, like for like with ours), from the least and the median of the
// repetitions of each side. Time stretch and transpose are also set
// against the stretcher library's own tool (rubberband) with the engine and
// options the effects use. Then the convolution reverb with a 5-second
// stereo impulse response and the harmonizer at 8 channels, 48 kHz, as
// multiples of real time. The kernels run the variant the editor selects.
//
//   bench_time_space [seconds] [repetitions] [only]
//
// With `only`, just the rows whose name contains it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "dsp/cpu.h"
#include "common/EngineEffects.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/time_space_params.h"
#include "enginefilters/engine_filters.h"
#include "stereo_run.h"
#include "win32/bstr.h"

namespace {

namespace fx = sv::fx;
using namespace stereo_bench;

struct Case {
    const char* name;
    std::vector<std::string> soxEffect;
    const CLSID* clsid;
    Setup setup;
    // The stretcher library's command-line tool with the engine and options
    // the effect runs (empty: none); input and output are appended.
    std::vector<std::string> stretcherTool = {};
};

// The harmonizer's default voices over `seconds` of 8-channel 48 kHz noise
// in preview-sized blocks; answers how many times real time it ran.
double HarmonizerRealTime(long seconds)
{
    constexpr int kRate8 = 48000, kChannels8 = 8, kBlock = 4096;
    CComPtr<IAudioTransform> effect;
    if (FAILED(CoCreateInstance(CLSID_Harmonizer, effect))) return -1.0;
    effect->SetFormat(kRate8, kChannels8);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> source(static_cast<std::size_t>(kBlock * kChannels8) * 16);
    for (auto& v : source) v = noise(rng);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(kBlock * kChannels8));
    const double start = Now();
    effect->Reset();
    const long blocks = seconds * kRate8 / kBlock;
    for (long b = 0; b < blocks; ++b) {
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        const std::size_t from = static_cast<std::size_t>(b % 16) * kBlock * kChannels8;
        std::copy_n(source.data() + from, kBlock * kChannels8, static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        effect->Process(block, &result);
        SafeArrayDestroy(result);
    }
    SAFEARRAY* rest = nullptr;
    effect->Flush(&rest);
    SafeArrayDestroy(rest);
    SafeArrayDestroy(block);
    const double took = Now() - start;
    return static_cast<double>(blocks * kBlock) / kRate8 / took;
}

// A 5-second stereo room: decaying noise, written as a float WAV.
bool WriteImpulse(const std::string& path)
{
    SNDFILE* f = CreateWav(path, kRate, kChannels, SF_FORMAT_FLOAT);
    if (!f) return false;
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const long frames = 5L * kRate;
    std::vector<float> ir(static_cast<std::size_t>(frames) * kChannels);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c) ir[static_cast<std::size_t>(i * kChannels + c)] = noise(rng) * std::exp(-6.9f * i / frames);
    sf_writef_float(f, ir.data(), frames);
    sf_close(f);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const long seconds = argc > 1 ? std::max(1L, std::atol(argv[1])) : 3600;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string only = argc > 3 ? argv[3] : "";

    const std::string dir = NewBenchFolder("sv-tsbench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    // A registry of our own, so that the import filters are listed for the
    // convolution reverb without touching the user's.
    setenv("SONAVELLE_HOME", dir.c_str(), 1);
    EngineEffectsRegisterClasses();
    // The kernels' processor variant, chosen as the editor chooses it.
    DspSelectCpuVariant();
    EngineFiltersRegisterClasses();
    RegisterEngineFilters();

    const std::string input = dir + "/input.wav";
    const std::string impulse = dir + "/room.wav";
    std::printf("writing %ld s of stereo 16-bit audio ...\n", seconds);
    if (!WriteInput(input, seconds) || !WriteImpulse(impulse)) {
        std::fprintf(stderr, "cannot write the input files\n");
        return 1;
    }
    const std::vector<Case> cases = {
        {"tempo 2 / length 50 %", {"tempo", "2"}, &CLSID_TimeStretch,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::stretch::kLengthPercent, 50.0f); },
         {"rubberband", "-q", "--fine", "--realtime", "--centre-focus", "--time", "0.5"}},
        {"tempo 0.8 / length 125 %", {"tempo", "0.8"}, &CLSID_TimeStretch,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::stretch::kLengthPercent, 125.0f); },
         {"rubberband", "-q", "--fine", "--realtime", "--centre-focus", "--time", "1.25"}},
        {"pitch 300 / +3 semitones", {"pitch", "300"}, &CLSID_Transpose,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::transpose::kSemitones, 3.0f); },
         {"rubberband", "-q", "--fine", "--realtime", "--centre-focus", "--pitch-hq", "--pitch", "3"}},
        {"echo 300 ms, 40 % feedback", {"echos", "0.8", "0.9", "300", "0.4", "600", "0.16", "900", "0.064"}, &CLSID_Echo,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::echo::kDelayMs, 300.0f);
             p->SetParameter(fx::echo::kFeedbackPercent, 40.0f);
         }},
        {"reverb", {"reverb", "50", "50", "100"}, &CLSID_Reverb, [](IEffectParameters*, IAudioTransform*) {}},
        {"chorus 3 voices", {"chorus", "0.7", "0.9", "20", "0.4", "0.8", "4", "-s", "25", "0.3", "0.7", "4", "-t", "30", "0.3", "0.9", "4", "-s"},
         &CLSID_Chorus, [](IEffectParameters*, IAudioTransform*) {}},
        {"flanger", {"flanger"}, &CLSID_Flanger, [](IEffectParameters*, IAudioTransform*) {}},
    };
    // sox dithers its 16-bit output by default; -D leaves that out, which is
    // like for like with ours (no dither).
    PrintSoxTableHeading(30);
    const std::string toolOutput = dir + "/stretched.wav";
    for (const Case& c : cases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
        Timings sox, soxPlain, ours, tool;
        for (int r = 0; r < reps; ++r) {
            TimeSoxBothWays({input}, c.soxEffect, sox, soxPlain);
            ours.Add(RunOurs(*c.clsid, c.setup, input, seconds, false));
            if (!c.stretcherTool.empty()) {
                std::vector<std::string> args = c.stretcherTool;
                args.insert(args.end(), {input, toolOutput});
                tool.Add(RunTool(args));
                std::filesystem::remove(toolOutput);
            }
        }
        if (sox.Empty() || soxPlain.Empty() || ours.Empty()) {
            std::printf("%-30s did not run\n", c.name);
            continue;
        }
        PrintSoxTableRow(30, c.name, sox, soxPlain, ours);
        if (!c.stretcherTool.empty()) {
            if (!tool.Empty())
                std::printf("%-30s %8s %9s %8.2f  ours/tool %.2f, median %.2f, cpu %.2f\n", "  stretcher's own tool", "", "",
                            tool.Least(), ours.Least() / tool.Least(), ours.Median() / tool.Median(), ours.LeastCpu() / tool.LeastCpu());
            else std::printf("  stretcher's own tool (rubberband) did not run\n");
        }
        std::fflush(stdout);
    }
    // The convolution reverb with the 5-second stereo response.
    Timings convolution;
    for (int r = 0; r < reps && only.empty(); ++r) {
        convolution.Add(RunOurs(
            CLSID_ConvolutionReverb,
            [&](IEffectParameters*, IAudioTransform* t) {
                BSTR path = SysAllocString(impulse);
                CComPtr<IAudioTransform>(t).As<fx::IImpulseResponse>()->LoadImpulse(path);
                SysFreeString(path);
            },
            input, seconds, false));
    }
    if (only.empty() && !convolution.Empty())
        std::printf("%-30s %10s %10.2f  %.1f x real time (median %.1f)\n", "convolution, 5 s stereo IR", "-", convolution.Least(),
                    static_cast<double>(seconds) / convolution.Least(), static_cast<double>(seconds) / convolution.Median());
    const long harmonizerSeconds = std::min(seconds, 120L);
    if (only.empty() || std::string("harmonizer").find(only) != std::string::npos)
        std::printf("%-30s %.2f x real time (%ld s, 8 channels, 48 kHz)\n", "harmonizer, 2 voices", HarmonizerRealTime(harmonizerSeconds),
                harmonizerSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
