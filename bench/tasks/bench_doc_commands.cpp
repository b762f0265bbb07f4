// Figures of the document commands' tasks, beside sox in the same run.
//
//   bench_doc_commands [--minutes N] [--long-minutes M] [--skip-sox]
//
// 1. Normalize (peak to -1 dB) of an N-minute (default 60) stereo 44.1 kHz
//    recording beside `sox in.wav -e floating-point -b 32 out.wav norm -1`:
//    the time of both, the peak reached, and the largest difference between
//    the two results in dBFS.
// 2. RMS measurement of N minutes of stereo white noise against a sum of
//    squares in double precision, in dB.
// 3. The average-spectrum noise analysis of the recording of 1 beside
//    `sox in.wav -n noiseprof`.
// 4. The noise-floor analysis and the track detection on an M-minute
//    (default 180) recording: times only.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "benchsupport/doc_seams.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "com/com.h"
#include "effecttasks/NoiseAnalysisTask.h"
#include "effecttasks/NormalizeTask.h"
#include "engine/engine.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"
#include "win32/profile.h"


namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Frames per chunk when documents are written and read back; with two channels a chunk is 131,072
// floats, or 512 KiB.
constexpr std::int64_t kChunkFrames = 65536;



// Makes an engine document of `frames` stereo frames from `next` (which fills
// a chunk of interleaved samples) at `bits`, and optionally a 16-bit WAV file
// of the same samples.
CComPtr<IAudioData> MakeDocument(std::int64_t frames, int bits, const std::function<void(float*, std::int64_t)>& next,
                                 const std::string& wavPath = {})
{
    CComPtr<IAudioData> audio;
    CComPtr<ITempStorage> storage;
    if (FAILED(CoCreateInstance(CLSID_AudioData, audio)) || FAILED(CoCreateInstance(CLSID_TempStorage, storage)))
        return nullptr;
    audio->SetFormat(kRate, kChannels, SHORT(bits));
    storage->SetFormat(kRate, kChannels);
    storage->SetSampleFormat(SHORT(bits), DITHER_NONE);
    SNDFILE* wav = nullptr;
    if (!wavPath.empty()) {
        wav = CreateWav(wavPath, kRate, kChannels, SF_FORMAT_PCM_16);
        // Our samples are exact 16-bit steps: no clipping or rounding.
        sf_command(wav, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    }
    auto sink = storage.As<IAudioSink>();
    // Writing goes between Begin and End, and the source is fetched only after End, when all
    // chunks are in the storage.
    sink->Begin();
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(kChunkFrames * kChannels));
    for (std::int64_t done = 0; done < frames; done += kChunkFrames) {
        const std::int64_t n = std::min(kChunkFrames, frames - done);
        // The last chunk is usually shorter: 60 minutes are 158,760,000 frames, so 2422 full
        // chunks leave 31,808 frames, or 63,616 values. The array is resized before its data is
        // accessed, because SafeArrayRedim fails on a locked array.
        SAFEARRAYBOUND bound{ULONG(n * kChannels), 0};
        SafeArrayRedim(block, &bound);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        next(static_cast<float*>(data), n);
        if (wav) sf_writef_float(wav, static_cast<float*>(data), n);
        // Unlocked before the sink gets the array and before the next pass resizes it.
        SafeArrayUnaccessData(block);
        sink->Write(block);
    }
    SafeArrayDestroy(block);
    sink->End();
    if (wav) sf_close(wav);
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    audio->Append(source, 0, frames);
    return audio;
}

// A tone with noise, on 16-bit steps (value / 32768), as sox reads them.
std::function<void(float*, std::int64_t)> Signal(unsigned seed)
{
    // Generator and position are held by shared pointers, so copies of the returned function
    // continue one sequence instead of each starting again.
    auto rng = std::make_shared<std::mt19937>(seed);
    auto position = std::make_shared<std::int64_t>(0);
    return [rng, position](float* out, std::int64_t frames) {
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        // The position runs on from chunk to chunk, so the tone has no phase jump at chunk
        // borders.
        for (std::int64_t i = 0; i < frames; ++i, ++*position) {
            const double v = 0.3 * std::sin(2.0 * M_PI * 1000.0 * double(*position) / kRate);
            // Both channels carry the same tone but draw their own noise. The sum stays within
            // 0.35, so the largest step is about 11,468 of 32,767 and nothing clips.
            for (int c = 0; c < kChannels; ++c)
                out[i * kChannels + c] = float(std::lround((v + noise(*rng)) * 32767.0)) / 32768.0f;
        }
    };
}

// Runs a task to its end; its time.
double RunTask(CBaseTask& task)
{
    // The time runs from Start until the task has ended, so the work the task does on its own
    // thread is included.
    const auto t0 = Clock::now();
    task.Start();
    task.Wait(INFINITE);
    return SecondsSince(t0);
}

