// CD drives under a display, over images made in code: the read task, the
// extraction dialog (CD-Text, data tracks, extracted samples), the CDDB
// lookup against a loopback server, the burner (layout, staging, writing to
// the Image Recorder and reading back) and the eraser with its wait dialog.
#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <sndfile.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "cd_image_maker.h"
#include "cd_test_env.h"
#include "cdengine/image_recorder.h"
#include "cdproject/CDBurner.h"
#include "cdproject/CDDrives.h"
#include "cdproject/CDEraser.h"
#include "cdproject/CDExtraction.h"
#include "cdproject/CDImport.h"
#include "com/com.h"
#include "engine/temp_storage.h"
#include "framework/msgbox.h"
#include "testsupport/audio_samples.h"
#include "testsupport/loopback_http.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"
#include "win32/safearray.h"

using namespace sv::cd;

namespace {

// Steps run in order from a timer while a modal dialog runs: each waits for
// its condition, then acts.
class Script : public wxTimer {
public:
    // One entry of the script. `ready` is polled on timer ticks and may be called many times, so
    // it should only look; `act` runs once. An ASSERT inside `act` returns from that step alone,
    // and the test function carries on when the dialog closes.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // The timer is armed here, every 20 ms, but it can only tick once an event loop runs. That is
    // why a script is built before DoModal() and starts working inside it. There is no time limit:
    // a condition that stays false holds back the steps after it. Steps capture the dialog by
    // reference, so the tests declare the script after the dialog and it is destroyed first.
    explicit Script(std::vector<Step> steps) : m_steps(std::move(steps)) { Start(20); }
    ~Script() override { Stop(); }
    void Notify() override
    {
        // A step may open a modal dialog, and the toolkit does not run a timer
        // inside its own tick: each step runs from the event loop, so the
        // next steps run from this timer inside that dialog's loop. One step
        // a tick: what a step starts gets a turn of the loop.
        if (m_next < m_steps.size() && m_steps[m_next].ready()) {
            // The index moves on as the step is posted, not when it finishes. A step that blocks
            // in a nested modal dialog is therefore already counted as past, and the following
            // tick looks at the next step's condition.
            wxTheApp->CallAfter(m_steps[m_next++].act);
        }
    }
    // True once the last step has been posted to the event loop, which is slightly before it has
    // run. With no steps it is true from the start.
    bool Done() const { return m_next == m_steps.size(); }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

// Finds a dialog by its template number rather than its title. It walks the top-level windows and
// skips those without a CDialog behind them and those that are hidden. The result is null when
// none matches, and the scripts use that both to wait for a dialog to appear and to wait for it to
// go away.
CDialog* ShownDialogId(UINT id)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w));
            dlg && w->IsShown() && dlg->GetDialogTemplateID() == id)
            return dlg;
    return nullptr;
}

// Hands the dialog the command of a button press by a direct call, with no event queued. What the
// handler does at once, such as raising a message box or changing the status text, can be checked
// on the next line. The button's enabled state is not looked at here, so tests check it
// separately.
void Click(CDialog* dlg, int id) { dlg->OnCommand(MAKELONG(id, BN_CLICKED), 0); }

// Null as long as the dialog has no such control, which is the case before its window is created.
// Script conditions rely on this to wait for the dialog.
wxListCtrl* TrackList(CDialog* dlg)
{
    return dynamic_cast<wxListCtrl*>(dlg->GetDlgItem(CExtractionDlg::IDC_TRACKS));
}

