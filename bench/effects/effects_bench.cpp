// Speed of the engine's built-in effects against sox: for every effect that
// sox also has, the same work on the same stereo file (16-bit, 44.1 kHz,
// an hour by default) in the same run: decode, process, encode to 16 bits
// and write to /dev/null. sox runs as a child process (argv, no shell).
//
//   bench_effects [seconds] [repetitions] [only]
//
// With `only`, just the rows whose name contains it.
//
// Prints one line per effect: sox's time with its default dither and
// without (-D), ours, and ours against both, from the least of the
// repetitions of each (runs interleaved so all see the same load), then the
// same against sox -D from the medians and from the least processor time.
// The kernels run the processor variant the editor selects.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "com/com.h"
#include "dsp/cpu.h"
#include "common/EngineEffects.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "stereo_run.h"

namespace {

namespace fx = sv::fx;
using namespace stereo_bench;

struct Case {
    const char* name;
    std::vector<std::string> soxEffect; // after the input and output
    const CLSID* clsid;
    Setup setup;
    bool generator = false;
};

} // namespace

int main(int argc, char** argv)
{
    const long seconds = argc > 1 ? std::max(1L, std::atol(argv[1])) : 3600;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string only = argc > 3 ? argv[3] : "";
    EngineEffectsRegisterClasses();
    // The kernels' processor variant, chosen as the editor chooses it.
    DspSelectCpuVariant();

    // A private folder for the input, removed at the end.
    const std::string dir = NewBenchFolder("sv-fxbench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string input = dir + "/input.wav";
    std::printf("writing %ld s of stereo 16-bit audio ...\n", seconds);
    if (!WriteInput(input, seconds)) {
        std::fprintf(stderr, "cannot write %s\n", input.c_str());
        return 1;
    }
    const std::string secs = std::to_string(seconds);
    const std::vector<Case> cases = {
        {"vol -6dB", {"vol", "-6dB"}, &CLSID_AdjustVolume,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::volume::kGainDb, -6.0f); }},
        {"fade t 5 <len> 5", {"fade", "t", "5", secs, "5"}, &CLSID_Fades,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::fades::kInMs, 5000.0f);
             p->SetParameter(fx::fades::kFadeOut, 1.0f);
             p->SetParameter(fx::fades::kOutMs, 5000.0f);
         }},
        {"remix 2 1", {"remix", "2", "1"}, &CLSID_ChannelMixer,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::mixer::MatrixIndex(0, 0), 0.0f);
             p->SetParameter(fx::mixer::MatrixIndex(0, 1), 1.0f);
             p->SetParameter(fx::mixer::MatrixIndex(1, 0), 1.0f);
             p->SetParameter(fx::mixer::MatrixIndex(1, 1), 0.0f);
         }},
        {"compand 4:1 above -20 dB", {"compand", "0.01,0.2", "6:-60,-60,-20,-20,0,-15", "0", "-90", "0"}, &CLSID_DynamicProcessor,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::dynamics::kThresholdDb, -20.0f);
             p->SetParameter(fx::dynamics::kRatio, 4.0f);
             p->SetParameter(fx::dynamics::kKneeDb, 6.0f);
             p->SetParameter(fx::dynamics::kAttackMs, 10.0f);
             p->SetParameter(fx::dynamics::kReleaseMs, 200.0f);
         }},
        {"mcompand 3 bands", {"mcompand", "0.01,0.2 6:-60,-60,-20,-20,0,-15", "200", "0.01,0.2 6:-60,-60,-20,-20,0,-15", "5000",
                              "0.01,0.2 6:-60,-60,-20,-20,0,-15"},
         &CLSID_MultibandCompressor,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::multiband::kCrossover1Hz, 200.0f);
             p->SetParameter(fx::multiband::kCrossover2Hz, 5000.0f);
             for (int b = 0; b < 3; ++b) {
                 p->SetParameter(fx::multiband::BandIndex(b, fx::multiband::kThresholdDb), -20.0f);
                 p->SetParameter(fx::multiband::BandIndex(b, fx::multiband::kRatio), 4.0f);
                 p->SetParameter(fx::multiband::BandIndex(b, fx::multiband::kAttackMs), 10.0f);
                 p->SetParameter(fx::multiband::BandIndex(b, fx::multiband::kReleaseMs), 200.0f);
             }
         }},
        {"gain -l 6", {"gain", "-l", "6"}, &CLSID_Limiter,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::limiter::kInputGainDb, 6.0f);
             p->SetParameter(fx::limiter::kCeilingDb, 0.0f);
         }},
        {"overdrive 20", {"overdrive", "20"}, &CLSID_Distortion,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::distortion::kDriveDb, 20.0f); }},
        {"equalizer 1000 1q +6", {"equalizer", "1000", "1q", "+6"}, &CLSID_Equalizer,
         [](IEffectParameters* p, IAudioTransform*) {
             p->SetParameter(fx::eq::BandIndex(3, fx::eq::kFreqHz), 1000.0f);
             p->SetParameter(fx::eq::BandIndex(3, fx::eq::kQ), 1.0f);
             p->SetParameter(fx::eq::BandIndex(3, fx::eq::kGainDb), 6.0f);
         }},
        {"riaa", {"riaa"}, &CLSID_PhonoFilter, [](IEffectParameters*, IAudioTransform*) {}},
        {"synth <len> sine 1000", {"synth", secs, "sine", "1000"}, &CLSID_SignalGenerator,
         [](IEffectParameters* p, IAudioTransform*) { p->SetParameter(fx::generator::kLevelDb, 0.0f); }, true},
    };
    // sox dithers its 16-bit output by default; -D leaves that out, which is
    // like for like with ours (no dither).
    PrintSoxTableHeading(28);
    for (const Case& c : cases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
        Timings sox, soxPlain, ours;
        for (int r = 0; r < reps; ++r) {
            const std::vector<std::string> from =
                c.generator ? std::vector<std::string>{"-n", "-r", "44100", "-c", "2", "-b", "16"} : std::vector<std::string>{input};
            TimeSoxBothWays(from, c.soxEffect, sox, soxPlain);
            ours.Add(RunOurs(*c.clsid, c.setup, input, seconds, c.generator));
        }
        if (sox.Empty() || soxPlain.Empty() || ours.Empty()) {
            std::printf("%-28s did not run\n", c.name);
            continue;
        }
        PrintSoxTableRow(28, c.name, sox, soxPlain, ours);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
