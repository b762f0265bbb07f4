// Encoding speed of the MP3 export filter against the command-line encoder.
//
// Both encode the same 60 s of generated stereo music-like sound at 44.1 kHz
// with the same settings (fixed 128 kbit/s, plain stereo, the encoder's
// default quality, Info header, no ReplayGain analysis): the command-line
// encoder from a 16-bit WAV file, the filter from an in-memory engine source
// through its whole path (blocks, sample conversion, encoder library, file,
// tag, header). Each side runs several times, alternating; the best time of
// each counts. The figure is the speed ratio, command line time / filter
// time; the filter must reach at least 0.9.
//
// Usage: bench_mp3 [seconds of audio] [rounds]
// Exit status: 0 when the ratio is reached, 1 when not, 2 when the run could
// not be made (no command-line encoder in PATH, no encoder library).
#include <spawn.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "benchsupport/wav_write.h"
#include "mp3export/LameExport.h"
#include "win32/paths.h"
#include "win32/safearray.h"

extern char** environ;

namespace {

constexpr LONG kRate = 44100;
constexpr SHORT kChannels = 2;
constexpr double kRequiredRatio = 0.9;

// Interleaved float frames held in memory, read as the engine's streams are.
class CMemorySource final : public CComObject<CMemorySource, IAudioSource> {
public:
    explicit CMemorySource(const std::vector<float>& samples) : m_samples(samples) {}

    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override
    {
        std::lock_guard lock(m_lock);
        auto it = m_readers.find(reader);
        if (it == m_readers.end()) return E_INVALIDARG;
        const auto wanted = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        const std::size_t at = static_cast<std::size_t>(it->second) * kChannels;
        const std::size_t count = std::min(wanted, m_samples.size() - std::min(at, m_samples.size()));
        float* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, reinterpret_cast<void**>(&data)))) return E_FAIL;
        std::copy_n(m_samples.data() + at, count, data);
        SafeArrayUnaccessData(block);
        const SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
        SafeArrayRedim(block, &bound);
        it->second += static_cast<LONGLONG>(count / kChannels);
        return count ? S_OK : S_FALSE;
    }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override
    {
        std::lock_guard lock(m_lock);
        m_readers[reader] = frame;
        return S_OK;
    }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override
    {
        *sampleRate = kRate;
        *channels = kChannels;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = static_cast<LONGLONG>(m_samples.size() / kChannels);
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        std::lock_guard lock(m_lock);
        *reader = ++m_next;
        m_readers[*reader] = 0;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER reader) override
    {
        std::lock_guard lock(m_lock);
        m_readers.erase(reader);
        return S_OK;
    }

private:
    const std::vector<float>& m_samples;
    std::mutex m_lock;
    std::map<AUDIOREADER, LONGLONG> m_readers;
    AUDIOREADER m_next = 0;
};

// A few drifting partials with a beat and some noise: content that keeps the
// psychoacoustic model busy, unlike a pure tone or silence.
std::vector<std::int16_t> MakeMusic(double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> pcm(frames * kChannels);
    std::uint32_t noise = 12345;
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double beat = 0.5 + 0.5 * std::sin(2 * M_PI * 2.0 * t);
        for (int c = 0; c < kChannels; ++c) {
            double v = 0.25 * std::sin(2 * M_PI * (220.0 + 3 * c) * t) + 0.15 * std::sin(2 * M_PI * 659.3 * t + c) +
                       0.10 * beat * std::sin(2 * M_PI * (1760.0 + 40 * std::sin(t)) * t);
            noise = noise * 1664525u + 1013904223u;
            v += 0.05 * (static_cast<double>(noise >> 8) / (1u << 24) - 0.5);
            pcm[f * kChannels + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(std::lround(v * 32767));
        }
    }
    return pcm;
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm)
{
    SNDFILE* file = CreateWav(path, kRate, kChannels, SF_FORMAT_PCM_16);
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(pcm.size() / kChannels);
    const bool ok = sf_writef_short(file, pcm.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

using Clock = std::chrono::steady_clock;

// Seconds the command-line encoder takes; negative when it did not succeed.
double RunCommandLine(const std::string& wav, const std::string& mp3)
{
    std::vector<std::string> args{"lame", "--quiet", "--cbr", "-b", "128", "-m", "s", "--noreplaygain", wav, mp3};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds the filter takes from Open to the finished file; negative on failure.
double RunFilter(const std::string& library, const std::vector<float>& samples, const std::string& mp3)
{
    const auto start = Clock::now();
    CComPtr<CLameExport> filter = CLameExport::Create(library);
    auto source = CMemorySource::Create(samples);
    if (filter->Open(CComBSTR(mp3), source.Get()) != S_OK || filter->Start() != S_OK) return -1;
    if (filter->WaitForEnd(INFINITE) != WAIT_OBJECT_0) return -1;
    HRESULT result = E_FAIL;
    filter->GetResult(&result);
    if (result != S_OK) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string library = SV_LAME_ENC_PATH;

    const std::string folder = GetTempFolder() + "/bench_mp3." + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string wav = folder + "/music.wav";
    const auto pcm = MakeMusic(seconds);
    std::vector<float> samples(pcm.size());
    std::transform(pcm.begin(), pcm.end(), samples.begin(), [](std::int16_t s) { return s / 32767.0f; });
    if (!WriteWav(wav, pcm)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 2;
    }

    double bestCommandLine = 1e30, bestFilter = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double commandLine = RunCommandLine(wav, folder + "/cli.mp3");
        const double filter = RunFilter(library, samples, folder + "/filter.mp3");
        if (commandLine < 0 || filter < 0) {
            std::fprintf(stderr, commandLine < 0 ? "the command-line encoder 'lame' did not run\n"
                                                 : "the export filter failed (encoder library %s)\n",
                         library.c_str());
            std::filesystem::remove_all(folder);
            return 2;
        }
        std::printf("round %d: command line %.3f s, filter %.3f s\n", round + 1, commandLine, filter);
        bestCommandLine = std::min(bestCommandLine, commandLine);
        bestFilter = std::min(bestFilter, filter);
    }
    const auto cliBytes = std::filesystem::file_size(folder + "/cli.mp3");
    const auto filterBytes = std::filesystem::file_size(folder + "/filter.mp3");
    std::filesystem::remove_all(folder);

    const double ratio = bestCommandLine / bestFilter;
    std::printf("%.0f s of stereo audio at 44.1 kHz, 128 kbit/s CBR: command line %.3f s (%.1fx real time, %ju bytes), "
                "filter %.3f s (%.1fx real time, %ju bytes)\n",
                seconds, bestCommandLine, seconds / bestCommandLine, static_cast<std::uintmax_t>(cliBytes), bestFilter,
                seconds / bestFilter, static_cast<std::uintmax_t>(filterBytes));
    std::printf("speed ratio filter / command line: %.3f (required >= %.1f): %s\n", ratio, kRequiredRatio,
                ratio >= kRequiredRatio ? "PASS" : "FAIL");
    return ratio >= kRequiredRatio ? 0 : 1;
}
