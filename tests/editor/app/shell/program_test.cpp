// The editor program itself, started as separate processes: start-up and a
// clean end, one editor per user with the hand-over of a later start, and
// the refusal of a display with too few colours.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <cstring>

#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include "appservices/single_instance.h"
#include "testsupport/child_process.h"
#include "testsupport/display_keys.h"
#include "testsupport/wav_file.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 90000;

// A short 16-bit mono WAV file.
void WriteWav(const std::string& path, std::uint32_t frames)
{
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = std::int16_t(std::uint16_t(i * 97));
    svtest::WriteWavFile(path, samples, 1, 8000);
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory())
            out.push_back(it->path().string());
    return out;
}

struct EditorProcess : ::testing::Test {
    std::string run = SvTestHome() + "/run";
    std::string tmp = SvTestHome() + "/child-tmp";

    void SetUp() override
    {
        fs::remove_all(run);
        fs::remove_all(tmp);
        fs::create_directories(run);
        fs::create_directories(tmp);
        fs::permissions(run, fs::perms::owner_all);
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        WriteProfileString("General", "LastCmdLine", nullptr);
        WriteProfileString("Recent File List", nullptr, nullptr);
        WriteProfileInt("General", "EnableStartupDialog", 0);
    }

    std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {})
    {
        std::map<std::string, std::string> env = {
            {"SONAVELLE_NO_SPLASH", "1"},
            {"SONAVELLE_MESSAGES_TO_STDERR", "1"},
            {"SONAVELLE_REPORT_THREADS", "1"},
            {"XDG_RUNTIME_DIR", run},
            {"TMPDIR", tmp},
        };
        // The editor's own leaks count; the desktop libraries' are known.
        if (const char* src = std::getenv("SV_SOURCE_DIR"))
            env["LSAN_OPTIONS"] = std::string("suppressions=") + src + "/tests/support/lsan.supp";
        else
            env["ASAN_OPTIONS"] = "detect_leaks=0";
        for (auto& [k, v] : extra)
            env[k] = v;
        return env;
    }

    CSingleInstance Channel() { return CSingleInstance(run); }
    std::string SocketName() { return fs::path(Channel().SocketPath()).filename().string(); }

    // Threads left at the end are the desktop library's own helpers only.
    static void ExpectOnlyLibraryThreads(const std::string& err)
    {
        const std::string marker = "sonavelle threads: ";
        auto at = err.find(marker);
        ASSERT_NE(at, std::string::npos) << err;
        std::string line = err.substr(at, err.find('\n', at) - at);
        for (size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
            std::string name = line.substr(open + 1, line.find(']', open) - open - 1);
            bool known = name == "sonavelle" || name == "gmain" || name == "gdbus" || name.rfind("pool-", 0) == 0 ||
                         name == "dconf worker";
            EXPECT_TRUE(known) << "thread still running at the end: " << name;
        }
    }
};

} // namespace

TEST_F(EditorProcess, StartsAndEndsCleanly)
{
    // This process lets go of the store too, so the editor's connections
    // are the last ones and its exit can remove the journals.
    RegFlushAndCloseStore();
    ChildProcess editor;
    ASSERT_TRUE(editor.Start({}, Env({{"SONAVELLE_QUIT_AFTER_START", "1"}})));
    int code = -1;
    ASSERT_TRUE(editor.Wait(kTimeoutMs, &code));
    std::string err = editor.ErrorText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("sonavelle message"), std::string::npos) << err;
    EXPECT_EQ(err.find("toolkit check failed"), std::string::npos) << err;
    for (const char* hive : {"hkcu.db-wal", "hklm.db-wal", "hkcr.db-wal"})
        EXPECT_FALSE(fs::exists(SvTestHome() + "/" + hive)) << hive << " left after a clean exit";
    ExpectOnlyLibraryThreads(err);
    EXPECT_EQ(FilesBelow(tmp), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(run + "/" + SocketName()));
    // The layout of the main window was kept for the next start.
    EXPECT_FALSE(GetProfileString("Settings", "Layout", "").empty());
}

