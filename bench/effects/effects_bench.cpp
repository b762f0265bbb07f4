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
// without (-D), ours, and ours against both (the best of the repetitions of
// each, runs interleaved so all see the same load). The kernels run the
// processor variant the editor selects.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "com/com.h"
#include "dsp/cpu.h"
#include "common/EngineEffects.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "sample_codec.h"

extern char** environ;

namespace {

namespace fx = sv::fx;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr sf_count_t kBlockFrames = 65536;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Music-like test material: pink-ish noise under a few tones with a level
// that moves, so the dynamics effects have work to do.
bool WriteInput(const std::string& path, long seconds)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * kChannels);
    float lp[kChannels] = {};
    const long total = seconds * kRate;
    for (long done = 0; done < total;) {
        const long n = std::min<long>(kBlockFrames, total - done);
        for (long i = 0; i < n; ++i) {
            const double t = static_cast<double>(done + i) / kRate;
            const float level = static_cast<float>(0.25 + 0.2 * std::sin(2.0 * 3.14159265 * 0.1 * t));
            for (int c = 0; c < kChannels; ++c) {
                lp[c] += 0.05f * (noise(rng) - lp[c]);
                const float tone = static_cast<float>(0.3 * std::sin(2.0 * 3.14159265 * (220.0 + 110.0 * c) * t));
                block[static_cast<std::size_t>(i * kChannels + c)] = level * (2.0f * lp[c] + tone);
            }
        }
        sf_writef_float(f, block.data(), n);
        done += n;
    }
    sf_close(f);
    return true;
}

double RunSox(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = Now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sox", &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1.0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    const double took = Now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1.0;
}

// 16-bit samples to and from the engine's floats with the engine's own codec
// (the steps of 1/32767 its import, storage and export use; rounding to
// nearest and clipping to the 16-bit range, as an export does).
void Decode16(const std::vector<short>& pcm, std::size_t count, float* out)
{
    sv::engine::DecodeSamples(reinterpret_cast<const std::uint8_t*>(pcm.data()), count, 16, out);
}

void Encode16(FILE* out, const float* data, std::size_t count, std::vector<short>& pcm)
{
    pcm.resize(count);
    sv::engine::EncodeSamples(data, count, kChannels, 16, reinterpret_cast<std::uint8_t*>(pcm.data()), nullptr);
    std::fwrite(pcm.data(), sizeof(short), count, out);
}

// Our effect over the file (or over silence of the same length when
// `generate`), with the same decode and encode as sox: the file read as
// 16-bit integers as the editor's import reads it, the result encoded by the
// engine's codec.
double RunOurs(REFCLSID clsid, const std::function<void(IEffectParameters*, IAudioTransform*)>& setup, const std::string& input,
               long seconds, bool generate)
{
    CComPtr<IAudioTransform> effect;
    if (FAILED(CoCreateInstance(clsid, effect))) return -1.0;
    effect->SetFormat(kRate, kChannels);
    effect->SetSection(0, static_cast<LONGLONG>(seconds) * kRate);
    setup(effect.As<IEffectParameters>(), effect);
    const double start = Now();
    effect->Reset();
    SF_INFO info{};
    SNDFILE* in = generate ? nullptr : sf_open(input.c_str(), SFM_READ, &info);
    if (!generate && !in) return -1.0;
    FILE* out = std::fopen("/dev/null", "wb");
    std::vector<short> pcm, raw(static_cast<std::size_t>(kBlockFrames * kChannels));
    const long total = seconds * kRate;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(kBlockFrames * kChannels));
    for (long done = 0; done < total;) {
        const long n = std::min<long>(kBlockFrames, total - done);
        if (n != kBlockFrames) {
            SafeArrayDestroy(block);
            block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n * kChannels));
        }
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        if (in) {
            const sf_count_t got = sf_readf_short(in, raw.data(), n);
            Decode16(raw, static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * kChannels), static_cast<float*>(data));
        }
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        effect->Process(block, &result);
        if (result) {
            SafeArrayAccessData(result, &data);
            Encode16(out, static_cast<float*>(data), static_cast<std::size_t>(SafeArrayGetTotalCount(result)), pcm);
            SafeArrayUnaccessData(result);
            SafeArrayDestroy(result);
        }
        done += n;
    }
    SAFEARRAY* rest = nullptr;
    effect->Flush(&rest);
    SafeArrayDestroy(rest);
    SafeArrayDestroy(block);
    if (in) sf_close(in);
    std::fclose(out);
    return Now() - start;
}

struct Case {
    const char* name;
    std::vector<std::string> soxEffect; // after the input and output
    const CLSID* clsid;
    std::function<void(IEffectParameters*, IAudioTransform*)> setup;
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
    std::string base = std::filesystem::temp_directory_path().string() + "/sv-fxbench-XXXXXX";
    std::vector<char> dirName(base.begin(), base.end());
    dirName.push_back('\0');
    if (!mkdtemp(dirName.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirName.data();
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
    std::printf("%-28s %8s %9s %8s %9s %11s\n", "effect", "sox s", "sox -D s", "ours s", "ours/sox", "ours/sox -D");
    for (const Case& c : cases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
        double soxBest = 1e30, soxPlainBest = 1e30, oursBest = 1e30;
        for (int r = 0; r < reps; ++r) {
            for (bool dither : {true, false}) {
                std::vector<std::string> args = {"sox"};
                if (!dither) args.push_back("-D");
                if (c.generator) args.insert(args.end(), {"-n", "-r", "44100", "-c", "2", "-b", "16"});
                else args.push_back(input);
                args.insert(args.end(), {"-t", "wav", "/dev/null"});
                args.insert(args.end(), c.soxEffect.begin(), c.soxEffect.end());
                const double s = RunSox(args);
                if (s > 0) (dither ? soxBest : soxPlainBest) = std::min(dither ? soxBest : soxPlainBest, s);
            }
            const double o = RunOurs(*c.clsid, c.setup, input, seconds, c.generator);
            if (o > 0) oursBest = std::min(oursBest, o);
        }
        std::printf("%-28s %8.2f %9.2f %8.2f %9.2f %11.2f\n", c.name, soxBest, soxPlainBest, oursBest, oursBest / soxBest,
                    oursBest / soxPlainBest);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
