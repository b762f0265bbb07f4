// bench_recording [seconds-of-audio] [take-hours] [engine-cache-MiB]
//
// 1. Processing speed: a stereo 44.1 kHz 16-bit WAV of the given length
//    (default one hour) goes through ProcessBlock in the capture thread's
//    40 ms blocks (gain, RIAA and DC filters), read and written with
//    libsndfile; the same file through "sox in.wav out.wav riaa highpass 1".
//    Both times and their ratio are printed (ratio >= 1.0: we are at least
//    as fast).
// 2. A take of the given hours (default 3) from the virtual test tone at a
//    fast clock into the real temporary storage: the growth of the resident
//    memory and whether position equals the frames stored. The engine's
//    block cache (its default size unless the third argument sets one in
//    MiB) holds blocks that were read, so a take's written blocks are no
//    part of that growth; the blocks' level summaries are.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <unistd.h>

#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "engine/engine.h"
#include "engine/temp_storage.h"
#include "enginedevices/engine_devices.h"
#include "record/IIR2Filter.h"
#include "record/RecordingData.h"

namespace {

bool WriteTestFile(const std::string& path, long frames)
{
    SNDFILE* f = CreateWav(path, 44100, 2, SF_FORMAT_PCM_16);
    if (!f)
        return false;
    std::vector<short> block(44100 * 2);
    long done = 0;
    unsigned seed = 1;
    while (done < frames) {
        const long n = std::min<long>(44100, frames - done);
        for (long i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double t = double(done + i) / 44100.0;
            const double v = 0.3 * std::sin(2 * M_PI * 440.0 * t) + 0.05 * (double(seed >> 16 & 0x7FFF) / 32768.0 - 0.5) + 0.02;
            block[size_t(2 * i)] = short(v * 32000);
            block[size_t(2 * i + 1)] = short(-v * 32000);
        }
        if (sf_writef_short(f, block.data(), n) != n) {
            sf_close(f);
            return false;
        }
        done += n;
    }
    sf_close(f);
    return true;
}

double RunOurs(const std::string& in, const std::string& out)
{
    const auto start = BenchClock::now();
    SF_INFO info{};
    SNDFILE* src = sf_open(in.c_str(), SFM_READ, &info);
    SF_INFO outInfo = info;
    SNDFILE* dst = sf_open(out.c_str(), SFM_WRITE, &outInfo);
    if (!src || !dst)
        return -1;
    RECORDINGDATA data;
    data.nSampleRate = info.samplerate;
    data.nChannels = SHORT(info.channels);
    data.fGain = 0.8f;
    data.bRIAA = true;
    data.bCorrectDC = true;
    CIIR2Filter riaa[2], dc[2];
    for (int c = 0; c < 2; ++c) {
        riaa[c].SetSampleRate(info.samplerate);
        riaa[c].SetupRIAA();
        dc[c].SetSampleRate(info.samplerate);
        dc[c].SetupDCFilter();
        data.pRIAAFilters[c] = &riaa[c];
        data.pDCFilters[c] = &dc[c];
    }
    const sf_count_t block = info.samplerate / kCaptureBlocksPerSecond;
    std::vector<float> samples(size_t(block * info.channels));
    sf_command(dst, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    for (;;) {
        const sf_count_t n = sf_readf_float(src, samples.data(), block);
        if (n <= 0)
            break;
        ProcessBlock(&data, samples.data(), size_t(n));
        sf_writef_float(dst, samples.data(), n);
    }
    sf_close(src);
    sf_close(dst);
    return SecondsSince(start);
}

void TakeMemory(double hours, long cacheMiB)
{
    CoInitialize();
    EngineRegisterClasses();
    if (cacheMiB > 0)
        EngineSetCacheBytes(std::size_t(cacheMiB) << 20);
    EngineDevicesRegisterClasses();
    EngineDevicesSetClockRate(10000.0);
    CComPtr<ITempStorage> storage;
    if (FAILED(CoCreateInstance(CLSID_TempStorage, storage))) {
        std::printf("take: no temporary storage\n");
        return;
    }
    storage->SetSampleFormat(16, DITHER_NONE);
    RECORDINGDATA data;
    data.pTarget = storage.As<IAudioSink>();
    data.driver = CLSID_VirtualInputDriver;
    data.nDevice = 0;
    data.nSampleRate = 44100;
    data.nChannels = 2;
    data.nBitsPerSample = 16;
    data.bCorrectDC = true;
    CIIR2Filter dc[2];
    for (int c = 0; c < 2; ++c) {
        dc[c].SetSampleRate(44100);
        dc[c].SetupDCFilter();
        data.pDCFilters[c] = &dc[c];
    }
    const std::int64_t frames = std::int64_t(hours * 3600.0 * 44100.0);
    data.nStopMode = RECSTOP_LENGTH;
    data.nStopLength = frames;
    data.bRecording = true;
    data.bFinished = false;
    const long before = StatusKiB("VmRSS:");
    long peak = before;
    const auto start = BenchClock::now();
    std::thread thread([&] { CaptureThreadProc(&data); });
    while (data.bRecording.load()) {
        peak = std::max(peak, StatusKiB("VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    data.bStop = true;
    thread.join();
    const double took = SecondsSince(start);
    peak = std::max(peak, StatusKiB("VmRSS:"));
    CComPtr<IAudioSource> source;
    LONGLONG stored = 0;
    if (storage->GetSource(&source) == S_OK)
        source->GetLength(&stored);
    std::printf("take: engine cache %s; ", cacheMiB > 0 ? (std::to_string(cacheMiB) + " MiB").c_str() : "default");
    std::printf("%.1f h stereo 44.1 kHz in %.1f s; resident memory %ld MiB before, peak growth %.1f MiB; "
                "position %lld, frames stored %lld, wanted %lld: %s\n",
                hours, took, before / 1024, double(peak - before) / 1024.0, (long long)data.nPosition.load(),
                (long long)stored, (long long)frames,
                stored == data.nPosition.load() && stored == frames ? "no block missing" : "MISMATCH");
    source = nullptr;
    storage = nullptr;
    CoUninitialize();
}

} // namespace

int main(int argc, char** argv)
{
    const long seconds = argc > 1 ? std::atol(argv[1]) : 3600;
    const double hours = argc > 2 ? std::atof(argv[2]) : 3.0;
    const long cacheMiB = argc > 3 ? std::atol(argv[3]) : 0;
    const std::string folder = std::filesystem::temp_directory_path() / ("bench_recording_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (!std::getenv("SONAVELLE_HOME"))
        setenv("SONAVELLE_HOME", folder.c_str(), 1);
    const std::string in = folder + "/in.wav", outOurs = folder + "/ours.wav", outSox = folder + "/sox.wav";
    if (seconds > 0) {
        if (!WriteTestFile(in, seconds * 44100)) {
            std::fprintf(stderr, "cannot write %s\n", in.c_str());
            return 1;
        }
        const double sox = RunSox({in, outSox, "riaa", "highpass", "1"});
        const double ours = RunOurs(in, outOurs);
        std::printf("process: %ld s stereo 44.1 kHz; ProcessBlock (gain, RIAA, DC) %.2f s, sox riaa highpass 1 %.2f s; "
                    "speed ratio %.2f x\n",
                    seconds, ours, sox, ours > 0 && sox > 0 ? sox / ours : 0.0);
        std::filesystem::remove(in);
        std::filesystem::remove(outOurs);
        std::filesystem::remove(outSox);
    }
    if (hours > 0)
        TakeMemory(hours, cacheMiB);
    std::filesystem::remove_all(folder);
    return 0;
}
