// The cleaning wizard's figures, measured in one run on one recording:
//  1. saving the tracks of a recording with every switch off, through the
//     file export page, against `sox in.wav tN.wav trim <start>s <length>s`
//     run once per track over the same file (goal: at least 0.8 x sox's
//     speed);
//  2. the real-time factor of the same export with the restoration page's
//     defaults on (declicker 0.3, decrackler 0.2, denoiser 0.5 with the
//     recording's noise profile);
//  3. the time of the automatic noise analysis of the whole recording, and
//     the same analysis run as the progress dialog runs it: the progress
//     steps it reports and a Cancel at 30 % that keeps the old profile.
//
// Usage: xvfb-run bench_cleaning [minutes (60)] [default-on minutes (10)] [folder]
// The recording is made by sox (a tone with hiss mixed in, 16-bit stereo
// 44.1 kHz) in the folder, which is emptied afterwards.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "benchsupport/bench_process.h"
#include "benchsupport/doc_seams.h"
#include "appdoc/DocumentServices.h"
#include "appui/window_control.h"
#include "com/com.h"
#include "controls/controls.h"
#include "directshow/filter_graph.h"
#include "effectscleaning/CleaningWizDoc.h"
#include "effectscleaning/ExportPages.h"
#include "effectscleaning/RestorationPage.h"
#include "engine/engine.h"
#include "engine/engine_guids.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "engineeffects/registration.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "framework/msgbox.h"
#include "graphfilters/BrannocModule.h"
#include "win32/bstr.h"
#include "win32/profile.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


// Processor seconds (user + system) of this process's threads, or of its
// finished children: unlike the wall time, they hardly change with the
// machine's load.
double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}


class CBenchMgr : public CWizardMgr {
public:
    void AddStep(UINT, const CString&) override {}
    BOOL GoToPage(UINT) override { return TRUE; }
    void UpdateButtons() override {}
    void CloseWizard() override {}
};

// One track every five minutes (the last one shorter).
void MarkTracks(CAudioDoc& doc, long long frames)
{
    auto markers = CComPtr<IAudioData>(doc.GetAudioData()).As<IAnchorCollection>();
    markers->RemoveAll();
    const long long track = 5LL * 60 * 44100;
    int n = 1;
    for (long long at = 0; at < frames; at += track, ++n) {
        CComPtr<IRegionAnchor> region;
        CoCreateInstance(CLSID_RegionAnchor, region);
        region->SetPosition(at);
        region->SetLength(std::min(track, frames - at));
        region->SetName(CComBSTR("Track" + std::to_string(n)));
        markers->Add(region, 0);
    }
}