// Also times the average-spectrum analysis, which uses the same document and WAV file; that is why
// in.wav is removed only at the end. Without sox its times are -1 and the comparison of samples is
// left out.
void Normalize(double minutes, const std::string& folder, bool sox)
{
    const auto frames = std::int64_t(minutes * 60.0 * kRate);
    std::printf("normalize to -1 dB peak, %.0f-minute stereo 44.1 kHz recording (%lld frames)\n", minutes,
                (long long)frames);
    const std::string in = folder + "/in.wav", out = folder + "/sox_norm.wav";
    auto audio = MakeDocument(frames, 16, Signal(1), in);
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    // -1 dB as a linear factor: 10^(-1/20), about 0.8913.
    const float target = float(std::pow(10.0, -1.0 / 20.0));
    CNormalizeTask task(audio, storage.As<IAudioSink>(), CSection(0, frames), 3, target, false);
    const double ours = RunTask(task);
    const double soxTime = sox ? RunSox({in, "-e", "floating-point", "-b", "32", out, "norm", "-1"}) : -1.0;
    // Our peak, and the largest difference from sox's output.
    CComPtr<IAudioSource> result;
    storage->GetSource(&result);
    AUDIOREADER reader = 0;
    result->OpenReader(&reader);
    SF_INFO info{};
    SNDFILE* theirs = sox ? sf_open(out.c_str(), SFM_READ, &info) : nullptr;
    std::vector<float> theirBlock(std::size_t(kChunkFrames * kChannels));
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(kChunkFrames * kChannels));
    float peak = 0.0f, difference = 0.0f;
    for (std::int64_t done = 0; done < frames; done += kChunkFrames) {
        // Our result and sox's file are read in step, n frames from each per pass, so that equal
        // indexes in the two blocks belong to the same frame and channel.
        const std::int64_t n = std::min(kChunkFrames, frames - done);
        SAFEARRAYBOUND bound{ULONG(n * kChannels), 0};
        SafeArrayRedim(block, &bound);
        result->Read(reader, block);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        const float* f = static_cast<const float*>(data);
        if (theirs) sf_readf_float(theirs, theirBlock.data(), n);
        for (std::int64_t i = 0; i < n * kChannels; ++i) {
            // Taken over the samples of both channels, so this is the peak of the whole recording
            // and not one per channel.
            peak = std::max(peak, std::fabs(f[i]));
            if (theirs) difference = std::max(difference, std::fabs(f[i] - theirBlock[std::size_t(i)]));
        }
        SafeArrayUnaccessData(block);
    }
    SafeArrayDestroy(block);
    result->CloseReader(reader);
    if (theirs) sf_close(theirs);
    std::filesystem::remove(out);
    const double peakDb = 20.0 * std::log10(peak);
    std::printf("  ours %.2f s, sox %.2f s, ratio (ours / sox) %.2f\n", ours, soxTime, soxTime > 0 ? ours / soxTime : 0.0);
    // The tolerance of 0.01 dB lets the peak lie between about 0.8902 and 0.8923.
    std::printf("  peak %.4f dB (target -1, off by %.4f dB)  %s\n", peakDb, std::fabs(peakDb + 1.0),
                std::fabs(peakDb + 1.0) <= 0.01 ? "ok" : "FAIL");
    // The floor of 1e-20 keeps the logarithm finite when both results are equal, which prints as
    // -400 dBFS. The limit of -90 dBFS is about 0.0000316, roughly one 16-bit step.
    if (sox)
        std::printf("  largest difference from sox's result %.1f dBFS  %s\n", 20.0 * std::log10(std::max(difference, 1e-20f)),
                    difference < std::pow(10.0, -90.0 / 20.0) ? "ok" : "FAIL");

    // 3. The average spectrum of the same recording.
    CNoiseAnalysisTask analysis(audio, CSection(0, frames), false);
    const double spectrum = RunTask(analysis);
    const double soxProfile = sox ? RunSox({in, "-n", "noiseprof", folder + "/profile.txt"}) : -1.0;
    std::printf("average spectrum of %.0f minutes: ours %.2f s (%lld blocks), sox noiseprof %.2f s, speed ratio (sox / ours) "
                "%.2f  %s\n",
                minutes, spectrum, (long long)analysis.GetBlockCount(), soxProfile,
                soxProfile > 0 ? soxProfile / spectrum : 0.0, soxProfile / spectrum >= 0.5 ? "ok" : "BELOW 0.5");
    std::filesystem::remove(in);
}

