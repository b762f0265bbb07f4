// CD extraction and writing over image drives, against bare references in
// the same run.
//
// Extraction: a disc image of `minutes` minutes (default 70) in `tracks`
// tracks (default 14), written as ".cue" + ".bin" into a temporary image
// folder at the start, is read by the read task of the extraction dialog
// (every track, one sector a call, into a temporary store through the
// track-collecting sink, as "Import Tracks from Audio CD..." and the batch
// wizard's CD Import do) and by a bare loop of cdio_read_audio_sectors over
// the same image, one sector a call. Goal: ours at least 0.8 x the loop's
// speed (time ratio loop / ours >= 0.8).
//
// Writing: the same length as WAV files (one per track, 44.1 kHz, 16-bit,
// stereo) burned as a CD project with 2-second pauses to the Image Recorder
// through the CD Burner dialog (staging included, from Burn until the
// dialog ends), against a loop of `sox in.wav -t raw -b 16 -c 2 -e signed
// out.raw` over the same files. Goal: ours at least 0.5 x sox's speed.
//
// Each side runs twice; the faster run counts. The image and WAV files are
// in the page cache for both sides (written just before).
//
// Usage: bench_cd [minutes (70)] [tracks (14)] [read|burn: only that half]
// (under xvfb-run)
// Exit status: 0 when both goals are met, 1 when not, 2 when a run failed.
#include <unistd.h>

#include <cdio/cdio.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "benchsupport/bench_process.h"
#include "benchsupport/wav_write.h"
#include "cdengine/cd_engine.h"
#include "cdproject/CDBurner.h"
#include "cdproject/CDDrives.h"
#include "cdproject/CDExtraction.h"
#include "cdproject/CDImport.h"
#include "com/com.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "engine/engine_guids.h"
#include "engine/temp_storage.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSector = 2352;

// A music-like 16-bit stereo signal: two tones and a little noise.
void FillMusic(std::int16_t* out, std::size_t frames, std::uint64_t firstFrame, std::uint32_t& noise)
{
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(firstFrame + i) / 44100;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.25 * std::sin(2 * M_PI * (220.0 + 3 * c) * t) + 0.15 * std::sin(2 * M_PI * 659.3 * t + c) +
                             0.05 * (double(noise >> 8) / (1u << 24) - 0.5);
            out[2 * i + std::size_t(c)] = std::int16_t(std::lround(v * 32767));
        }
    }
}

// <folder>/disc.bin and disc.cue: `tracks` audio tracks of `sectors` each.
bool WriteImage(const std::string& folder, int tracks, std::uint32_t sectors)
{
    std::ofstream bin(folder + "/disc.bin", std::ios::binary | std::ios::trunc);
    std::vector<std::int16_t> block(std::size_t(75) * 588 * 2);
    std::uint32_t noise = 1;
    const std::uint64_t total = std::uint64_t(tracks) * sectors;
    for (std::uint64_t s = 0; s < total; s += 75) {
        const std::uint64_t n = std::min<std::uint64_t>(75, total - s);
        FillMusic(block.data(), std::size_t(n) * 588, s * 588, noise);
        bin.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * kSector));
    }
    if (!bin) return false;
    std::ofstream cue(folder + "/disc.cue", std::ios::trunc);
    cue << "TITLE \"Bench\"\nPERFORMER \"Bench\"\nFILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t) {
        const std::uint32_t at = std::uint32_t(t) * sectors;
        char line[160];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    TITLE \"Track %d\"\n    PERFORMER \"Bench\"\n    INDEX 01 %02u:%02u:%02u\n",
                      t + 1, t + 1, at / 4500, at / 75 % 60, at % 75);
        cue << line;
    }
    return bool(cue);
}

bool WriteWav(const std::string& path, std::uint32_t sectors, std::uint32_t seed)
{
    SNDFILE* f = CreateWav(path, 44100, 2, SF_FORMAT_PCM_16);
    if (!f) return false;
    std::vector<std::int16_t> block(44100 * 2);
    const std::uint64_t frames = std::uint64_t(sectors) * 588;
    for (std::uint64_t at = 0; at < frames; at += 44100) {
        const std::uint64_t n = std::min<std::uint64_t>(44100, frames - at);
        FillMusic(block.data(), std::size_t(n), at, seed);
        sf_writef_short(f, block.data(), sf_count_t(n));
    }
    return sf_close(f) == 0;
}

// Reads the file once so both sides find it in the page cache.
void Warm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

// The bare loop: every sector of the image, one cdio_read_audio_sectors call each.
double BareRead(const std::string& cue, std::uint32_t sectors)
{
    CdIo_t* cdio = cdio_open_cue(cue.c_str());
    if (!cdio) return -1;
    std::vector<std::uint8_t> buffer(kSector);
    std::uint64_t sum = 0;
    const auto start = BenchClock::now();
    for (std::uint32_t s = 0; s < sectors; ++s) {
        if (cdio_read_audio_sectors(cdio, buffer.data(), lsn_t(s), 1) != DRIVER_OP_SUCCESS) {
            cdio_destroy(cdio);
            return -1;
        }
        sum += buffer[s % kSector];
    }
    const double seconds = SecondsSince(start);
    cdio_destroy(cdio);
    if (sum == 1) std::printf(" "); // the reads are used
    return seconds;
}