double ExportSeconds(CFileExportPage& page, const std::string& target)
{
    fs::remove_all(target);
    fs::create_directories(target);
    page.SetDlgItemText(CFileExportPage::IDC_FOLDER, wxString::FromUTF8(target));
    const auto start = Clock::now();
    const int written = page.SaveTracks();
    const double s = SecondsSince(start);
    if (written <= 0)
        std::printf("export failed (%d)\n", written);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
    const int onMinutes = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string folder = argc > 3 ? argv[3] : (fs::temp_directory_path() / "sv_cleaning_bench").string();
    fs::create_directories(folder + "/tmp");

    int wxArgc = 1;
    char name[] = "bench_cleaning";
    char* wxArgv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::printf("no display (run under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    CoInitialize();
    EngineRegisterClasses();
    EngineFiltersRegisterClasses();
    RegisterEngineFilters();
    FilterGraphRegisterClasses();
    BrannocRegisterClasses();
    EngineDevicesRegisterClasses();
    EngineEffectsRegisterClasses();
    ControlsRegisterClasses();
    InstallControlHosting();
    WriteProfileString("Directories", "Temporary", (folder + "/tmp").c_str());
    InstallBenchDocumentSeams();

    // The recording: a tone with hiss mixed in. (A second generator after
    // ":" would start a second effects chain and append its output, making
    // the file twice as long.)
    const std::string in = folder + "/in.wav";
    const std::string tone = folder + "/tone.wav";
    const std::string hiss = folder + "/hiss.wav";
    const std::string seconds = std::to_string(minutes * 60);
    if (!RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", seconds, "sine", "440", "vol", "0.3"}) ||
        !RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", hiss, "synth", seconds, "whitenoise", "vol", "0.01"}) ||
        !RunProgram({"sox", "-m", "-v", "1", tone, "-v", "1", hiss, in})) {
        std::printf("sox could not make the recording\n");
        return 1;
    }
    fs::remove(tone);
    fs::remove(hiss);

    {
        std::unique_ptr<CCleaningWizDoc> doc(CCleaningWizDoc::CreateOrNull());
        CBenchMgr mgr;
        doc->GetAudioData()->SetFormat(44100, 2, 16);
        doc->m_pWizardSettings = &doc->m_settings;
        auto start = Clock::now();
        if (!doc->InsertAudioFile(wxString::FromUTF8(in), 0, FALSE)) {
            std::printf("import failed\n");
            return 1;
        }
        std::printf("import of %d min: %.2f s\n", minutes, SecondsSince(start));
        const long long frames = doc->GetLength();
        MarkTracks(*doc, frames);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
        CRestorationPage restoration(doc.get(), &mgr);
        restoration.CreatePage(frame);
        CFileExportPage files(doc.get(), &mgr);
        files.CreatePage(frame);
        files.SetDlgItemText(CFileExportPage::IDC_ALBUM, "Album");
        // WAV, whatever the last saved type was.
        files.OnFileTypeChanged();

        // 3. The automatic noise analysis, on the page's first show.
        start = Clock::now();
        restoration.OnShow();
        std::printf("automatic noise analysis of %d min: %.2f s (%d run)\n", minutes, SecondsSince(start),
                    restoration.m_nAnalyses);

        // The same analysis again, as the progress dialog would run it: the
        // progress it shows, and a Cancel part-way that keeps the profile.
        {
            const std::vector<float> before = restoration.m_noiseProfile;
            int steps = 0;
            float last = 0.0f, at = 0.0f;
            auto runner = SetModalTaskRunner([&](IAudioTask& task) -> INT_PTR {
                if (!task.Start())
                    return IDCANCEL;
                while (task.IsRunning()) {
                    const float p = task.GetProgress();
                    if (p > last) {
                        ++steps;
                        last = p;
                    }
                    if (p >= 0.3f) {
                        at = p;
                        task.Abort();
                        return IDCANCEL;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                return IDOK;
            });
            start = Clock::now();
            const bool took = restoration.AnalyseNoise(CSection(0, frames));
            std::printf("noise analysis cancelled at %.0f %% after %d progress steps: %.3f s in all; profile %s\n",
                        at * 100.0, steps, SecondsSince(start), !took && restoration.m_noiseProfile == before ? "kept" : "CHANGED");
            SetModalTaskRunner(std::move(runner));
        }

        // 1. Every switch off, against sox.
        for (UINT id : {CRestorationPage::IDC_DECLICKER, CRestorationPage::IDC_DECRACKLER,
                        CRestorationPage::IDC_DECLIPPER, CRestorationPage::IDC_DENOISER})
            restoration.OnSwitch(id, false);
        restoration.OnNext();
        const std::vector<CCleaningTrack> tracks = CollectTracks(doc->GetAudioData(), false);
        const double oursCpuFrom = CpuSeconds(RUSAGE_SELF);
        const double ours = ExportSeconds(files, folder + "/off");
        const double oursCpu = CpuSeconds(RUSAGE_SELF) - oursCpuFrom;
        const double soxCpuFrom = CpuSeconds(RUSAGE_CHILDREN);
        const std::string soxFolder = folder + "/sox";
        fs::remove_all(soxFolder);
        fs::create_directories(soxFolder);
        start = Clock::now();
        int n = 0;
        for (const CCleaningTrack& t : tracks)
            RunProgram({"sox", in, soxFolder + "/t" + std::to_string(++n) + ".wav", "trim",
                 std::to_string(t.range.m_nStart) + "s", std::to_string(t.range.GetLength()) + "s"});
        const double sox = SecondsSince(start);
        const double soxCpu = CpuSeconds(RUSAGE_CHILDREN) - soxCpuFrom;
        // Our files are on disk when the export ends (the writer flushes
        // before it renames); sox leaves its files in the page cache. The
        // same durability for sox: its files flushed too.
        std::vector<std::string> sync{"sync", "-d"};
        for (int k = 1; k <= n; ++k)
            sync.push_back(soxFolder + "/t" + std::to_string(k) + ".wav");
        RunProgram(sync);
        const double soxFlushed = SecondsSince(start);
        std::printf("tracks of %d min, switches off: %.2f s; sox trim per track: %.2f s (%.2f s with its files "
                    "flushed); speed %.2f x sox's (%.2f x flushed)\n",
                    minutes, ours, sox, soxFlushed, sox / ours, soxFlushed / ours);
        std::printf("processor time of the same: ours %.2f s, sox %.2f s\n", oursCpu, soxCpu);
        fs::remove_all(folder + "/off");
        fs::remove_all(soxFolder);

        // 2. The defaults on, over the first onMinutes of the recording.
        restoration.OnSwitch(CRestorationPage::IDC_DECLICKER, true);
        restoration.OnSwitch(CRestorationPage::IDC_DECRACKLER, true);
        restoration.OnSwitch(CRestorationPage::IDC_DENOISER, true);
        restoration.OnNext();
        MarkTracks(*doc, std::min<long long>(frames, onMinutes * 60LL * 44100));
        const double on = ExportSeconds(files, folder + "/on");
        std::printf("tracks of %d min, defaults on: %.2f s, real-time factor %.1f\n", onMinutes, on,
                    onMinutes * 60.0 / on);
        fs::remove_all(folder + "/on");
        doc->m_settings.m_transforms.clear();
        doc->m_pWizardSettings = nullptr;
        frame->Destroy();
    }
    fs::remove_all(folder);
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return 0;
}
