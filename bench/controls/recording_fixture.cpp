// The real three-hour recording of the wave display's benches (see the header).
#include "recording_fixture.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "benchsupport/bench_process.h"
#include "win32/safearray.h"

namespace bench {

namespace {

// Builds one long stereo audio object for the display benches and hands out the same one on every
// call. Rendered music and synthesized speech are kept as WAV files in a per-user cache folder,
// read into memory as float frames, then laid end to end in rounds, each round at its own speed
// and level, until the wanted length is reached. The frames go block by block into a temporary
// storage, whose source is appended to the audio object. When the cache folder or all material is
// missing, or the storage fails, the result is null, which callers must check.
constexpr LONG kRate = 44100;
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kMidiFolder = "/usr/share/games/openttd/baseset/openmsx";
constexpr const char* kSpeechText = "/usr/share/common-licenses/GPL-3";
// Speed and level of each round: a round plays every piece and the speech
// once; later rounds resample them, so no block repeats an earlier one.
constexpr double kSpeeds[] = {1.0, 0.93, 1.07, 0.97, 1.04};
// Indexed by the same round number as kSpeeds, so the two tables should stay equally long to keep
// their pairs. Gains above 1 rely on the clamp in Build.
constexpr double kGains[] = {1.0, 0.8, 1.15, 0.9, 1.05};

// Takes XDG_CACHE_HOME if set and not empty, otherwise .cache under HOME; with neither, the result
// is empty and Build gives up.
std::string CacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : (home && *home ? std::string(home) + "/.cache" : "");
    if (base.empty()) return {};
    std::string folder = base + "/sonavelle-bench";
    // The mkdir results are ignored because the folders usually exist already; the stat below
    // decides whether the last one is a directory owned by this user.
    mkdir(base.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    folder += "/recording";
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    return folder;
}

// Stereo 44.1 kHz float frames of a WAV file; empty when it cannot be read.
std::vector<float> ReadStereo(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> in(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, in.data(), info.frames);
    sf_close(f);
    // Nothing is resampled here, so a file at another rate is rejected and its material left out.
    if (info.samplerate != kRate || info.channels < 1 || info.channels > 2 || got <= 0) return {};
    // The buffer was sized from the header; this drops the tail if fewer frames were read.
    in.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
    if (info.channels == 2) return in;
    std::vector<float> out(in.size() * 2);
    for (std::size_t i = 0; i < in.size(); ++i) out[2 * i] = out[2 * i + 1] = in[i];
    return out;
}

// Every piece rendered (once per cache folder) and the speech, in order.
std::vector<std::vector<float>> Material(const std::string& folder)
{
    std::vector<std::string> pieces;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(kMidiFolder, ec))
        if (e.path().extension() == ".mid") pieces.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting gives the same sequence of pieces on each run.
    std::sort(pieces.begin(), pieces.end());
    std::vector<std::vector<float>> out;
    for (const auto& piece : pieces) {
        const std::string wav = folder + "/" + piece + ".wav";
        // An existing file is reused as it is, so changed render options take effect only after
        // the cached file is deleted. A piece that fails to render is skipped.
        if (!std::filesystem::exists(wav) &&
            !RunQuietly({"fluidsynth", "-ni", "-q", "-T", "wav", "-O", "s16", "-r", "44100", "-g", "0.5", "-F", wav,
                       kSoundFont, std::string(kMidiFolder) + "/" + piece + ".mid"}))
            continue;
        if (auto s = ReadStereo(wav); !s.empty()) out.push_back(std::move(s));
    }
    const std::string raw = folder + "/speech-raw.wav", speech = folder + "/speech.wav";
    // The speech is converted to 44.1 kHz stereo in a second step because ReadStereo refuses other
    // rates. If either step fails, the music alone is returned.
    if (!std::filesystem::exists(speech) &&
        !(RunQuietly({"espeak-ng", "-w", raw, "-f", kSpeechText}) &&
          RunQuietly({"sox", raw, "-r", "44100", "-c", "2", "-b", "16", speech})))
        return out;
    if (auto s = ReadStereo(speech); !s.empty()) out.push_back(std::move(s));
    return out;
}

// Writes `frames` stereo frames to the sink in chunks.
bool WriteFrames(IAudioSink* sink, const float* p, std::int64_t frames)
{
    constexpr std::int64_t kChunk = 16384;
    for (std::int64_t pos = 0; pos < frames; pos += kChunk) {
        // The last block is shorter: 40000 frames go out as 16384, 16384 and 7232.
        const std::int64_t n = std::min(kChunk, frames - pos);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n * 2));
        float* dst = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&dst));
        std::copy(p + pos * 2, p + (pos + n) * 2, dst);
        SafeArrayUnaccessData(block);
        const bool ok = SUCCEEDED(sink->Write(block));
        // Freed before the result is tested, so a failed write doesn't leak the block.
        SafeArrayDestroy(block);
        if (!ok) return false;
    }
    return true;
}