// Takes the extracted samples and keeps nothing (counts the frames).
class CDiscardingSink final : public CComObject<CDiscardingSink, IAudioSink> {
public:
    HRESULT Write(SAFEARRAY* block) override
    {
        frames += std::uint64_t(SafeArrayGetTotalCount(block)) / 2;
        return S_OK;
    }
    HRESULT Begin() override { return S_OK; }
    HRESULT End() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    std::uint64_t frames = 0;
};

// The extraction road: the image drive's tracks through the read task, into
// a sink that keeps nothing (store false: the bare loop keeps nothing
// either) or into a temporary store, each track's source kept as the
// dialog's callers do (store true).
double OurRead(std::uint64_t expectFrames, bool store)
{
    auto engine = CreateCDEngine();
    auto drive = engine->GetDeviceCount() > 0 ? engine->OpenDevice(0) : nullptr;
    sv::cd::TocBlock toc{};
    if (!drive || !drive->ReadTOC(toc)) return -1;
    std::vector<CCDTrackInfo> tracks;
    for (std::size_t i = 0; i < sv::cd::GetTocTrackCount(toc); ++i) {
        CCDTrackInfo t;
        t.m_nTrackNumber = sv::cd::GetTocEntry(toc, i).trackNumber;
        t.m_bExtract = true;
        t.m_range = CSection(std::int64_t(sv::cd::GetTocEntry(toc, i).GetLba()) * 588,
                             std::int64_t(sv::cd::GetTocEntry(toc, i + 1).GetLba()) * 588);
        tracks.push_back(t);
    }
    CComPtr<ITempStorage> storage;
    if (FAILED(CoCreateInstance(CLSID_TempStorage, storage)) || !storage) return -1;
    storage->SetSampleFormat(16, DITHER_NONE);
    auto collecting = CTrackCollectingSink::Create(storage.Get());
    auto discarding = CDiscardingSink::Create();
    IAudioSink* sink = store ? static_cast<IAudioSink*>(collecting.Get()) : discarding.Get();
    sink->SetFormat(44100, 2);
    CCDReadTask task;
    task.Init(sink, drive.get(), tracks);
    const auto start = BenchClock::now();
    if (!task.Start()) return -1;
    task.Wait();
    const double seconds = SecondsSince(start);
    if (task.GetFailedTrack() >= 0) return -1;
    std::uint64_t frames = discarding->frames;
    for (CComPtr<IAudioSource> source; collecting->TakeSource(source); source = nullptr) {
        LONGLONG n = 0;
        if (!source || FAILED(source->GetLength(&n))) return -1;
        frames += std::uint64_t(n);
    }
    if (frames != expectFrames) {
        std::printf("extracted %llu frames, expected %llu\n", static_cast<unsigned long long>(frames),
                    static_cast<unsigned long long>(expectFrames));
        return -1;
    }
    return seconds;
}

double SoxLoop(const std::vector<std::string>& inputs, const std::string& out)
{
    fs::create_directories(out);
    const auto start = BenchClock::now();
    for (const std::string& in : inputs) {
        if (!RunProgram({"sox", in, "-t", "raw", "-b", "16", "-c", "2", "-e", "signed-integer",
                         out + "/" + fs::path(in).stem().string() + ".raw"}))
            return -1;
    }
    const double seconds = SecondsSince(start);
    fs::remove_all(out);
    return seconds;
}

// Presses Burn once the dialog is up.
class PressBurn : public wxTimer {
public:
    explicit PressBurn(CCDBurnerDlg& dlg) : m_dlg(dlg) { Start(5); }
    void Notify() override
    {
        if (m_pressed || !m_dlg.GetSafeHwnd()) return;
        m_pressed = true;
        Stop();
        wxTheApp->CallAfter([this] {
            start = BenchClock::now();
            m_dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        });
    }
    BenchClock::time_point start;

private:
    CCDBurnerDlg& m_dlg;
    bool m_pressed = false;
};

