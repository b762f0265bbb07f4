// Figures of the processing tasks.
//
//   bench_tasks [--minutes N] [--skip-sox]
//
// 1. Resampler purity: a 1 kHz sine converted between rates, analysed with an
//    FFT over a whole number of periods, so the tone falls on one bin exactly
//    when the pitch is exact; every other bin is a stop-band or aliasing
//    product and is reported relative to the tone.
// 2. Resampler throughput on stereo audio, as a multiple of real time.
// 3. Reverse, mute, DC offset and mix paste over a whole stereo document of
//    N minutes (default 10), beside sox doing the same to a WAV file of the
//    same content, measured in the same run; the ratio is sox's time divided
//    by ours (above 1: faster than sox).
#include <fftw3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchsupport/bench_process.h"
#include "com/com.h"
#include "effecttasks/AudioResampler.h"
#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/MergeTask.h"
#include "effecttasks/MuteTask.h"
#include "effecttasks/ReverseTask.h"
#include "engine/engine.h"
#include "testsupport/audio_samples.h"
#include "testsupport/wav_file.h"
#include "win32/bstr.h"
#include "win32/profile.h"


namespace {

using Clock = std::chrono::steady_clock;


// Takes over the array: its floats are copied out and the array is destroyed, so the caller must
// not touch `block` afterwards. A null block gives an empty vector. The elements must be 4-byte
// floats, because the byte count is worked out from sizeof(float).
std::vector<float> TakeBlock(SAFEARRAY* block)
{
    std::vector<float> out;
    if (!block) return out;
    out.resize(static_cast<std::size_t>(SafeArrayGetTotalCount(block)));
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    if (!out.empty()) std::memcpy(out.data(), data, out.size() * sizeof(float));
    SafeArrayUnaccessData(block);
    SafeArrayDestroy(block);
    return out;
}

// Streams the input in pieces and drains the resampler after each one, then appends what Flush
// returns, so the parts stay in time order. A refused Init gives an empty vector, which Purity
// reports as a failure through its length check.
std::vector<float> ConvertMono(int from, int to, const std::vector<float>& input)
{
    CAudioResampler r;
    if (!r.Init(from, to, 1, 1)) return {};
    std::vector<float> out;
    for (std::size_t at = 0; at < input.size(); at += 16384) {
        // The last piece may be shorter: 132300 samples make eight pieces of 16384 and one of
        // 1228.
        const std::size_t n = std::min<std::size_t>(16384, input.size() - at);
        r.Write(input.data() + at, static_cast<std::int64_t>(n));
        auto part = TakeBlock(r.Read());
        out.insert(out.end(), part.begin(), part.end());
    }
    auto tail = TakeBlock(r.Flush());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Converts a `tone` Hz sine from `from` to `to` Hz and analyses one second
// of the output (to Hz points: 1 Hz per bin). Prints the strongest bin and
// the strongest other bin relative to the tone.
bool Purity(int from, int to, double tone)
{
    // Three seconds of input leave room for a one-second analysis window that touches neither the
    // start nor the end of the converted signal.
    std::vector<float> input(static_cast<std::size_t>(from) * 3);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * tone * static_cast<double>(i) / from));
    const std::vector<float> out = ConvertMono(from, to, input);
    const int n = to;
    // The window ends at 1.5 seconds, so asking for two seconds of output keeps half a second
    // between it and the end.
    if (out.size() < static_cast<std::size_t>(2 * n)) return false;
    // Skips the first half second. At 48000 Hz the frame is samples 24000 to 71999, and a tone of
    // a whole number of Hz completes whole periods in it, so no window function is needed.
    std::vector<float> frame(out.begin() + n / 2, out.begin() + n / 2 + n);
    // A real transform of n points yields bins 0 to n / 2, which is 24001 of them for n = 48000.
    std::vector<fftwf_complex> spectrum(static_cast<std::size_t>(n / 2 + 1));
    // FFTW_ESTIMATE plans without overwriting the arrays. The frame is already filled here, and a
    // measuring plan would destroy it.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, frame.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    int peak = 0;
    double peakPower = 0.0;
    std::vector<double> power(spectrum.size());
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        power[k] = static_cast<double>(spectrum[k][0]) * spectrum[k][0] + static_cast<double>(spectrum[k][1]) * spectrum[k][1];
        if (power[k] > peakPower) {
            peakPower = power[k];
            peak = static_cast<int>(k);
        }
    }
    double spur = 0.0;
    int spurBin = 0;
    // Starts at bin 1, so a constant offset is not counted as a spurious product.
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        if (static_cast<int>(k) == peak) continue;
        if (power[k] > spur) {
            spur = power[k];
            spurBin = static_cast<int>(k);
        }
    }
    // The floor of 1e-30 keeps the logarithm finite when every other bin is zero.
    const double spurDb = 10.0 * std::log10(std::max(spur, 1e-30) / peakPower);
    // A sine of amplitude 0.5 puts n / 4 into its bin, so the expected power is n * n / 16:
    // magnitude 12000 for n = 48000. 0 dB therefore means the tone kept its level.
    const double toneDb = 10.0 * std::log10(peakPower / (0.25 * n * n / 4.0));
    // Bins are 1 Hz apart, so the bin number compares directly with the tone. The level change in
    // toneDb is printed but does not decide the result.
    const bool ok = peak == static_cast<int>(tone) && spurDb <= -90.0;
    std::printf("purity %6d -> %6d Hz, %.0f Hz tone: peak at %d Hz (%+.3f dB), worst other product %.1f dB at %d Hz  %s\n",
                from, to, tone, peak, toneDb, spurDb, spurBin, ok ? "ok" : "FAIL");
    return ok;
}