CComPtr<IAudioData> Build(std::int64_t seconds)
{
    const std::string folder = CacheFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "recording fixture: no cache folder of our own\n");
        return nullptr;
    }
    const auto material = Material(folder);
    if (material.empty()) {
        std::fprintf(stderr, "recording fixture: fluidsynth, espeak-ng, sox or the MIDI files are missing\n");
        return nullptr;
    }
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    storage->SetSampleFormat(16, DITHER_NONE);
    auto sink = storage.As<IAudioSink>();
    sink->SetFormat(kRate, 2);
    sink->Begin();
    const std::int64_t want = seconds * kRate;
    std::int64_t written = 0;
    std::vector<float> out;
    for (std::size_t round = 0; written < want; ++round) {
        const double speed = kSpeeds[round % std::size(kSpeeds)];
        const float gain = static_cast<float>(kGains[round % std::size(kGains)]);
        for (const auto& s : material) {
            if (written >= want) break;
            // Linear interpolation at `speed`: pitch and tempo change together.
            const std::int64_t inFrames = static_cast<std::int64_t>(s.size() / 2);
            // Stopping at inFrames - 1 keeps frame k + 1 inside the piece: 1001 frames at speed
            // 0.93 give n = 1075, and the last position, 1074 * 0.93 = 998.82, reads frames 998
            // and 999. The second limit cuts the final piece at the wanted length.
            const std::int64_t n = std::min(static_cast<std::int64_t>(double(inFrames - 1) / speed), want - written);
            out.resize(static_cast<std::size_t>(n) * 2);
            for (std::int64_t i = 0; i < n; ++i) {
                // Computed from i rather than summed up, so rounding errors don't accumulate over
                // a long piece.
                const double at = double(i) * speed;
                const auto k = static_cast<std::size_t>(at);
                const float t = static_cast<float>(at - double(k));
                for (std::size_t c = 0; c < 2; ++c) {
                    const float a = s[k * 2 + c], b = s[(k + 1) * 2 + c];
                    // A sample of 0.9 at gain 1.15 would be 1.035 and is held at 1.0.
                    out[static_cast<std::size_t>(i) * 2 + c] = std::clamp(gain * (a + t * (b - a)), -1.0f, 1.0f);
                }
            }
            if (!WriteFrames(sink, out.data(), n)) {
                std::fprintf(stderr, "recording fixture: the temporary storage is full\n");
                return nullptr;
            }
            written += n;
        }
    }
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    CComPtr<IAudioData> data;
    CoCreateInstance(CLSID_AudioData, data);
    data->SetFormat(kRate, 2, 16);
    if (FAILED(data->Append(source, 0, written))) return nullptr;
    return data;
}

} // namespace

IAudioData* RealRecording(std::int64_t seconds)
{
    // Built on the first call only: later calls get the same object whatever length they ask for,
    // and a failed build stays null. The static keeps its reference until the process exits.
    static CComPtr<IAudioData> data = Build(seconds);
    return data;
}

} // namespace bench