// Adds rows to the selection and leaves the rows already selected as they are. The state is passed
// as both value and mask, so the two bits are set and other state bits stay untouched.
void SelectRows(CDialog* dlg, std::initializer_list<int> rows)
{
    wxListCtrl* list = TrackList(dlg);
    for (int r : rows)
        list->SetItemState(r, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The 16-bit samples of a WAV file, interleaved; empty when it cannot be
// read.
std::vector<std::int16_t> WavSamples(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    // Room for frames times channels, because sf_readf_short counts in frames: 30,000 stereo
    // frames fill 60,000 elements.
    std::vector<std::int16_t> samples(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

// What the recorder burnt: its disc opened again, with the table of
// contents read (a fatal failure when either fails), and the 16-bit stereo
// samples of its sectors.
class BurntDisc {
public:
    // Returns void because the ASSERT macros need it. A failure here leaves only this method, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well. It must succeed
    // before Samples() is called, since that uses `reader_` without a check.
    void Open(std::size_t expectedTracks)
    {
        reader_ = engine_->OpenDevice(0);
        ASSERT_NE(reader_, nullptr);
        ASSERT_TRUE(reader_->ReadTOC(toc));
        ASSERT_EQ(GetTocTrackCount(toc), expectedTracks);
    }
    // `count` sectors from `lba`; empty when they cannot be read.
    std::vector<std::int16_t> Samples(std::uint32_t lba, std::uint32_t count)
    {
        std::vector<std::uint8_t> bytes(count * kSectorBytes);
        if (!reader_->ReadSectors(lba, count, bytes.data()))
            return {};
        // Two bytes make one sample, so a sector yields 1176 values: 588 for the left channel and
        // 588 for the right. The bytes are copied without swapping, so they are taken in the byte
        // order of the host.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), bytes.size());
        return samples;
    }

    TocBlock toc;

private:
    // Declared before `reader_` so that it is destroyed after it: the device goes away while the
    // engine that opened it still exists.
    std::unique_ptr<sv::cd::IEngine> engine_ = CreateCDEngine();
    std::unique_ptr<sv::cd::ICDDevice> reader_;
};

// A drive serving the image pattern, failing or aborting at chosen sectors.
class FakeDrive : public ICDDevice {
public:
    // The sector that cannot be read. The default is the highest 32-bit number, which no test
    // reads, so a drive left alone does not fail.
    std::uint32_t failAt = ~0u;
    std::string GetName() const override { return "fake"; }
    bool IsWriter() const override { return false; }
    bool ReadTOC(TocBlock&) override { return false; }
    bool GetCDText(CCDText&) override { return false; }
    bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override
    {
        // Counts calls, not sectors, and is not reset between the scopes that share one drive.
        ++calls;
        // A read of several sectors fails when any of them cannot be read.
        for (std::uint32_t i = 0; i < count; ++i) {
            // With `failAt` 52, a read of 50 to 54 fills two sectors and then fails as a whole. A
            // read of sector 52 alone also fails, unless `failOnlyInChunks` is set; then it
            // succeeds, which is how a drive is imitated that recovers when it is asked for less
            // at a time.
            if (lba + i == failAt && (count > 1 || !failOnlyInChunks))
                return false;
            // The content depends on the sector number alone, so a test can work out the expected
            // sample with ImageSample() however the reads were divided.
            FillImageSector(lba + i, out + i * kSectorBytes);
        }
        return true;
    }
    int calls = 0;
    bool failOnlyInChunks = false; // the sector reads well on its own
    std::vector<int> GetWriteSpeeds() override { return {}; }
    bool SupportsCDText() override { return false; }
    std::uint32_t GetFreeBlocks() override { return 0; }
    bool IsMediumReady() override { return false; }
    bool IsBusy() override { return false; }
    void SetWriteSpeed(int) override {}
    bool WriteLeadIn(const CDSession&) override { return false; }
    bool GetWriteBuffer(std::uint32_t, std::uint8_t**, std::uint32_t*, std::uint8_t**, std::uint32_t*) override
    {
        return false;
    }
    bool CommitWriteBuffer(std::uint32_t) override { return false; }
    bool EndWrite() override { return false; }
    void FixMedium() override {}
    int GetLastError() const override { return 0; }
    std::string GetLastErrorText() const override { return {}; }
    bool Erase(bool) override { return false; }
    double GetProgress() const override { return 0; }
};

// Records what a producer hands over, without storing a file. Write() appends to `writes` and
// `samples` in step, so the tests can see both how the data was cut up and what was in it. Begin()
// and End() are merely counted, which shows whether a track that was cut short was still closed.
class CountingSink final : public CComObject<CountingSink, IAudioSink> {
public:
    int begins = 0, ends = 0;
    std::vector<LONG> writes; // elements per write
    std::vector<float> samples;
    // Called at the start of Write(), before the block is counted. Inside it `writes.size()` is
    // the number of earlier writes: 2 means the third block is being handed over.
    std::function<void()> onWrite;
    std::size_t refuseAt = ~std::size_t(0); // the write that fails (a full disk)
    HRESULT Write(SAFEARRAY* block) override
    {
        if (onWrite)
            onWrite();
        // `refuseAt` is compared with the number of blocks kept so far, so it counts from zero: 3
        // refuses the fourth. The refused block is not recorded, so the count stays at 3 and a
        // further write would be refused as well.
        if (writes.size() == refuseAt)
            return STG_E_WRITEFAULT;
        LONG ub = -1;
        SafeArrayGetUBound(block, 1, &ub);
        // SafeArrayGetUBound gives the last index, not the size. The block is taken to start at
        // index 0, so a sector of 1176 elements has an upper bound of 1175.
        writes.push_back(ub + 1);
        float* data = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        samples.insert(samples.end(), data, data + ub + 1);
        SafeArrayUnaccessData(block);
        return S_OK;
    }
    HRESULT Begin() override { return ++begins, S_OK; }
    HRESULT End() override { return ++ends, S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
};

// Builds a track from sector numbers. The range is kept in stereo sample frames, 588 to a sector,
// so Track(100, 10) covers frames 58,800 to 64,680, the end not included.
CCDTrackInfo Track(std::int64_t firstSector, std::int64_t sectors)
{
    CCDTrackInfo t;
    t.m_range = CSection(firstSector * 588, (firstSector + sectors) * 588);
    return t;
}

class CDDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry key and profile name are set before the first WriteProfile call, so that
        // the settings below go to the profile of these tests.
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        folder = TestFolder("drives");
        WriteProfileString("CD Images", "Folder", folder.c_str());
        WriteProfileInt("CD Images", "ScanDrives", 0);
        // Message boxes are answered by this function instead of a window, so none of them blocks
        // a script. It notes the text, notes whether the extraction dialog was visible at that
        // moment, and returns `boxAnswer`. A test must set `boxAnswer` before the box is raised.
        previous = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            boxes.push_back(text);
            extractionShown.push_back(ShownDialogId(CExtractionDlg::IDD) != nullptr);
            return boxAnswer;
        });
    }
    void TearDown() override
    {
        // The presenter installed in SetUp() captures `this`, so it has to be taken out before the
        // fixture is destroyed.
        SetMessageBoxPresenter(previous);
        PumpEvents();
    }
    // The WAV files directly in the test home's temporary folder. The burner tests expect this to
    // be empty once the dialog is gone, whether the burn succeeded, failed or was cancelled.
    std::vector<std::string> TempWavs() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(SvTestHome() + "/tmp"))
            if (e.path().extension() == ".wav")
                out.push_back(e.path().string());
        return out;
    }

    std::string folder;
    std::vector<wxString> boxes;
    // Filled together with `boxes`, one entry per box. A test that wants to match the two by index
    // has to clear both, as the CDDB test does for each case.
    std::vector<bool> extractionShown; // per box: the extraction dialog was on screen
    int boxAnswer = IDOK;
    MessageBoxPresenter previous;
};

} // namespace