// Products of a tone above the new Nyquist frequency, relative to the tone's input level.
bool Aliasing(int from, int to, double tone)
{
    std::vector<float> input(static_cast<std::size_t>(from) * 3);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * tone * static_cast<double>(i) / from));
    const std::vector<float> out = ConvertMono(from, to, input);
    double energy = 0.0;
    // Measures the same stretch as Purity, from 0.5 to 1.5 seconds of output, so the onset and the
    // end of the tone stay out of the figure.
    const std::size_t begin = static_cast<std::size_t>(to) / 2;
    const std::size_t end = begin + static_cast<std::size_t>(to);
    for (std::size_t i = begin; i < end && i < out.size(); ++i) energy += static_cast<double>(out[i]) * out[i];
    const double rms = std::sqrt(energy / static_cast<double>(to));
    // The reference is the RMS of the input sine, about 0.354, so -90 dB is an RMS near 1.1e-5.
    // The floor makes pure silence read about -291 dB instead of minus infinity.
    const double db = 20.0 * std::log10(std::max(rms, 1e-15) / (0.5 / std::sqrt(2.0)));
    std::printf("alias  %6d -> %6d Hz, %.0f Hz tone: what comes through %.1f dB  %s\n", from, to, tone, db,
                db <= -90.0 ? "ok" : "FAIL");
    return db <= -90.0;
}

// Times about 120 seconds of stereo noise going through the resampler. The copying and freeing
// done by TakeBlock is inside the measured time.
void Throughput(int from, int to)
{
    const std::int64_t frames = std::int64_t{from} * 120;
    std::vector<float> block(16384 * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    // The noise is made once, before the clock starts, and the same block is fed again and again,
    // so generating it costs nothing in the figure.
    for (auto& v : block) v = value(rng);
    CAudioResampler r;
    r.Init(from, to, 2, 2);
    const auto t0 = Clock::now();
    std::int64_t out = 0;
    // Only whole blocks are written, so the count rounds up: 5292000 frames at 44100 Hz become 323
    // blocks, or 5292032 frames.
    for (std::int64_t done = 0; done < frames; done += 16384) {
        r.Write(block.data(), 16384);
        // TakeBlock counts floats, and halving that gives stereo frames.
        out += static_cast<std::int64_t>(TakeBlock(r.Read()).size()) / 2;
    }
    out += static_cast<std::int64_t>(TakeBlock(r.Flush()).size()) / 2;
    const double s = SecondsSince(t0);
    std::printf("speed  %6d -> %6d Hz stereo: %.1f x real time (%lld frames out)\n", from, to,
                static_cast<double>(frames) / from / s, static_cast<long long>(out));
}

// ---- tasks beside sox ------------------------------------------------------

constexpr LONG kRate = 44100;
constexpr SHORT kChannels = 2;

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples)
{
    svtest::WriteWavFile(path, samples, kChannels, kRate);
}

