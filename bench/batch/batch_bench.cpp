// The batch wizard's processing against loops of the command-line tools.
//
// Fixture: `longCount` files of `minutes` minutes (stereo, 44.1 kHz, 16 bit,
// music-like) in two folders, and `shortCount` one-second files in a third.
// Each case runs the document's processing exactly as the progress dialog
// does (StartProcessing, then ProcessStep whenever a pass has ended) and the
// reference loop one process per file, one after the other:
//   WAV 16 bit with a -6 dB gain    vs  sox in.wav -b 16 out.wav gain -6
//   WAV 16 bit, no effects          vs  sox in.wav -b 16 out.wav
//   MP3 128 kbit/s                  vs  lame --cbr -b 128 -m s --noreplaygain
//                                       (the export filter's own settings)
//   the short files, WAV 16 bit     vs  the sox loop
// The temporary folder's size is sampled every 10 ms during each case; its
// peak is reported beside the largest decoded source.
//
// Usage: bench_batch [minutes per long file (10)] [long files (10)] [short files (200)]
// Exit status: 0 when every ratio is within its bound, 1 when not, 2 when a
// run failed.
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "effectsbatch/BatchWizDoc.h"
#include "engine/engine.h"
#include "engineeffects/registration.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "mp3export/LameExport.h"
#include "win32/profile.h"

namespace fs = std::filesystem;

namespace {

bool WriteMusic(const std::string& path, double seconds, unsigned seed)
{
    SNDFILE* f = CreateWav(path, 44100, 2, SF_FORMAT_PCM_16);
    if (!f) return false;
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<short> block(2 * 44100);
    std::uint32_t noise = seed;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min<std::size_t>(44100, frames - at);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(at + i) / 44100;
            for (int c = 0; c < 2; ++c) {
                double v = 0.25 * std::sin(2 * M_PI * (220.0 + 3 * c + seed % 7) * t) + 0.15 * std::sin(2 * M_PI * 659.3 * t + c);
                noise = noise * 1664525u + 1013904223u;
                v += 0.05 * (double(noise >> 8) / (1u << 24) - 0.5);
                block[2 * i + std::size_t(c)] = short(std::lround(v * 32767));
            }
        }
        sf_writef_short(f, block.data(), sf_count_t(n));
        at += n;
    }
    return sf_close(f) == 0;
}

double RunLoop(const std::vector<std::string>& inputs, const std::string& out,
               const std::function<std::vector<std::string>(const std::string&, const std::string&)>& args)
{
    fs::create_directories(out);
    const auto start = BenchClock::now();
    for (const std::string& in : inputs) {
        if (!RunProgram(args(in, out + "/" + fs::path(in).stem().string()))) return -1;
    }
    return SecondsSince(start);
}

std::uintmax_t FolderBytes(const std::string& folder)
{
    std::uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    return total;
}