TEST_F(CDDrivesTest, ReadTaskWritesOneSectorPerCallAndStopsAtAFailureOrAbort)
{
    FakeDrive drive;
    {
        SCOPED_TRACE("ten sectors");
        auto sink = CountingSink::Create();
        CCDReadTask task;
        // The sink and the drive are passed as plain pointers, so both are declared before the
        // task and outlive it. The sink's records are read after Wait(), when the task has
        // finished with them.
        task.Init(sink.Get(), &drive, {Track(100, 10)});
        ASSERT_TRUE(task.Start());
        task.Wait();
        EXPECT_EQ(drive.calls, 1) << "the drive is read a chunk at a time";
        EXPECT_EQ(sink->begins, 1);
        EXPECT_EQ(sink->ends, 1);
        // Ten sectors arrive as ten blocks of 1176 floats, 588 frames of two channels, although
        // the drive was asked once. The read size and the write size are independent of each
        // other.
        EXPECT_EQ(sink->writes, std::vector<LONG>(10, 1176));
        EXPECT_EQ(sink->samples[0], ImageSample(100, 0) / 32767.0f);
        // Track(100, 10) ends before sector 110, so the last value is element 1175 of sector 109.
        // Samples are scaled by 32767.
        EXPECT_EQ(sink->samples.back(), ImageSample(109, 1175) / 32767.0f);
        EXPECT_FLOAT_EQ(task.GetProgress(), 1.0f);
        EXPECT_EQ(task.GetFailedTrack(), -1);
    }
    {
        SCOPED_TRACE("failure at the third sector of the second track");
        // Sector 52 is the third of the track starting at 50. A chunk containing it fails as a
        // whole, so the two good sectors before it can only reach the sink when the task falls
        // back to smaller reads.
        drive.failAt = 52;
        auto sink = CountingSink::Create();
        CCDReadTask task;
        task.Init(sink.Get(), &drive, {Track(0, 5), Track(50, 5), Track(60, 5)});
        ASSERT_TRUE(task.Start());
        task.Wait();
        EXPECT_EQ(sink->writes.size(), 7u) << "5 of the first track, 2 of the second";
        EXPECT_EQ(sink->begins, 2);
        EXPECT_EQ(sink->ends, 2) << "the shortened track is ended";
        // Track numbers here count from zero, and -1 means no track failed. The third track is not
        // begun after the failure, hence two Begin() calls.
        EXPECT_EQ(task.GetFailedTrack(), 1);
        EXPECT_EQ(task.GetCurrentTrack().m_range, Track(50, 5).m_range);
        EXPECT_FALSE(task.HasSinkFailed());
    }
    {
        SCOPED_TRACE("a chunk that fails once but whose sectors read one by one");
        drive.failAt = 52;
        drive.failOnlyInChunks = true;
        auto sink = CountingSink::Create();
        CCDReadTask task;
        task.Init(sink.Get(), &drive, {Track(0, 5), Track(50, 5), Track(60, 5)});
        ASSERT_TRUE(task.Start());
        task.Wait();
        EXPECT_EQ(sink->writes.size(), 15u);
        EXPECT_EQ(sink->ends, 3);
        EXPECT_EQ(task.GetFailedTrack(), -1);
        // Sector 52 comes after the 5 sectors of the first track and 2 of the second, so its first
        // sample is element 7 * 1176 = 8232. This catches a retry that puts sectors in the wrong
        // place or writes them twice.
        EXPECT_FLOAT_EQ(sink->samples[5 * 1176 + 2 * 1176], ImageSample(52, 0) / 32767.0f);
        drive.failOnlyInChunks = false;
    }
    {
        SCOPED_TRACE("a sink that cannot keep the fourth sector");
        drive.failAt = ~0u;
        auto sink = CountingSink::Create();
        // The first track uses writes 0 and 1, sector 10 is write 2, and sector 11 is write 3, the
        // refused one. The failure therefore falls in the second track after three kept sectors.
        sink->refuseAt = 3;
        CCDReadTask task;
        task.Init(sink.Get(), &drive, {Track(0, 2), Track(10, 5), Track(20, 5)});
        ASSERT_TRUE(task.Start());
        task.Wait();
        EXPECT_EQ(sink->writes.size(), 3u) << "nothing is read or written after the refused sector";
        EXPECT_EQ(sink->ends, 2) << "the shortened track is ended";
        EXPECT_EQ(task.GetFailedTrack(), 1);
        EXPECT_TRUE(task.HasSinkFailed()) << "told apart from an unreadable sector";
    }
    {
        SCOPED_TRACE("abort");
        drive.failAt = ~0u;
        auto sink = CountingSink::Create();
        CCDReadTask task;
        sink->onWrite = [&] {
            // The hook runs before the block is recorded, so the third block is still kept and the
            // final count is 3. An abort ends the open track but is not a failure, so
            // GetFailedTrack() stays -1.
            if (sink->writes.size() == 2)
                task.Abort(); // while the third sector is handed on
        };
        task.Init(sink.Get(), &drive, {Track(0, 40), Track(40, 5)});
        ASSERT_TRUE(task.Start());
        task.Wait();
        EXPECT_EQ(sink->writes.size(), 3u) << "nothing after the abort, though more was read";
        EXPECT_EQ(sink->ends, 1);
        EXPECT_EQ(task.GetFailedTrack(), -1);
    }
}

TEST_F(CDDrivesTest, ExtractionListsCDTextAndCopiesTheChosenTracksSampleForSample)
{
    // Each entry gives length in sectors, pregap, data flag, title and artist. Track 1 holds
    // sectors 0 to 11, the pregap of track 2 takes 12 to 14, and its audio starts at 15 and runs
    // for 8 sectors.
    std::vector<ImageTrack> tracks = {{12, 0, false, "Morning", "Ann"},
                                      {8, 3, false, "Noon", "Ann"},
                                      {5, 0, false, "Evening", "Ann"},
                                      {6, 0, true, "Data", ""}};
    ASSERT_TRUE(MakeImage(folder, "album", tracks, "A Day", "Ann"));
    CComPtr<ITempStorage> storage;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    auto sink = CTrackCollectingSink::Create(storage.Get());
    CExtractionDlg dlg(sink.Get());
    // A single step does the whole dialog, because the handlers it triggers answer within the
    // call. The list reaching four rows is the sign that the disc has been read.
    Script script({
        {[&] { return TrackList(&dlg) && TrackList(&dlg)->GetItemCount() == 4; },
         [&] {
             wxListCtrl* list = TrackList(&dlg);
             EXPECT_EQ(list->GetItemText(0, 0), "1");
             EXPECT_EQ(list->GetItemText(0, 1), "Morning");
             EXPECT_EQ(list->GetItemText(1, 1), "Noon");
             EXPECT_EQ(list->GetItemText(3, 2), "Data");
             // Sector 15 at 75 sectors a second is 0.2 s, shown as 200 ms. Column 4 holds the
             // start and column 3 the length, and both come out the same here: track 1 is 12
             // sectors plus the 3 of the pregap.
             EXPECT_EQ(list->GetItemText(1, 4), "00:00:00:200") << "track 2 starts after its 3-sector pregap";
             EXPECT_EQ(list->GetItemText(0, 3), "00:00:00:200") << "track 1 runs up to track 2, pregap included";
             for (int column = 3; column <= 5; ++column)
                 EXPECT_GT(list->GetColumnWidth(column), list->GetTextExtent("00:00:00:000").x)
                     << "times are shown whole, column " << column;
             EXPECT_EQ(dlg.GetDlgItemText(CExtractionDlg::IDC_ALBUM), "A Day");
             EXPECT_EQ(dlg.GetDlgItemText(CExtractionDlg::IDC_ARTIST), "Ann");
             EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsEnabled()) << "nothing chosen yet";
             // Choosing the data row leaves OK disabled and accounts for the one message box
             // checked after the dialog. Rows 0 and 1 are then added, and the data track must
             // still end up without its extract mark.
             SelectRows(&dlg, {3});
             EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsEnabled()) << "a data track cannot be extracted";
             SelectRows(&dlg, {0, 1});
             EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsEnabled());
             // The year is typed in by hand, and `m_strYear` is checked after DoModal() to see
             // that the edited text is carried over from the control.
             dlg.SetDlgItemText(CExtractionDlg::IDC_YEAR, "1999");
             Click(&dlg, IDOK);
         }},
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Data does not contain audio and cannot be extracted.");
    EXPECT_TRUE(boxes.empty() || boxes.size() == 1u);
    EXPECT_EQ(boxes.size(), 1u) << "no CDDB question: the CD-Text is complete";
    EXPECT_EQ(dlg.m_strYear, "1999");
    EXPECT_EQ(dlg.m_strAlbum, "A Day");
    ASSERT_EQ(dlg.m_tracks.size(), 4u);
    EXPECT_TRUE(dlg.m_tracks[0].m_bExtract && dlg.m_tracks[1].m_bExtract);
    EXPECT_FALSE(dlg.m_tracks[2].m_bExtract || dlg.m_tracks[3].m_bExtract);

    // Each extracted track is the image's sectors as floats.
    const std::uint32_t firstSectors[] = {0, 15};
    // 15 is the 12 sectors of track 1 plus the 3-sector pregap of track 2, so the pregap goes to
    // the track before it. Track 2 starts at 15 and gives its own 8 sectors, up to the data track.
    const std::uint32_t counts[] = {15, 8}; // a track runs up to the next one's start
    for (int t = 0; t < 2; ++t) {
        // Sources come out of the sink in the order the tracks were extracted, one per call. The
        // third call below must fail, which shows that the unselected tracks left nothing behind.
        CComPtr<IAudioSource> source;
        ASSERT_TRUE(sink->TakeSource(source));
        const std::vector<float> got = ReadAllSamples(source.Get());
        ASSERT_EQ(got.size(), counts[t] * 1176u) << t;
        // Every 97th value is compared to keep the loop short. The step is odd, so the even
        // positions of the left channel and the odd ones of the right channel are both visited.
        for (std::uint32_t s = 0; s < counts[t]; ++s)
            for (std::uint32_t k = 0; k < 1176; k += 97)
                ASSERT_NEAR(got[s * 1176 + k], ImageSample(firstSectors[t] + s, k) / 32767.0f, 1e-6f) << t << " " << s;
    }
    CComPtr<IAudioSource> none;
    EXPECT_FALSE(sink->TakeSource(none));
}