// The project burned to the Image Recorder, from Burn (staging first) until
// the dialog ends.
double OurBurn(const std::vector<std::string>& inputs, std::uint32_t sectors, const std::string& images)
{
    fs::remove(images + "/Image Recorder.cue");
    fs::remove(images + "/Image Recorder.bin");
    std::int32_t none[99];
    std::fill(std::begin(none), std::end(none), -1);
    CCDBurnerDlg dlg;
    int n = 0;
    for (const std::string& in : inputs)
        if (!dlg.AddTrackFromFile(in, std::int32_t(sectors * 588), 88200, none, "Track " + std::to_string(++n)))
            return -1;
    PressBurn press(dlg);
    if (dlg.DoModal() != IDOK) return -1;
    const double seconds = SecondsSince(press.start);
    const auto expect = std::uintmax_t(inputs.size()) * (sectors + 150) * kSector;
    std::error_code ec;
    const auto written = fs::file_size(images + "/Image Recorder.bin", ec);
    if (ec || written < expect - 150 * kSector) {
        std::printf("the recorder's image holds %llu bytes, expected about %llu\n",
                    static_cast<unsigned long long>(written), static_cast<unsigned long long>(expect));
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 70.0;
    const int trackCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 14;
    const std::string only = argc > 3 ? argv[3] : "";
    const auto trackSectors = std::uint32_t(minutes * 60 * 75 / trackCount);
    const std::uint32_t totalSectors = trackSectors * std::uint32_t(trackCount);

    char pattern[] = "/tmp/bench_cd.XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    const std::string root = pattern;
    const std::string home = root + "/home", temp = root + "/tmp", images = root + "/images", wavs = root + "/wav";
    for (const auto& f : {home, temp, images, wavs}) fs::create_directories(f);
    setenv("SONAVELLE_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    int wxArgc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "no display (run under xvfb-run)\n");
        fs::remove_all(root);
        return 2;
    }
    wxTheApp->CallOnInit();
    CoInitialize();
    if (EngineRegisterClasses() != S_OK || EngineFiltersRegisterClasses() != S_OK || RegisterEngineFilters() != S_OK)
        return 2;
    EngineDevicesRegisterClasses();
    ControlsRegisterClasses();
    WriteProfileString("Directories", "Temporary", temp.c_str());
    WriteProfileString("CD Images", "Folder", images.c_str());
    WriteProfileInt("CD Images", "ScanDrives", 0);
    SetMessageBoxPresenter([](const wxString& text, const wxString&, UINT) {
        std::fprintf(stderr, "message: %s\n", text.utf8_string().c_str());
        return IDOK;
    });
    auto fail = [&](const char* what) {
        std::printf("%s failed\n", what);
        fs::remove_all(root);
        return 2;
    };

    // Extraction.
    bool readOk = true, burnOk = true;
    if (only != "burn") {
    if (!WriteImage(images, trackCount, trackSectors)) return fail("writing the image");
    Warm(images + "/disc.bin");
    double bare = 1e9, ours = 1e9, stored = 1e9;
    for (int r = 0; r < 2; ++r) {
        const double b = BareRead(images + "/disc.cue", totalSectors);
        const double o = OurRead(std::uint64_t(totalSectors) * 588, false);
        const double s = OurRead(std::uint64_t(totalSectors) * 588, true);
        if (b < 0) return fail("the bare sector loop");
        if (o < 0 || s < 0) return fail("the extraction");
        bare = std::min(bare, b);
        ours = std::min(ours, o);
        stored = std::min(stored, s);
    }
    const double readSpeed = bare / ours;
    readOk = readSpeed >= 0.8;
    std::printf("%-44s ours %7.3f s  bare loop %7.3f s  speed %.2f x (goal >= 0.8) %s\n",
                "Extracting the image (all tracks)", ours, bare, readSpeed, readOk ? "PASS" : "FAIL");
    std::printf("%-44s ours %7.3f s  bare loop %7.3f s  speed %.2f x (for information)\n",
                "  the same into a temporary store (16-bit)", stored, bare, bare / stored);
    fs::remove(images + "/disc.bin");
    fs::remove(images + "/disc.cue");
    }

    // Writing.
    if (only != "read") {
    std::vector<std::string> inputs;
    for (int t = 0; t < trackCount; ++t) {
        inputs.push_back(wavs + "/track" + std::to_string(t + 1) + ".wav");
        if (!WriteWav(inputs.back(), trackSectors, std::uint32_t(t + 7))) return fail("writing the WAV files");
        Warm(inputs.back());
    }
    double sox = 1e9, burn = 1e9;
    for (int r = 0; r < 2; ++r) {
        const double s = SoxLoop(inputs, root + "/raw");
        const double o = OurBurn(inputs, trackSectors, images);
        if (s < 0) return fail("the sox loop");
        if (o < 0) return fail("the burn");
        sox = std::min(sox, s);
        burn = std::min(burn, o);
    }
    const double burnSpeed = sox / burn;
    burnOk = burnSpeed >= 0.5;
    std::printf("%-44s ours %7.3f s  sox loop  %7.3f s  speed %.2f x (goal >= 0.5) %s\n",
                "Burning the project to the Image Recorder", burn, sox, burnSpeed, burnOk ? "PASS" : "FAIL");
    }
    std::printf("fixture: %.1f minutes in %d tracks (%u sectors)\n", minutes, trackCount, totalSectors);

    fs::remove_all(root);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return readOk && burnOk ? 0 : 1;
}