TEST_F(EditorProcess, SecondStartHandsOverToTheRunningEditor)
{
    std::string song = SvTestHome() + "/song.wav";
    WriteWav(song, 800);

    ChildProcess first;
    ASSERT_TRUE(first.Start({}, Env()));
    ASSERT_TRUE(WaitForFile(run, SocketName(), kTimeoutMs)) << "the first editor never listened";

    // Without a command line: the running editor comes to front, nothing is stored.
    {
        ChildProcess second;
        ASSERT_TRUE(second.Start({}, Env()));
        int code = -1;
        ASSERT_TRUE(second.Wait(kTimeoutMs, &code));
        EXPECT_EQ(code, 0) << second.ErrorText();
        EXPECT_EQ(GetProfileString("General", "LastCmdLine", ""), "");
    }
    // With one: it is stored and the running editor opens the file.
    {
        ChildProcess second;
        ASSERT_TRUE(second.Start({song}, Env()));
        int code = -1;
        ASSERT_TRUE(second.Wait(kTimeoutMs, &code));
        EXPECT_EQ(code, 0) << second.ErrorText();
        EXPECT_EQ(SplitCommandLine(GetProfileString("General", "LastCmdLine", "")), std::vector<std::string>{song});
    }
    // Requests are handled in order, so the file was opened before the quit.
    EXPECT_TRUE(Channel().Send(CSingleInstance::kQuit));
    int code = -1;
    ASSERT_TRUE(first.Wait(kTimeoutMs, &code));
    std::string err = first.ErrorText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("sonavelle message"), std::string::npos) << err;
    EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), song);
    ExpectOnlyLibraryThreads(err);
}

TEST_F(EditorProcess, SecondStartIsAnsweredWhileTheStartDialogIsUp)
{
    // The first editor sits in its start dialog; a file opened from the
    // desktop then must not be told that the editor already runs.
    WriteProfileInt("General", "EnableStartupDialog", 1);
    std::string song = SvTestHome() + "/song.wav";
    WriteWav(song, 800);

    // Unattended runs skip the dialog; this one shows it.
    ChildProcess first;
    ASSERT_TRUE(first.Start({}, Env({{"SONAVELLE_MESSAGES_TO_STDERR", ""}})));
    ASSERT_TRUE(WaitForFile(run, SocketName(), kTimeoutMs)) << "the first editor never listened";

    ChildProcess second;
    ASSERT_TRUE(second.Start({song}, Env()));
    int code = -1;
    ASSERT_TRUE(second.Wait(kTimeoutMs, &code));
    EXPECT_EQ(code, 0) << second.ErrorText();
    EXPECT_EQ(second.ErrorText().find("already running"), std::string::npos) << second.ErrorText();
    EXPECT_EQ(SplitCommandLine(GetProfileString("General", "LastCmdLine", "")), std::vector<std::string>{song});
}

TEST_F(EditorProcess, EditorThatIsNotReadyYetMakesTheSecondStartGiveUp)
{
    // The lock is held but nobody answers: an editor still starting up.
    CSingleInstance starting(run);
    ASSERT_TRUE(starting.Acquire());
    ChildProcess second;
    ASSERT_TRUE(second.Start({"/tmp/x.wav"}, Env()));
    int code = -1;
    ASSERT_TRUE(second.Wait(kTimeoutMs, &code));
    EXPECT_NE(code, 0);
    EXPECT_NE(second.ErrorText().find("Sonavelle is already running on this computer."), std::string::npos)
        << second.ErrorText();
    EXPECT_EQ(GetProfileString("General", "LastCmdLine", ""), "");
}