TEST_F(CDDrivesTest, AnImageThatCannotBeReadIsListedByNameAndSaysWhy)
{
    // The third line names a data file that does not exist, and that is the line the dialog must
    // report. The prefixes "a-" and "b-" fix the order in the drive list, so the unreadable image
    // is the first entry and the one shown on opening.
    std::ofstream(folder + "/a-broken.toc") << "CD_DA\nTRACK AUDIO\nFILE \"gone.raw\" 0\n";
    ASSERT_TRUE(MakeImage(folder, "b-good", {{10, 0, false, "Song", "Ann"}}, "Disc", "Ann"));
    CComPtr<ITempStorage> storage;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    auto sink = CTrackCollectingSink::Create(storage.Get());
    CExtractionDlg dlg(sink.Get());
    Script script({
        {[&] { return TrackList(&dlg) != nullptr; },
         [&] {
             auto* drives = dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CExtractionDlg::IDC_DRIVES));
             ASSERT_TRUE(drives);
             // At least two, not exactly two: other devices may follow the images in the list.
             ASSERT_GE(drives->GetCount(), 2u);
             EXPECT_EQ(drives->GetString(0), "a-broken.toc");
             EXPECT_EQ(drives->GetString(1), "b-good.cue");
             // The unreadable image is the current one, so no tracks are listed, even though a
             // readable image stands next to it.
             EXPECT_EQ(TrackList(&dlg)->GetItemCount(), 0);
             const wxString status = dlg.GetDlgItemText(CExtractionDlg::IDC_STATUS);
             EXPECT_NE(status.Find("a-broken.toc cannot be read, line 3"), wxNOT_FOUND) << status;
             Click(&dlg, IDCANCEL);
         }},
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(boxes.empty()) << "the reason shows in the dialog, not in a box";
}

TEST_F(CDDrivesTest, MissingCDTextAsksForCDDBAndNumbersTheRest)
{
    std::vector<ImageTrack> tracks;
    // Only the fifth title is left empty, so the names are Song 1 to Song 4, a gap, then Song 6
    // and Song 7. The dialog must number the list from the gap onwards and show "Track 6" although
    // the image does have a title for it.
    for (int i = 0; i < 7; ++i)
        tracks.push_back({4, 0, false, i == 4 ? "" : "Song " + std::to_string(i + 1), ""});
    ASSERT_TRUE(MakeImage(folder, "partial", tracks, "Partial", "Someone"));
    // Refuses the CDDB question, so no lookup changes the titles checked below.
    boxAnswer = IDNO;
    auto sink = CountingSink::Create();
    CExtractionDlg dlg(sink.Get());
    Script script({{[&] { return TrackList(&dlg) != nullptr; },
                    [&] {
                        wxListCtrl* list = TrackList(&dlg);
                        ASSERT_EQ(list->GetItemCount(), 7);
                        EXPECT_EQ(list->GetItemText(3, 1), "Song 4");
                        EXPECT_EQ(list->GetItemText(4, 1), "Track 5");
                        EXPECT_EQ(list->GetItemText(5, 1), "Track 6") << "CD-Text counts as incomplete from track 5 on";
                        Click(&dlg, IDCANCEL);
                    }}});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find("FreeDB"), wxNOT_FOUND);
    EXPECT_EQ(sink->begins, 0);
}

namespace {

struct LookupCase {
    const char* name;
    // Empty in the cases below, so the lookup has to go on without a list of sites.
    std::string sites;  // reply to "sites" ("" answers HTTP 500)
    std::string query;  // reply to "cddb query"
    std::vector<std::string> reads; // replies to the reads, in order
    // Because 0 means that no chooser is expected, the first album cannot be picked this way; a
    // case that picks uses 1 or more.
    int choose;         // album picked in the chooser (-1 cancels; 0 no chooser expected)
    bool useProxy;
    std::vector<std::string> titles; // the list's titles afterwards
    std::string album, year;
    // Whether the message about failing to get the album information must appear. It can go
    // together with titles that were taken over, as in the case with more titles than tracks.
    bool failed; // message 559
};

// Builds the server's reply to a read: a status line, then KEY=value lines, then a line with a
// single dot that ends the reply. Track titles count from 0. An empty year leaves the DYEAR line
// out altogether, which is not the same as sending an empty one. `dtitle` normally has the form
// "artist / album".
std::string Read(const std::string& dtitle, const std::vector<std::string>& titles, const std::string& year)
{
    std::string r = "210 rock 0a0b0c03\r\nDTITLE=" + dtitle + "\r\n";
    if (!year.empty())
        r += "DYEAR=" + year + "\r\n";
    r += "DGENRE=Folk\r\n";
    for (size_t i = 0; i < titles.size(); ++i)
        r += "TTITLE" + std::to_string(i) + "=" + titles[i] + "\r\n";
    return r + ".\r\n";
}

} // namespace

