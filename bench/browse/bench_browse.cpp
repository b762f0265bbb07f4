// How fast the file list shows a large folder.
//
// Makes a folder of N files (default 20,000; argv[1] overrides), then times
//   - the bare listing: readdir plus stat of every entry, the least any
//     listing of the folder costs;
//   - the file list: from SetFolder until its first batch is shown, and
//     until the whole folder is listed (the listing-done notification).
// Targets: the first batch in under 100 ms; the whole list within 3 x the
// bare listing. Needs a display (run it under xvfb-run). Prints the figures
// and exits non-zero when a target is missed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "options/FileListCtrl.h"
#include "options/ShellNotify.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double BareListingMs(const std::string& folder, size_t& entries)
{
    const auto start = Clock::now();
    entries = 0;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* d = dir ? ::readdir(dir) : nullptr) {
        struct stat st {};
        ::stat((folder + "/" + d->d_name).c_str(), &st);
        ++entries;
    }
    if (dir)
        ::closedir(dir);
    return Ms(Clock::now() - start);
}

class CHost : public CWnd, public CShellNotifyTarget {
public:
    explicit CHost(wxWindow* w) { Attach(w); }
    BOOL OnNotify(WPARAM code, LPARAM, LRESULT*) override
    {
        if (code == NOTIFY_LISTING_DONE)
            done = true;
        return TRUE;
    }
    bool done = false;
};

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = std::filesystem::temp_directory_path().string() + "/sv-bench-browse-" +
                               std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    for (int i = 0; i < files; ++i)
        std::ofstream(folder + "/take" + std::to_string(i) + (i % 4 == 0 ? ".txt" : ".wav")) << "x";

    int wxArgc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 600));
    CHost host(frame);
    frame->Show();

    size_t entries = 0;
    BareListingMs(folder, entries); // warm the caches for both
    double bare = 1e9;
    for (int r = 0; r < 3; ++r)
        bare = std::min(bare, BareListingMs(folder, entries));

    double first = 1e9, whole = 1e9;
    for (int r = 0; r < 3; ++r) {
        CFileListCtrl list;
        list.Create(frame, 1139, wxRect(0, 0, 380, 560));
        list.SetExtensions({"wav"});
        host.done = false;
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        const auto start = Clock::now();
        list.SetFolder(CNameSpaceItem::FromNames(sv::places::PlaceForPath(folder)));
        double firstMs = -1;
        while (!host.done) {
            loop.DispatchTimeout(1);
            wxTheApp->ProcessPendingEvents();
            if (firstMs < 0 && list.GetItemCount() > 0) {
                list.GetSafeHwnd()->Update(); // shown, not only counted
                firstMs = Ms(Clock::now() - start);
            }
        }
        first = std::min(first, firstMs);
        whole = std::min(whole, Ms(Clock::now() - start));
        list.DestroyWindow();
    }
    std::printf("folder: %d files (%zu entries)\n", files, entries);
    std::printf("bare readdir + stat:        %8.2f ms\n", bare);
    std::printf("file list, first batch:     %8.2f ms   (target < 100 ms)\n", first);
    std::printf("file list, whole folder:    %8.2f ms   (%.2f x bare, target <= 3 x)\n", whole, whole / bare);
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::remove_all(folder);
    return first < 100.0 && whole <= 3.0 * bare ? 0 : 1;
}