// A tone with noise and an offset, as 16-bit samples.
std::vector<std::int16_t> MakeSignal(std::int64_t frames, unsigned seed, double tone)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * kChannels));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Offset, tone and noise add up to at most 0.05 + 0.4 + 0.05 = 0.5, so the 16-bit
        // conversion cannot overflow. The 0.05 offset is what the dcshift of -0.05 in the sox row
        // takes away.
        const double v = 0.05 + 0.4 * std::sin(2.0 * M_PI * tone * static_cast<double>(i) / kRate);
        // The channels share the tone but draw their own noise, so left and right differ.
        for (int c = 0; c < kChannels; ++c)
            out[static_cast<std::size_t>(i * kChannels + c)] = static_cast<std::int16_t>(std::lround((v + noise(rng)) * 32767.0));
    }
    return out;
}

CComPtr<IAudioData> MakeDocument(const std::vector<std::int16_t>& samples)
{
    // Reads `samples` by reference, so the vector must outlive every use of this function object.
    auto sample = [&samples](std::int64_t frame, int channel) {
        return static_cast<float>(samples[static_cast<std::size_t>(frame * kChannels + channel)]) * (1.0f / 32767.0f);
    };
    const auto frames = static_cast<std::int64_t>(samples.size() / kChannels);
    return AudioDataWith(StorageWith(kRate, kChannels, frames, sample, 16, 65536), kRate, kChannels, 16);
}


// Runs a task over the document and puts its result in place as the
// document would; the time of both.
double RunTask(IAudioTask& task, CBaseTask& body, IAudioData* audio, ITempStorage* storage)
{
    const auto t0 = Clock::now();
    // Start, Wait and OnFinished must run in this order: the result is read only once the body has
    // ended. `task` and `body` are the same object, seen through two types.
    task.Start();
    body.Wait(INFINITE);
    task.OnFinished();
    CSection range;
    // Without a result range the document is left as it is, and the time covers the processing
    // alone.
    if (task.GetResultRange(range)) {
        CComPtr<IAudioSource> content;
        storage->GetSource(&content);
        LONGLONG frames = 0;
        content->GetLength(&frames);
        CComBSTR name(task.GetDescription().c_str());
        // The delete and the insert sit in one edit. The new content goes in where the old range
        // began, and its length comes from the storage, so it need not equal the length removed.
        audio->BeginEdit(1, name);
        audio->Delete(range.m_nStart, range.m_nEnd);
        audio->InsertRange(range.m_nStart, content, 0, frames);
        audio->EndEdit();
    }
    return SecondsSince(t0);
}