TEST_F(CDDrivesTest, CDDBLookupAgainstALoopbackServer)
{
    ASSERT_TRUE(MakeImage(folder, "plain", {{30, 0, false, "", ""}, {40, 0, false, "", ""}, {50, 0, false, "", ""}}));
    // Code 211 announces a list of close matches ended by a dot line, so the user has to choose.
    // Code 200 in `one` carries a single match in the status line and needs no chooser.
    const std::string two = "211 close\r\nrock 0a0b0c03 A / First\r\nmisc 0a0b0c04 B / Second\r\n.\r\n";
    const std::string one = "200 rock 0a0b0c03 A / First\r\n";
    // Each case gives the replies and the expected list. Missing titles leave the numbered names
    // in place: one title for three tracks gives "x1", "Track 2", "Track 3". A title without a
    // slash is taken whole as the album, and a reply without a year shows as "0". Four titles for
    // three tracks fill the list but also report a failure.
    const LookupCase cases[] = {
        {"choose the second of two", "", two,
         {Read("A / First", {"a1", "a2", "a3"}, "1990"), Read("B / Second", {"b1", "b2", "b3"}, "2001")}, 1, false,
         {"b1", "b2", "b3"}, "Second", "2001", false},
        {"cancel the choice", "", two, {Read("A / First", {"a1"}, ""), Read("B / Second", {"b1"}, "")}, -1, false,
         {"Track 1", "Track 2", "Track 3"}, "", "", false},
        {"fewer titles, no year, no slash", "", one, {Read("Only", {"x1"}, "")}, 0, false,
         {"x1", "Track 2", "Track 3"}, "Only", "0", false},
        {"more titles", "", one, {Read("A / M", {"m1", "m2", "m3", "m4"}, "1")}, 0, false, {"m1", "m2", "m3"}, "M",
         "1", true},
        {"server error on query", "", "530 Server error\r\n", {}, 0, false, {"Track 1", "Track 2", "Track 3"}, "",
         "", true},
        {"through the proxy", "", one, {Read("P / Q", {"p1", "p2", "p3"}, "2")}, 0, true, {"p1", "p2", "p3"}, "Q",
         "2", false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the notes of the previous case are dropped. Both vectors
        // are cleared together, as they are compared by index below.
        boxes.clear();
        extractionShown.clear();
        // Counts the read replies already given, so the n-th read gets the n-th text whatever
        // entry it asks for. Reads past the prepared ones fall through to the "500 Unknown" reply.
        size_t reads = 0;
        LoopbackHttpServer server([&](const LoopbackRequest& r) -> LoopbackReply {
            if (r.target.find("cmd=sites") != std::string::npos)
                return c.sites.empty() ? LoopbackReply{500, "down"} : LoopbackReply{200, c.sites};
            if (r.target.find("cmd=cddb+query") != std::string::npos)
                return {200, c.query};
            if (r.target.find("cmd=cddb+read") != std::string::npos && reads < c.reads.size())
                return {200, c.reads[reads++]};
            return {200, "500 Unknown\r\n"};
        });
        WriteProfileString("CDDB", "Server", "127.0.0.1");
        // The port is known only after the server has been created, so the settings are written
        // for each case. The same server serves as the CDDB server and as the proxy, and what it
        // receives tells the two apart.
        WriteProfileInt("CDDB", "PortNumber", server.Port());
        WriteProfileInt("CDDB", "UseProxy", c.useProxy ? 1 : 0);
        WriteProfileString("CDDB", "ProxyServer", "127.0.0.1");
        WriteProfileInt("CDDB", "ProxyPortNumber", server.Port());
        // Written for the direct cases too, so that those can show that stored credentials are not
        // sent when the proxy is off.
        WriteProfileString("CDDB", "ProxyUser", "me");
        WriteProfileString("CDDB", "ProxyPassword", "secret");
        boxAnswer = IDYES;
        auto sink = CountingSink::Create();
        CExtractionDlg dlg(sink.Get());
        bool chooserSeen = false;
        std::vector<Script::Step> steps;
        // The chooser step comes first and is added only when a chooser is expected. Otherwise the
        // script would wait for a dialog that does not come and would not reach the step that
        // closes the extraction dialog.
        if (c.choose != 0)
            steps.push_back({[] { return ShownDialog("Choose Album") != nullptr; },
                             [&] {
                                 chooserSeen = true;
                                 CDialog* chooser = ShownDialog("Choose Album");
                                 auto* albums = dynamic_cast<wxListBox*>(chooser->GetDlgItem(CChooseAlbumDlg::IDC_ALBUMS));
                                 ASSERT_EQ(albums->GetCount(), 2u);
                                 EXPECT_EQ(albums->GetString(1), "Second");
                                 if (c.choose > 0) {
                                     albums->SetSelection(c.choose);
                                     // SetSelection() changes the list without sending an event,
                                     // so the event a user's click would cause is made here.
                                     // Without it the dialog would not be told of the new choice.
                                     wxCommandEvent e(wxEVT_LISTBOX, albums->GetId());
                                     e.SetInt(c.choose);
                                     albums->GetEventHandler()->ProcessEvent(e);
                                 }
                                 Click(chooser, c.choose > 0 ? IDOK : IDCANCEL);
                             }});
        // Three conditions, since the list exists before the lookup ends and the chooser may still
        // be open when the downloads are over. A chooser that nobody expected also keeps this step
        // waiting.
        steps.push_back({[&] { return TrackList(&dlg) && !dlg.IsLookingUp() && !ShownDialog("Choose Album"); },
                         [&] {
                             wxListCtrl* list = TrackList(&dlg);
                             for (size_t i = 0; i < c.titles.size(); ++i)
                                 EXPECT_EQ(list->GetItemText(long(i), 1), c.titles[i]) << i;
                             EXPECT_EQ(dlg.GetDlgItemText(CExtractionDlg::IDC_ALBUM), c.album);
                             EXPECT_EQ(dlg.GetDlgItemText(CExtractionDlg::IDC_YEAR), c.year);
                             Click(&dlg, IDCANCEL);
                         }});
        Script script(std::move(steps));
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(chooserSeen, c.choose != 0);
        // The disc has no CD-Text: the question came once, over the dialog
        // already on screen.
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes[0].Contains("(FreeDB)?")) << boxes[0];
        EXPECT_TRUE(extractionShown[0]);
        // The failure message comes after the question, so the boxes are searched by text and not
        // by position.
        const bool failed = std::any_of(boxes.begin(), boxes.end(),
                                        [](const wxString& b) { return b.Contains("album information from FreeDB"); });
        EXPECT_EQ(failed, c.failed);
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        if (c.useProxy) {
            EXPECT_EQ(requests[0].headers.count("proxy-authorization"), 1u);
            EXPECT_EQ(requests[0].target.rfind("http://127.0.0.1", 0), 0u) << requests[0].target;
        } else {
            EXPECT_EQ(requests[0].headers.count("proxy-authorization"), 0u);
        }
    }
}

