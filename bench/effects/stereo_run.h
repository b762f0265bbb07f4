#pragma once
// What the effects benches share: the stereo 16-bit input they write, one
// timed run of a tool of the machine (sox, the stretcher library's own tool)
// and one timed run of an engine effect over the same file with the same
// decode and encode, and the figures kept over repetitions (least and
// median seconds of the clock, least seconds of processor time).
//
// On a shared machine the clock counts the time other work took the
// processor away; the processor time (user and system, of the child for a
// tool, of this process for ours: both run on one thread) counts only the
// run's own work and so varies far less from run to run.
//
// Our side reads the file as 16-bit integers, as the editor's import does,
// and decodes and encodes with the engine's own sample codec (steps of
// 1/32767, rounding to nearest, clipping to the 16-bit range), the work a
// tool does on its side; the result goes to /dev/null.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "sample_codec.h"

namespace stereo_bench {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr sf_count_t kBlockFrames = 65536;

inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds this process has used.
inline double ProcessorNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One run: seconds of the clock and of the processor; negative when the run
// failed.
struct Took {
    double wall = -1.0;
    double cpu = -1.0;
};

// Music-like test material: pink-ish noise under a few tones with a level
// that moves, so the dynamics effects have work to do.
inline bool WriteInput(const std::string& path, long seconds)
{
    SNDFILE* f = CreateWav(path, kRate, kChannels, SF_FORMAT_PCM_16);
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

// Runs args[0], found on the PATH, with its output thrown away (argv, no
// shell); what it took, or a failed Took when it did not run or failed.
inline Took RunTool(const std::vector<std::string>& args)
{
    const ProgramRun run = RunProgramTimed(args, ProgramOutput::Discarded);
    if (!run.ok) return {};
    return {run.wallSeconds, run.cpuSeconds};
}

using Setup = std::function<void(IEffectParameters*, IAudioTransform*)>;

// Our effect over the file (or over silence of the same length when
// `generate`); what it took, or a failed Took when the effect or the file is
// not there.
inline Took RunOurs(REFCLSID clsid, const Setup& setup, const std::string& input, long seconds, bool generate)
{
    CComPtr<IAudioTransform> effect;
    if (FAILED(CoCreateInstance(clsid, effect))) return {};
    effect->SetFormat(kRate, kChannels);
    effect->SetSection(0, static_cast<LONGLONG>(seconds) * kRate);
    setup(effect.As<IEffectParameters>(), effect);
    const double start = Now();
    const double startCpu = ProcessorNow();
    effect->Reset();
    SF_INFO info{};
    SNDFILE* in = generate ? nullptr : sf_open(input.c_str(), SFM_READ, &info);
    if (!generate && !in) return {};
    FILE* out = std::fopen("/dev/null", "wb");
    std::vector<short> pcm, raw(static_cast<std::size_t>(kBlockFrames * kChannels));
    auto write = [&](SAFEARRAY* result) {
        void* data = nullptr;
        SafeArrayAccessData(result, &data);
        const auto count = static_cast<std::size_t>(SafeArrayGetTotalCount(result));
        pcm.resize(count);
        sv::engine::EncodeSamples(static_cast<const float*>(data), count, kChannels, 16,
                                  reinterpret_cast<std::uint8_t*>(pcm.data()), nullptr);
        std::fwrite(pcm.data(), sizeof(short), count, out);
        SafeArrayUnaccessData(result);
        SafeArrayDestroy(result);
    };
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
            sv::engine::DecodeSamples(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                      static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * kChannels), 16,
                                      static_cast<float*>(data));
        }
        SafeArrayUnaccessData(block);
        SAFEARRAY* result = nullptr;
        effect->Process(block, &result);
        if (result) write(result);
        done += n;
    }
    SAFEARRAY* rest = nullptr;
    effect->Flush(&rest);
    if (rest) write(rest);
    SafeArrayDestroy(block);
    if (in) sf_close(in);
    std::fclose(out);
    return {Now() - start, ProcessorNow() - startCpu};
}

// The repetitions of one side of a row: the least clock time is the run
// least disturbed by the machine's other work, the median the typical one;
// the least processor time is the work itself.
class Timings {
public:
    void Add(const Took& took)
    {
        if (took.wall > 0 && took.cpu >= 0) runs_.push_back(took);
    }
    bool Empty() const { return runs_.empty(); }
    double Least() const { return Lowest(&Took::wall); }
    double LeastCpu() const { return Lowest(&Took::cpu); }
    double Median() const
    {
        if (runs_.empty()) return 0.0;
        std::vector<double> sorted;
        for (const Took& t : runs_) sorted.push_back(t.wall);
        std::sort(sorted.begin(), sorted.end());
        const std::size_t mid = sorted.size() / 2;
        return sorted.size() % 2 != 0 ? sorted[mid] : 0.5 * (sorted[mid - 1] + sorted[mid]);
    }

private:
    double Lowest(double Took::*field) const
    {
        double least = 0.0;
        for (const Took& t : runs_)
            if (least == 0.0 || t.*field < least) least = t.*field;
        return least;
    }
    std::vector<Took> runs_;
};

// sox over `input` (the arguments that name it) into /dev/null through
// `effect`, run once with the dither it gives a 16-bit output by default and
// once without (-D, like for like with ours); each run added to its side.
inline void TimeSoxBothWays(const std::vector<std::string>& input, const std::vector<std::string>& effect,
                            Timings& dithered, Timings& plain)
{
    for (bool dither : {true, false}) {
        std::vector<std::string> args = {"sox"};
        if (!dither) args.push_back("-D");
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), {"-t", "wav", "/dev/null"});
        args.insert(args.end(), effect.begin(), effect.end());
        (dither ? dithered : plain).Add(RunTool(args));
    }
}

// The table of sox against ours: its heading, and the row of one effect;
// the effect's name takes `nameWidth` characters.
inline void PrintSoxTableHeading(int nameWidth)
{
    std::printf("%-*s %8s %9s %8s %9s %11s %12s %9s\n", nameWidth, "effect", "sox s", "sox -D s", "ours s", "ours/sox",
                "ours/sox -D", "median ratio", "cpu ratio");
}

inline void PrintSoxTableRow(int nameWidth, const char* name, const Timings& sox, const Timings& soxPlain,
                             const Timings& ours)
{
    std::printf("%-*s %8.2f %9.2f %8.2f %9.2f %11.2f %12.2f %9.2f\n", nameWidth, name, sox.Least(), soxPlain.Least(),
                ours.Least(), ours.Least() / sox.Least(), ours.Least() / soxPlain.Least(), ours.Median() / soxPlain.Median(),
                ours.LeastCpu() / soxPlain.LeastCpu());
}

} // namespace stereo_bench