void CompareWithSox(double minutes, const std::string& folder)
{
    const auto frames = static_cast<std::int64_t>(minutes * 60.0 * kRate);
    std::printf("\ntasks over a %.0f-minute stereo 16-bit 44100 Hz document (%lld frames)\n", minutes,
                static_cast<long long>(frames));
    const auto main = MakeSignal(frames, 1, 1000.0);
    const auto other = MakeSignal(frames, 2, 660.0);
    const std::string in = folder + "/in.wav";
    const std::string clip = folder + "/clip.wav";
    const std::string out = folder + "/out.wav";
    // Both WAV files are written before any row runs, from the same samples the documents are
    // built from, and outside the timing.
    WriteWav(in, main);
    WriteWav(clip, other);
    auto clipboard = MakeDocument(other);

    // `sox` holds the arguments for RunSox; `make` builds the matching task for the document and
    // storage given to it.
    struct Row {
        const char* name;
        std::vector<std::string> sox;
        std::function<std::unique_ptr<CProcessingTask>(IAudioData*, ITempStorage*)> make;
    };
    const CSection all(0, frames);
    // The lambdas capture `all` and `clipboard` by reference, so the rows may not outlive this
    // function.
    const Row rows[] = {
        {"reverse", {in, out, "reverse"},
         [&](IAudioData* a, ITempStorage* s) {
             // The sink is another interface of the storage that RunTask later reads the result
             // from.
             return std::make_unique<CReverseTask>(a, CComPtr<ITempStorage>(s).As<IAudioSink>(), all, 3);
         }},
        {"mute", {in, out, "vol", "0"},
         [&](IAudioData* a, ITempStorage* s) { return std::make_unique<CMuteTask>(all, CTaskDocument{a, s}, 3); }},
        {"dc offset", {in, out, "dcshift", "-0.05"},
         [&](IAudioData* a, ITempStorage* s) {
             return std::make_unique<CDCOffsetTask>(a, CComPtr<ITempStorage>(s).As<IAudioSink>(), all, 3);
         }},
        {"mix paste", {"-m", in, clip, out},
         [&](IAudioData* a, ITempStorage* s) {
             return std::make_unique<CMergeTask>(CTaskDocument{a, s}, clipboard, 3, all, 3, CMergeTask::ModeMix, false,
                                                 0.5f, 0.5f);
         }},
    };
    for (const auto& row : rows) {
        // Each row gets a new document and storage, since RunTask edits the document and the next
        // task must start from the original signal.
        auto audio = MakeDocument(main);
        CComPtr<ITempStorage> storage;
        CoCreateInstance(CLSID_TempStorage, storage);
        auto task = row.make(audio, storage);
        const double ours = RunTask(*task, *task, audio, storage);
        const double sox = RunSox(row.sox);
        std::filesystem::remove(out);
        // A sox time of 3 s against 2 s here gives 1.50. A row below 0.5 is only marked in the
        // output and leaves the exit code alone.
        std::printf("%-10s ours %6.2f s, sox %6.2f s, ratio (sox / ours) %.2f  %s\n", row.name, ours, sox, sox / ours,
                    sox / ours >= 0.5 ? "ok" : "BELOW 0.5");
    }
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 10.0;
    bool sox = true;
    for (int i = 1; i < argc; ++i) {
        // The value is consumed with its option; a trailing --minutes without a value keeps the
        // default.
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--skip-sox") == 0) sox = false;
    }
    // Private settings and temporary folder for the engine.
    const std::string dir = NewBenchFolder("bench_tasks");
    if (dir.empty()) return 1;
    const char* folder = dir.c_str();
    // Set before the engine starts and before the profile string is written, so that both come
    // after the change of home folder.
    setenv("SONAVELLE_HOME", folder, 1);
    CoInitialize();
    // Registration has to come before CompareWithSox creates its temporary storage by class id.
    EngineRegisterClasses();
    WriteProfileString("Directories", "Temporary", folder);

    bool ok = true;
    // `&=` does not short-circuit, so every check runs and prints its line even after an earlier
    // one failed.
    ok &= Purity(44100, 48000, 1000);
    ok &= Purity(48000, 44100, 1000);
    ok &= Purity(8000, 192000, 1000);
    ok &= Purity(44100, 96000, 1000);
    // 15000 Hz lies above the new limit of 11025 Hz and would fold back to 7050 Hz if it were not
    // filtered out.
    ok &= Aliasing(44100, 22050, 15000);
    // A tight case: 23000 Hz is just 950 Hz above the new limit of 22050 Hz and would fold to
    // 21100 Hz.
    ok &= Aliasing(48000, 44100, 23000);
    Throughput(44100, 48000);
    Throughput(48000, 44100);
    // 44100 and 44101 share no common factor, so the ratio cannot be reduced as 44100 to 48000
    // can, to 147 : 160.
    Throughput(44100, 44101);
    if (sox) CompareWithSox(minutes, folder);
    std::error_code ec;
    // With the error code overload a failed cleanup neither throws nor changes the exit code,
    // which depends on the purity and aliasing checks.
    std::filesystem::remove_all(folder, ec);
    return ok ? 0 : 1;
}