TEST_F(CDDrivesTest, CancelDuringAStalledLookupClosesAtOnce)
{
    ASSERT_TRUE(MakeImage(folder, "stalled", {{30, 0, false, "", ""}, {40, 0, false, "", ""}}));
    // A server that takes every request and never answers (a request waits
    // up to its 30-second limit).
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply{200, "", true}; });
    WriteProfileString("CDDB", "Server", "127.0.0.1");
    WriteProfileInt("CDDB", "PortNumber", server.Port());
    WriteProfileInt("CDDB", "UseProxy", 0);
    boxes.clear();
    boxAnswer = IDYES; // look the disc up
    auto sink = CountingSink::Create();
    // Kept outside the block so that it survives the dialog. The time is compared after the block
    // has ended, so the measured span covers both the return of DoModal() and the destruction of
    // the dialog, where a wait for the running request could hide.
    std::chrono::steady_clock::time_point cancelled;
    {
        CExtractionDlg dlg(sink.Get());
        // Waits until the server has actually received a request, not just until the lookup has
        // begun. Cancel then falls in the middle of an open request, which is the situation to be
        // tested.
        Script script({{[&] { return TrackList(&dlg) && dlg.IsLookingUp() && !server.Requests().empty(); },
                        [&] {
                            cancelled = std::chrono::steady_clock::now();
                            Click(&dlg, IDCANCEL);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(script.Done());
    }
    // Closing the dialog waited for no request: far less than the one
    // request's limit (it waited for every request before, 50 s and more).
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
    EXPECT_EQ(sink->begins, 0);
}

TEST_F(CDDrivesTest, BurnerLayoutSpeedsAndStagedFiles)
{
    // Single speed is 44,100 frames of 4 bytes, or 176.4 kB/s, and the factor is rounded to the
    // nearest whole number: 1411 / 176.4 is 7.999 and gives 8, 352 gives 1.995 and so 2, while 264
    // gives 1.497 and so 1. Plain truncation would turn 8 into 7.
    const std::pair<int, int> speeds[] = {{7056, 40}, {1411, 8}, {352, 2}, {264, 1}};
    for (auto [kbps, x] : speeds)
        EXPECT_EQ(SpeedFactor(kbps), x) << kbps;

    // 88,200 samples with a 2-second pause: 150 + 150 sectors, the next
    // track at 300; an index at 1 sample lies in the sector after index 1.
    // Marks in one sector get distinct sectors; none passes the track's end.
    const std::vector<CStagedLayoutTrack> layout = {{88200, 88200, {1, 588, 600, 87000}}, {589, 0, {0, 1}}};
    const CDSession session = BuildBurnSession(layout);
    ASSERT_EQ(session.tracks.size(), 2u);
    EXPECT_EQ(session.tracks[0].start, 0u);
    EXPECT_EQ(session.tracks[0].index1, 150u);
    // Positions are rounded up to a sector after index 1 at 150, then moved on past sectors
    // already used. Sample 1 gives 151; 588 also gives 151 and moves to 152; 600 gives 152 and
    // moves to 153; 87,000 gives 148 sectors and so 298.
    EXPECT_EQ(session.tracks[0].indexes, (std::vector<std::uint32_t>{151, 152, 153, 298}));
    // The track covers sectors 300 and 301. Sector 300 belongs to index 1 and 302 is already the
    // end, so 301 is the only place left and just one of the two marks survives.
    EXPECT_EQ(session.tracks[1].indexes, (std::vector<std::uint32_t>{301})) << "index 1 has its sector";
    EXPECT_EQ(session.tracks[0].end, 300u);
    EXPECT_EQ(session.tracks[1].start, 300u);
    EXPECT_EQ(session.tracks[1].end, 302u) << "589 samples take two sectors";
    // Pauses count, each part rounded up: 150 + 150 + 1 + 2.
    EXPECT_EQ(SectorsNeeded({{88200, 88200, {}}, {589, 1, {}}}), 303u);

    // The staged file's data chunk is found after a JUNK chunk; other
    // formats are refused.
    auto wav = [&](const std::string& name, int rate, int channels, int bits, bool junk) {
        // Assembles a small WAV file byte by byte so that the chunk order and format fields can be
        // chosen freely. This is the 16-byte body of the "fmt " chunk; its first field, 1, means
        // plain PCM.
        std::string fmt(16, '\0');
        // Writes a value in little-endian order, as RIFF requires: the low byte first. `put32`
        // builds on it with the low half first.
        auto put16 = [](std::string& s, size_t at, int v) { s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8); };
        auto put32 = [&](std::string& s, size_t at, std::uint32_t v) { put16(s, at, int(v & 0xFFFF)), put16(s, at + 2, int(v >> 16)); };
        put16(fmt, 0, 1);
        put16(fmt, 2, channels);
        put32(fmt, 4, std::uint32_t(rate));
        put32(fmt, 8, std::uint32_t(rate * channels * bits / 8));
        put16(fmt, 12, channels * bits / 8);
        put16(fmt, 14, bits);
        std::string body = "WAVE";
        if (junk)
            body += std::string("JUNK") + std::string("\x1c\0\0\0", 4) + std::string(28, '\0');
        // The chunk sizes contain zero bytes, so their strings are given an explicit length of 4.
        // Without it the text would end at the first zero and the size field would be one byte
        // long.
        body += "fmt " + std::string("\x10\0\0\0", 4) + fmt;
        body += "data" + std::string("\x10\0\0\0", 4) + std::string(16, '\x01');
        // A further chunk after the data, so that a reader taking everything up to the end of the
        // file would count too many frames.
        body += "LIST" + std::string("\x04\0\0\0", 4) + "INFO";
        std::string file = "RIFF" + std::string(4, '\0') + body;
        // The size field is filled in last, when the body is complete. It counts everything after
        // itself, the "WAVE" mark included.
        put32(file, 4, std::uint32_t(body.size()));
        WriteText(folder + "/" + name, file);
        return folder + "/" + name;
    };
    std::uint64_t offset = 0;
    std::uint32_t frames = 0;
    std::string error;
    ASSERT_TRUE(ReadStagedWav(wav("ok.wav", 44100, 2, 16, true), offset, frames, error)) << error;
    // 12 bytes of RIFF header, 36 for the JUNK chunk (8 of header and 28 of content), 24 for the
    // "fmt " chunk (8 and 16) and the 8-byte header of the data chunk: the samples start at byte
    // 80.
    EXPECT_EQ(offset, 12u + 36u + 24u + 8u);
    EXPECT_EQ(frames, 4u) << "16 bytes of the data chunk, not the LIST after it";
    EXPECT_FALSE(ReadStagedWav(wav("mono.wav", 44100, 1, 16, false), offset, frames, error));
    EXPECT_FALSE(ReadStagedWav(wav("rate.wav", 48000, 2, 16, false), offset, frames, error));
    EXPECT_FALSE(ReadStagedWav(wav("bits.wav", 44100, 2, 24, false), offset, frames, error));
    WriteText(folder + "/text.wav", "not a wav");
    EXPECT_FALSE(ReadStagedWav(folder + "/text.wav", offset, frames, error));
}

TEST_F(CDDrivesTest, ATwoTrackProjectBurntToTheRecorderReadsBack)
{
    const std::string a = folder + "/a.wav", b = folder + "/b.wav";
    ASSERT_TRUE(WriteWav(a, 44100, 2, 88200));
    ASSERT_TRUE(WriteWav(b, 44100, 2, 30000));
    // Index positions are in samples, and -1 ends the list. The elements after it are zero from
    // the initializer and must not be read as marks, which the cue sheet check below confirms for
    // the entry at 44,100.
    const std::int32_t indexes[99] = {44100, -1};
    std::int32_t none[99];
    std::fill(std::begin(none), std::end(none), -1);
    {
        CCDBurnerDlg dlg;
        // The arguments are the file, its length and the pause before it, both in samples at 44.1
        // kHz, then the indexes and the title. Track a has a 2-second pause and track b a 1-second
        // one.
        ASSERT_TRUE(dlg.AddTrackFromFile(a, 88200, 88200, indexes, "a"));
        ASSERT_TRUE(dlg.AddTrackFromFile(b, 30000, 44100, none, "b"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; },
                        [&] {
                            auto* drives = dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CCDBurnerDlg::IDC_DRIVES));
                            ASSERT_EQ(drives->GetCount(), 1u) << "only the writer is listed";
                            EXPECT_EQ(drives->GetString(0), kImageRecorderName);
                            auto* speeds = dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CCDBurnerDlg::IDC_SPEEDS));
                            EXPECT_EQ(speeds->GetString(0), "40X");
                            EXPECT_FALSE(dlg.GetDlgItem(CCDBurnerDlg::IDC_CDTEXT)->IsShown());
                            // Starts the burn and returns. No later step closes the dialog, so it
                            // has to end by itself with IDOK when the disc is done.
                            Click(&dlg, IDOK);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? wxString() : boxes[0]);
    }
    // Checked after the block, when the dialog has been destroyed, so files deleted as late as its
    // destructor count as cleaned up.
    EXPECT_TRUE(TempWavs().empty()) << "no temporary files left";

    BurntDisc disc;
    ASSERT_NO_FATAL_FAILURE(disc.Open(2));
    EXPECT_EQ(GetTocEntry(disc.toc, 0).GetLba(), 0u) << "the 2-second lead-in lies before LBA 0";
    EXPECT_EQ(GetTocEntry(disc.toc, 1).GetLba(), 150u + 75u) << "150 sectors of a, then b's 1-second pause";
    // Entry 2 is one past the last of the two tracks and holds the lead-out, the end of the
    // recorded area: 225 + 52 = 277.
    EXPECT_EQ(GetTocEntry(disc.toc, 2).GetLba(), 225u + 52u) << "30,000 samples take 52 sectors";
    const std::string cue = ReadText(ImageRecorderCuePath(folder));
    // The mark at sample 44,100 is 75 sectors or one second into track a, hence 00:01:00 in
    // minutes, seconds and frames. Track b has its pause at sector 150, 00:02:00, and its audio at
    // sector 225, 00:03:00.
    EXPECT_NE(cue.find("INDEX 01 00:00:00\n    INDEX 02 00:01:00"), std::string::npos) << cue;
    EXPECT_NE(cue.find("INDEX 00 00:02:00\n    INDEX 01 00:03:00"), std::string::npos) << cue;

    // The samples of b as the disc holds them.
    const auto want = WavSamples(b);
    ASSERT_EQ(want.size(), 30000u * 2);
    // Reads track b from its index 1. The 52 sectors hold 30,576 frames, so 576 frames are left
    // after the 30,000 of the file, and the last loop expects those to be zero.
    const auto got = disc.Samples(225, 52);
    ASSERT_EQ(got.size(), 52u * 1176);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << i;
    for (size_t i = want.size(); i < 52 * 1176; ++i)
        ASSERT_EQ(got[i], 0) << "the last sector is padded with silence";
}