// The reference sum is built while the document is generated, from the very floats that are
// stored, so it is complete only once MakeDocument has returned. The document has 32 bits so that
// storing does not round the values to 16-bit steps.
void RmsAccuracy(double minutes)
{
    const auto frames = std::int64_t(minutes * 60.0 * kRate);
    auto rng = std::make_shared<std::mt19937>(7);
    double reference = 0.0;
    auto audio = MakeDocument(frames, 32, [&](float* out, std::int64_t n) {
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (std::int64_t i = 0; i < n * kChannels; ++i) {
            out[i] = value(*rng);
            // Multiplied and summed in double: an hour holds 317,520,000 values with a mean square
            // near 1/3, a total of about 106 million, where a float sum would lose the small
            // terms.
            reference += double(out[i]) * out[i];
        }
    });
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    CNormalizeTask task(audio, storage.As<IAudioSink>(), CSection(0, frames), 3, 0.25f, true);
    const double time = RunTask(task);
    // A ratio of squares takes 10 x log10, which equals 20 x log10 of the RMS ratio, since the
    // number of values cancels out. The limit of 0.01 dB allows a deviation of about 0.23 % in the
    // sum.
    const double db = 10.0 * std::log10(task.GetSumOfSquares() / reference);
    std::printf("RMS of %.0f minutes of stereo white noise: %+.6f dB from the double reference (%.2f s)  %s\n", minutes, db,
                time, std::fabs(db) <= 0.01 ? "ok" : "FAIL");
}

void LongRecording(double minutes)
{
    const auto frames = std::int64_t(minutes * 60.0 * kRate);
    std::printf("%.0f-minute recording (%lld frames)\n", minutes, (long long)frames);
    // Ten tracks of music-like noise parted by 3 s of silence.
    auto rng = std::make_shared<std::mt19937>(3);
    auto position = std::make_shared<std::int64_t>(0);
    // At 180 minutes a track is 47,628,000 frames, or 18 minutes, and its last 132,300 frames are
    // silent. A recording needs more than half a minute to hold any sound, as a tenth of it must
    // be longer than the 3 s pause.
    const std::int64_t track = frames / 10;
    auto audio = MakeDocument(frames, 16, [&](float* out, std::int64_t n) {
        std::uniform_real_distribution<float> value(-0.3f, 0.3f);
        for (std::int64_t i = 0; i < n; ++i, ++*position) {
            const bool pause = *position % track >= track - 3 * kRate;
            for (int c = 0; c < kChannels; ++c)
                out[i * kChannels + c] = pause ? 0.0f : std::round(value(*rng) * 32767.0f) / 32768.0f;
        }
    });
    // The last argument is true here for the noise floor; Normalize passes false to the same task
    // for the average spectrum.
    CNoiseAnalysisTask floor(audio, CSection(0, frames), true);
    const double floorTime = RunTask(floor);
    std::printf("  noise floor: %.2f s (%lld blocks, hop %lld)\n", floorTime, (long long)floor.GetBlockCount(),
                (long long)floor.GetHop());

    CAudioDoc doc;
    doc.LoadFromSource(audio.As<IAudioSource>());
    std::list<CSection> tracks;
    // Started after LoadFromSource, so loading the document is not part of the detection time.
    const auto t0 = Clock::now();
    doc.DetectTracks(tracks, 2.0f, 30.0f, 0.01f);
    std::printf("  track detection: %.2f s, %zu tracks\n", SecondsSince(t0), tracks.size());
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 60.0, longMinutes = 180.0;
    bool sox = true;
    for (int i = 1; i < argc; ++i) {
        // The value is consumed with its option. An option that comes last without a value is
        // ignored and the default stays.
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--long-minutes") == 0 && i + 1 < argc) longMinutes = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--skip-sox") == 0) sox = false;
    }
    const std::string dir = NewBenchFolder("bench_doc_commands");
    if (dir.empty()) return 1;
    // Points into dir, which therefore has to stay unchanged until the end of main.
    const char* folder = dir.c_str();
    // Set before the engine is initialised and its classes are registered, and in place of any
    // value the caller's environment had.
    setenv("SONAVELLE_HOME", folder, 1);
    CoInitialize();
    EngineRegisterClasses();
    EngineFiltersRegisterClasses();
    WriteProfileString("Directories", "Temporary", folder);
    EngineSetBlockFrames(65536);
    // Installed before LongRecording works with a CAudioDoc, so that a message box or modal task
    // there does not wait for a user.
    InstallBenchDocumentSeams();
    Normalize(minutes, folder, sox);
    RmsAccuracy(minutes);
    if (longMinutes > 0) LongRecording(longMinutes);
    std::error_code ec;
    // The documents and storages are locals of the functions above and are released by now. With
    // the error code a failed removal does not throw, and the bench still returns 0.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