TEST_F(EditorProcess, DisplayWithTooFewColoursEndsTheStart)
{
    // A real display of 256 colours, on a display number the server picks.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ChildProcess server;
    bool started = server.StartProgram("Xvfb", {"-displayfd", "3", "-screen", "0", "800x600x8", "-nolisten", "tcp"},
                                       {}, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string display;
    if (started) {
        pollfd p{pipeFds[0], POLLIN, 0};
        char buf[32] = {};
        if (::poll(&p, 1, kTimeoutMs) > 0 && ::read(pipeFds[0], buf, sizeof(buf) - 1) > 0)
            display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    }
    ::close(pipeFds[0]);
    std::vector<std::map<std::string, std::string>> runs = {{{"SONAVELLE_DISPLAY_DEPTH", "14"}}};
    if (!display.empty())
        runs.push_back({{"DISPLAY", display}});
    else
        ADD_FAILURE() << "no 8-bit display server could be started";
    for (const auto& extra : runs) {
        ChildProcess editor;
        ASSERT_TRUE(editor.Start({}, Env(extra)));
        int code = -1;
        ASSERT_TRUE(editor.Wait(kTimeoutMs, &code));
        EXPECT_NE(code, 0) << extra.begin()->second;
        EXPECT_NE(editor.ErrorText().find("A display with minimum 16 bit color depth is required to run Sonavelle."),
                  std::string::npos)
            << editor.ErrorText();
        EXPECT_FALSE(fs::exists(run + "/" + SocketName()));
    }
}

namespace {

std::vector<std::string> RecentFiles()
{
    std::vector<std::string> files;
    for (int i = 1; i <= 8; ++i) {
        std::string f = GetProfileString("Recent File List", ("File" + std::to_string(i)).c_str(), "");
        if (!f.empty())
            files.push_back(f);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Names that are no files to read: a FIFO (an open would wait for a writer
// for ever), /dev/zero through a link and a sparse 8 GB file (read without
// end), each as audio, chain and CD project; and a damaged CD project.
std::vector<std::string> HostileFiles(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const char* ext : {".wav", ".aec", ".cdp"}) {
        const std::string fifo = folder + "/fifo" + ext;
        EXPECT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        const std::string zero = folder + "/zero" + ext;
        fs::create_symlink("/dev/zero", zero);
        const std::string sparse = folder + "/sparse" + ext;
        std::ofstream(sparse).close();
        fs::resize_file(sparse, std::uintmax_t{8} << 30);
        paths.insert(paths.end(), {fifo, zero, sparse});
    }
    const std::string damaged = folder + "/damaged.cdp";
    std::ofstream(damaged) << "<cdproject><tracklist>";
    paths.push_back(damaged);
    return paths;
}

// The messages an editor wrote to its error stream, one entry each (a
// message may run over several lines).
std::vector<std::string> Messages(const std::string& err)
{
    const std::string marker = "sonavelle message: ";
    std::vector<std::string> out;
    for (auto at = err.find(marker); at != std::string::npos;) {
        const auto next = err.find(marker, at + marker.size());
        out.push_back(err.substr(at + marker.size(), next == std::string::npos ? next : next - at - marker.size()));
        at = next;
    }
    return out;
}

// One message for each hostile file and no other; each names its file, and
// a CD project's says that it could not be opened.
void ExpectOneMessageEach(const std::string& err, const std::vector<std::string>& hostile)
{
    const std::vector<std::string> messages = Messages(err);
    EXPECT_EQ(messages.size(), hostile.size()) << err;
    for (const std::string& path : hostile) {
        SCOPED_TRACE(path);
        const auto naming = std::count_if(messages.begin(), messages.end(),
                                          [&](const std::string& m) { return m.find(path) != std::string::npos; });
        EXPECT_EQ(naming, 1) << err;
        if (!path.ends_with(".cdp"))
            continue;
        for (const std::string& m : messages) {
            if (m.find(path) != std::string::npos) {
                EXPECT_NE(m.find("could not be opened"), std::string::npos) << m;
            }
        }
    }
}

// The 16-bit samples of a mono WAV file; empty when it cannot be read.
std::vector<std::int16_t> MonoSamples(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<std::int16_t> samples(info.channels == 1 ? std::size_t(info.frames) : 0);
    if (sf_read_short(file, samples.data(), sf_count_t(samples.size())) != sf_count_t(samples.size()))
        samples.clear();
    sf_close(file);
    return samples;
}

} // namespace

TEST_F(EditorProcess, SeveralStartsAtOnceEachHandTheirFileOver)
{
    // A file manager opening eight selected files starts eight editors at once.
    std::vector<std::string> songs;
    for (int i = 0; i < 8; ++i) {
        songs.push_back(SvTestHome() + "/song" + std::to_string(i) + ".wav");
        WriteWav(songs.back(), 400 + std::uint32_t(i));
    }
    ChildProcess first;
    ASSERT_TRUE(first.Start({}, Env()));
    ASSERT_TRUE(WaitForFile(run, SocketName(), kTimeoutMs)) << "the first editor never listened";

    std::vector<std::unique_ptr<ChildProcess>> starts;
    for (const std::string& song : songs) {
        starts.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(starts.back()->Start({song}, Env()));
    }
    for (auto& start : starts) {
        int code = -1;
        ASSERT_TRUE(start->Wait(kTimeoutMs, &code));
        EXPECT_EQ(code, 0) << start->ErrorText();
    }
    // Requests are handled in order: every open came before the quit.
    EXPECT_TRUE(Channel().Send(CSingleInstance::kQuit));
    int code = -1;
    ASSERT_TRUE(first.Wait(kTimeoutMs, &code));
    EXPECT_EQ(code, 0) << first.ErrorText();
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(RecentFiles(), songs);
}

TEST_F(EditorProcess, HostileFilesGiveOneMessageEachAndLoseNoWork)
{
    const std::vector<std::string> hostile = HostileFiles(SvTestHome() + "/hostile");
    const std::string song = SvTestHome() + "/song.wav";
    WriteWav(song, 800);

    // On the command line of a fresh editor.
    {
        ChildProcess editor;
        std::vector<std::string> args = hostile;
        args.push_back(song);
        ASSERT_TRUE(editor.Start(args, Env({{"SONAVELLE_QUIT_AFTER_START", "1"}})));
        int code = -1;
        ASSERT_TRUE(editor.Wait(kTimeoutMs, &code));
        const std::string err = editor.ErrorText();
        EXPECT_EQ(code, 0) << err;
        ExpectOneMessageEach(err, hostile);
        EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), song);
    }
    WriteProfileString("Recent File List", nullptr, nullptr);

    // Handed over to a running editor that holds unsaved work: it stays and
    // opens what follows, and the work is still open, still modified and as
    // it was. The keys go through the display server, as a user's would.
    const std::string work = SvTestHome() + "/work.wav";
    WriteWav(work, 800);
    const std::vector<std::int16_t> original = MonoSamples(work);
    ASSERT_EQ(original.size(), 800u);
    ChildProcess first;
    ASSERT_TRUE(first.Start({work}, Env()));
    ASSERT_TRUE(WaitForFile(run, SocketName(), kTimeoutMs)) << "the first editor never listened";
    // The work: the whole file copied to its end; the window's name then
    // carries the mark of a modified document.
    ASSERT_TRUE(FocusWindowOf(first.Pid(), "^work\\.wav"));
    ASSERT_TRUE(TypeKeys({"ctrl+a", "ctrl+c", "End", "ctrl+v"}));
    ASSERT_TRUE(FocusWindowOf(first.Pid(), "^\\*work\\.wav")) << "the edit was not made";
    {
        ChildProcess second;
        ASSERT_TRUE(second.Start(hostile, Env()));
        int code = -1;
        ASSERT_TRUE(second.Wait(kTimeoutMs, &code));
        EXPECT_EQ(code, 0) << second.ErrorText();
    }
    {
        ChildProcess third;
        ASSERT_TRUE(third.Start({song}, Env()));
        int code = -1;
        ASSERT_TRUE(third.Wait(kTimeoutMs, &code));
        EXPECT_EQ(code, 0) << third.ErrorText();
    }
    // In front of the work: the empty recordings each chain file brings (a
    // chain goes to the chain pane with a recording to apply it to), then
    // the song. Closed from the last, they give the work's window back:
    // still open and modified. Saved, it holds the edit and nothing else.
    // ("c" names two items of the File menu: it picks Close first.)
    for (const char* front : {"^song\\.wav", "^Untitled3", "^Untitled2", "^Untitled1"}) {
        ASSERT_TRUE(FocusWindowOf(first.Pid(), front)) << front << " is not in front";
        ASSERT_TRUE(TypeKeys({"alt+f", "c", "Return"}));
    }
    ASSERT_TRUE(FocusWindowOf(first.Pid(), "^\\*work\\.wav")) << "the unsaved work is gone";
    ASSERT_TRUE(TypeKeys({"ctrl+s"}));
    ASSERT_TRUE(FocusWindowOf(first.Pid(), "^work\\.wav")) << "the work was not saved";
    EXPECT_TRUE(Channel().Send(CSingleInstance::kQuit));
    int code = -1;
    ASSERT_TRUE(first.Wait(kTimeoutMs, &code));
    const std::string err = first.ErrorText();
    EXPECT_EQ(code, 0) << err;
    ExpectOneMessageEach(err, hostile);
    const std::vector<std::string> recent = RecentFiles();
    EXPECT_NE(std::find(recent.begin(), recent.end(), song), recent.end()) << "the song was not opened";
    std::vector<std::int16_t> twice = original;
    twice.insert(twice.end(), original.begin(), original.end());
    EXPECT_TRUE(MonoSamples(work) == twice) << "the saved work differs from the edit";
}