TEST_F(CDDrivesTest, TracksOfOtherFormatsAreConvertedWhenStaged)
{
    // A mono track at 44.1 kHz and a stereo one at 48 kHz: both reach the
    // disc as 44.1 kHz stereo, the mono samples on both channels.
    const std::string a = folder + "/mono.wav", b = folder + "/48k.wav";
    ASSERT_TRUE(WriteWav(a, 44100, 1, 30000));
    ASSERT_TRUE(WriteWav(b, 48000, 2, 48000));
    {
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(a, 30000, 88200, nullptr, "mono"));
        // The length is given as 44,100 although the file has 48,000 frames: it is one second
        // either way, and lengths are counted at the rate of the disc. No index table is needed; a
        // null pointer stands for no marks.
        ASSERT_TRUE(dlg.AddTrackFromFile(b, 44100, 0, nullptr, "48k"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }}});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? wxString() : boxes[0]);
    }
    EXPECT_TRUE(TempWavs().empty()) << "no temporary files left";

    BurntDisc disc;
    ASSERT_NO_FATAL_FAILURE(disc.Open(2));
    EXPECT_EQ(GetTocEntry(disc.toc, 1).GetLba(), 52u) << "30,000 frames take 52 sectors";
    // The pause of this track is 0, so it follows directly after the 52 sectors of the first, and
    // one second fills 75 sectors exactly: the lead-out is at 127.
    EXPECT_EQ(GetTocEntry(disc.toc, 2).GetLba(), 52u + 75u) << "48,000 frames at 48 kHz are 44,100 at 44.1 kHz";

    const auto want = WavSamples(a);
    ASSERT_EQ(want.size(), 30000u);
    const auto got = disc.Samples(0, 52);
    ASSERT_EQ(got.size(), 52u * 1176);
    for (size_t i = 0; i < want.size(); ++i) {
        // The samples must be bit for bit the same, so a change of channel count alone may not
        // rescale or dither them. Frame i of the disc is at 2 * i for the left and 2 * i + 1 for
        // the right channel.
        ASSERT_EQ(got[2 * i], want[i]) << i;
        ASSERT_EQ(got[2 * i + 1], want[i]) << i;
    }
}