// Runs the document's processing the way the progress dialog does: the next
// pass starts the moment a job ends. Seconds, or negative on failure.
double RunDocument(CBatchWizDoc& doc, const std::string& tempFolder, std::uintmax_t& peakTemp)
{
    std::atomic<bool> sampling{true};
    std::atomic<std::uintmax_t> peak{0};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<std::uintmax_t>(peak, FolderBytes(tempFolder));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        static void Ended(void* self)
        {
            auto* w = static_cast<Waiter*>(self);
            std::lock_guard lock(w->m);
            w->ended = true;
            w->cv.notify_all();
        }
    } waiter;
    const auto start = BenchClock::now();
    bool ok = doc.StartProcessing();
    float total = 0, file = 0;
    CString name;
    while (ok && doc.ProcessStep(total, file, name)) {
        CComPtr<ICoreTask> task = doc.m_pTask;
        auto notify = task.As<ICoreTaskNotify>();
        {
            std::unique_lock lock(waiter.m);
            waiter.ended = false;
        }
        if (notify) {
            notify->SetEndCallback(&Waiter::Ended, &waiter);
            std::unique_lock lock(waiter.m);
            waiter.cv.wait(lock, [&] { return waiter.ended; });
            lock.unlock();
            notify->SetEndCallback(nullptr, nullptr);
        } else {
            // A job without the notification: looked at as the dialog's timer would.
            VARIANT_BOOL running = VARIANT_TRUE;
            while ((task->IsRunning(&running), running)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const double seconds = SecondsSince(start);
    sampling = false;
    sampler.join();
    peakTemp = peak;
    return doc.IsFinished() ? seconds : -1;
}

struct Case {
    const char* name;
    const char* extension;
    bool gain;
    bool shortFiles;
    double bound;
};

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int longCount = argc > 2 ? std::atoi(argv[2]) : 10;
    const int shortCount = argc > 3 ? std::atoi(argv[3]) : 200;

    const std::string root = fs::temp_directory_path().string() + "/bench_batch." + std::to_string(::getpid());
    const std::string home = root + "/home", temp = root + "/tmp";
    fs::create_directories(home);
    fs::create_directories(temp);
    setenv("SONAVELLE_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    CoInitialize();
    if (EngineFiltersRegisterClasses() != S_OK || RegisterEngineFilters() != S_OK) return 2;
    EngineEffectsRegisterClasses();
    WriteProfileString("Directories", "Temporary", temp.c_str());
    SetMessageBoxPresenter([](const wxString& text, const wxString&, UINT) {
        std::fprintf(stderr, "message: %s\n", text.utf8_string().c_str());
        return IDYES;
    });

    std::vector<std::string> longFiles, shortFiles;
    for (int i = 0; i < longCount; ++i) {
        const std::string dir = root + "/in/long/" + (i % 2 ? "B" : "A");
        fs::create_directories(dir);
        longFiles.push_back(dir + "/track" + std::to_string(i) + ".wav");
        if (!WriteMusic(longFiles.back(), minutes * 60, unsigned(i + 1))) return 2;
    }
    fs::create_directories(root + "/in/short");
    for (int i = 0; i < shortCount; ++i) {
        shortFiles.push_back(root + "/in/short/s" + std::to_string(i) + ".wav");
        if (!WriteMusic(shortFiles.back(), 1.0, unsigned(i + 100))) return 2;
    }
    const std::uintmax_t oneDecoded = std::uintmax_t(minutes * 60 * 44100) * 2 * 2; // 16-bit store

    const Case cases[] = {
        {"WAV 16 bit, gain -6 dB", "wav", true, false, 1.2},
        {"WAV 16 bit, no effects", "wav", false, false, 1.0},
        {"MP3 128 kbit/s", "mp3", false, false, 1.1},
        {"200 one-second files, WAV 16 bit", "wav", false, true, 1.5},
    };
    bool allWithin = true;
    int n = 0;
    for (const Case& c : cases) {
        const auto& inputs = c.shortFiles ? shortFiles : longFiles;
        const std::string mine = root + "/out" + std::to_string(++n) + "a", theirs = root + "/out" + std::to_string(n) + "b";
        CBatchWizDoc doc;
        doc.m_strExtension = c.extension;
        if (std::string(c.extension) == "mp3") {
            doc.m_engine.findExportFilter = [](const std::string&) {
                return CComPtr<IExportFilter>(CLameExport::Create(std::string(SV_LAME_ENC_PATH)).Get());
            };
        }
        doc.m_pExportFilter = doc.m_engine.findExportFilter(c.extension);
        doc.m_strTargetFolder = mine;
        if (c.gain) {
            auto gain = std::make_unique<CTransformInfo>(CLSID_AdjustVolume);
            if (auto p = gain->m_pTransform.As<IEffectParameters>()) p->SetParameter(0, -6.0f);
            doc.m_chain.AddTail(std::move(gain));
        }
        AddFolderContents(nullptr, &doc.m_root, root + (c.shortFiles ? "/in/short" : "/in/long"), "*.wav", true);
        std::uintmax_t peakTemp = 0;
        const double ours = RunDocument(doc, temp, peakTemp);
        auto args = [&](const std::string& in, const std::string& stem) -> std::vector<std::string> {
            if (std::string(c.extension) == "mp3")
                return {"lame", "--quiet", "--cbr", "-b", "128", "-m", "s", "--noreplaygain", in, stem + ".mp3"};
            std::vector<std::string> a{"sox", in, "-b", "16", stem + ".wav"};
            if (c.gain) a.insert(a.end(), {"gain", "-6"});
            return a;
        };
        const double reference = RunLoop(inputs, theirs, args);
        if (ours < 0 || reference < 0) {
            std::printf("%s: run failed (batch %.3f, reference %.3f)\n", c.name, ours, reference);
            fs::remove_all(root);
            return 2;
        }
        const double ratio = ours / reference;
        const bool within = ratio <= c.bound;
        allWithin = allWithin && within;
        std::printf("%-34s batch %8.3f s  loop %8.3f s  ratio %.3f (bound %.1f) %s  peak temp %.1f MB (one decoded source %.1f MB)\n",
                    c.name, ours, reference, ratio, c.bound, within ? "PASS" : "FAIL", double(peakTemp) / 1e6,
                    double(c.shortFiles ? 44100 * 4 : oneDecoded) / 1e6);
        fs::remove_all(mine);
        fs::remove_all(theirs);
    }
    std::printf("fixture: %d files of %.1f min in two folders, %d files of 1 s\n", longCount, minutes, shortCount);
    fs::remove_all(root);
    return allWithin ? 0 : 1;
}