TEST_F(CDDrivesTest, BurnerRefusalsFailuresAndCancel)
{
    const std::string ok = folder + "/ok.wav", other = folder + "/other.wav";
    ASSERT_TRUE(WriteWav(ok, 44100, 2, 44100));
    // More channels than the conversion to stereo takes.
    ASSERT_TRUE(WriteWav(other, 44100, 10, 22050));
    ImageRecorderMedium medium;
    {
        SCOPED_TRACE("too little space, before any staging");
        // The track needs 75 sectors of audio plus 150 of pause, 225 together. The audio alone
        // would fit into 100, so the refusal also shows that the pause is counted.
        medium.capacitySectors = 100;
        ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 88200, nullptr, "ok"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; },
                        [&] {
                            // The refusal comes within the click, so the dialog is still open and
                            // idle on the next line and has to be closed by hand.
                            Click(&dlg, IDOK);
                            EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsEnabled()) << "nothing started";
                            Click(&dlg, IDCANCEL);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "There is not enough space on the CD to burn the project.");
    }
    {
        SCOPED_TRACE("a track that cannot be staged stops the burn, named");
        boxes.clear();
        medium.capacitySectors = 360000;
        ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 88200, nullptr, "ok"));
        // The file is accepted when it is added and fails later, during staging. A file that does
        // not exist is already refused on adding, below, and leaves the list as it was.
        ASSERT_TRUE(dlg.AddTrackFromFile(other, 44100, 0, nullptr, "other"));
        EXPECT_FALSE(dlg.AddTrackFromFile(folder + "/missing.wav", 1, 0, nullptr, "missing"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Find("other"), wxNOT_FOUND) << boxes[0];
        EXPECT_FALSE(std::filesystem::exists(ImageRecorderCuePath(folder))) << "nothing written";
    }
    EXPECT_TRUE(TempWavs().empty());
    {
        SCOPED_TRACE("a failing write: 428, then 426 with code 0");
        boxes.clear();
        // The write needs 225 sectors, so it breaks off partway. The capacity set in the scope
        // before still applies, because the same `medium` is written again with one field changed.
        medium.failAfterSectors = 100;
        ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 88200, nullptr, "ok"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], "Buffer underrun detected! The CD media was damaged.");
        EXPECT_TRUE(boxes[1].StartsWith("An error occured while burning the CD. The error code is 0.")) << boxes[1];
        EXPECT_FALSE(std::filesystem::exists(ImageRecorderCuePath(folder)));
    }
    {
        SCOPED_TRACE("99 copies burn 50; the second waits for a disc and Cancel ends the burn");
        boxes.clear();
        // Zero turns the write failure off again.
        medium.failAfterSectors = 0;
        ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 88200, nullptr, "ok"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; },
                        [&] {
                            dlg.SetDlgItemText(CCDBurnerDlg::IDC_COPIES, "99");
                            Click(&dlg, IDOK);
                            // The number is limited as soon as the burn starts, so the clamped
                            // value can be read right after the click.
                            EXPECT_EQ(dlg.GetCopies(), 50);
                        }},
                       {[] { return ShownDialogId(CWaitForMediumDlg::IDD) != nullptr; },
                        [] {
                            CDialog* wait = ShownDialogId(CWaitForMediumDlg::IDD);
                            EXPECT_EQ(wait->GetDlgItemText(CWaitForMediumDlg::IDC_TEXT),
                                      "Insert a blank CD-R or CD-RW for writing");
                            Click(wait, IDCANCEL);
                        }}});
        // Ends as cancelled although one copy exists: the result speaks for the whole job, and the
        // finished copy is kept.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(std::filesystem::exists(ImageRecorderCuePath(folder))) << "the first copy was written";
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(TempWavs().empty());
    {
        SCOPED_TRACE("Cancel while staging");
        // The scope above left an image behind. It is removed so that the check after this block
        // can show that the cancelled burn wrote nothing.
        std::filesystem::remove(ImageRecorderCuePath(folder));
        CCDBurnerDlg dlg;
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 88200, nullptr, "ok"));
        ASSERT_TRUE(dlg.AddTrackFromFile(ok, 44100, 0, nullptr, "ok 2"));
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; },
                        [&] {
                            EXPECT_EQ(dlg.GetDlgItemText(CCDBurnerDlg::IDC_STATUS), "Idle");
                            // Both clicks are in one step, so the event loop gets no turn between
                            // them and the burn cannot have moved on to writing. The two tracks
                            // make sure that there is queued work to be dropped as well.
                            Click(&dlg, IDOK);
                            EXPECT_EQ(dlg.GetDlgItemText(CCDBurnerDlg::IDC_STATUS), "Staging the tracks...")
                                << "the status says what the dialog is doing";
                            Click(&dlg, IDCANCEL);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(TempWavs().empty()) << "queued entries' files are deleted too";
    EXPECT_FALSE(std::filesystem::exists(ImageRecorderCuePath(folder)));
    {
        SCOPED_TRACE("no writer and no image folder: Burn and Erase say where the folder is set");
        // A null value deletes the setting, and with it the Image Recorder is no longer available.
        // This scope is the last one because of that; SetUp() writes the folder again for the next
        // test.
        WriteProfileString("CD Images", "Folder", nullptr);
        boxes.clear();
        CCDBurnerDlg burner;
        ASSERT_TRUE(burner.AddTrackFromFile(ok, 44100, 0, nullptr, "ok"));
        Script burn({{[&] { return burner.GetSafeHwnd() != nullptr; },
                      [&] {
                          Click(&burner, IDOK);
                          Click(&burner, IDCANCEL);
                      }}});
        EXPECT_EQ(burner.DoModal(), IDCANCEL);
        CCDEraserDlg eraser;
        Script erase({{[&] { return eraser.GetSafeHwnd() != nullptr; },
                       [&] {
                           Click(&eraser, IDOK);
                           Click(&eraser, IDCANCEL);
                       }}});
        EXPECT_EQ(eraser.DoModal(), IDCANCEL);
        // One box from the burner and one from the eraser, since `boxes` is not cleared between
        // the two dialogs. Both must give the same advice.
        ASSERT_EQ(boxes.size(), 2u);
        for (const wxString& box : boxes) {
            EXPECT_TRUE(box.StartsWith("The CD recording device could not be opened.")) << box;
            EXPECT_NE(box.Find("Directories page of the Preferences"), wxNOT_FOUND) << box;
        }
        EXPECT_TRUE(TempWavs().empty());
    }
}

TEST_F(CDDrivesTest, EraserBlanksTheRecorderAndWaitsForADisc)
{
    ImageRecorderMedium medium;
    // An empty recorder: the eraser has to ask for a disc instead of failing.
    medium.kind = ImageRecorderMedium::Kind::None;
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    {
        SCOPED_TRACE("no disc: the wait dialog, Cancel returns to the eraser");
        CCDEraserDlg dlg;
        // The first click leads into the wait dialog, and the second step runs in that dialog's
        // own loop. The third step waits until it is gone, so that the state of the eraser is
        // checked after control has returned to it.
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }},
                       {[] { return ShownDialogId(CWaitForMediumDlg::IDD) != nullptr; },
                        [] {
                            CDialog* wait = ShownDialogId(CWaitForMediumDlg::IDD);
                            EXPECT_EQ(wait->GetDlgItemText(CWaitForMediumDlg::IDC_TEXT), "Please insert a CD-RW to erase.");
                            Click(wait, IDCANCEL);
                        }},
                       {[] { return ShownDialogId(CWaitForMediumDlg::IDD) == nullptr; },
                        [&] {
                            EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsEnabled());
                            Click(&dlg, IDCANCEL);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    {
        SCOPED_TRACE("a disc arrives while the wait dialog shows; the image is erased");
        // The two files only have to exist so that the erase has something to delete; their
        // content is not a real image.
        WriteText(ImageRecorderCuePath(folder), "x");
        WriteText(ImageRecorderBinPath(folder), "x");
        CCDEraserDlg dlg;
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }},
                       {[] { return ShownDialogId(CWaitForMediumDlg::IDD) != nullptr; },
                        [&] {
                            // A medium with the default settings serves as the erasable disc. It
                            // is put in by rewriting the recorder's state, and nothing is clicked:
                            // the wait dialog must notice the disc itself, and the eraser must
                            // then finish and close on its own.
                            ImageRecorderMedium rw;
                            WriteImageRecorderMedium(folder, rw);
                        }}});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(std::filesystem::exists(ImageRecorderCuePath(folder)));
    }
    {
        SCOPED_TRACE("a refused erase is reported, then the dialog closes");
        medium.kind = ImageRecorderMedium::Kind::CDR;
        ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
        CCDEraserDlg dlg;
        Script script({{[&] { return dlg.GetSafeHwnd() != nullptr; }, [&] { Click(&dlg, IDOK); }}});
        // The result is IDOK even though the erase was refused, so callers cannot tell the outcome
        // from it; the message box is what reports the failure.
        EXPECT_EQ(dlg.DoModal(), IDOK);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Find("could not be erased"), wxNOT_FOUND);
    }
}
