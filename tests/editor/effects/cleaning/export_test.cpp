// The cleaning wizard's outputs under a display: file names and their
// safety, repeated runs, a cancelled export, the samples written against
// what the preview played, and the CD staging with a fake burner.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>

#include <wx/app.h>
#include <wx/ctrlsub.h>
#include <wx/frame.h>

#include "cdproject/CDBurner.h"
#include "cleaning_test_env.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "effectscleaning/ExportPages.h"
#include "effectscleaning/RestorationPage.h"
#include "effectspane/ChainerBar.h"
#include "enginedevices/engine_devices.h"
#include "testsupport/test_home.h"

using namespace cleantest;
namespace fs = std::filesystem;

namespace {

constexpr long long kBurst = 11025;
constexpr long long kGap = 4410;
// Half a step of a 16-bit file, and a little more for the conversion.
constexpr float kRounding = 1.5f / 32767.0f;
// Frames the restoration effects look ahead at most.
constexpr long long kLookAhead = 4096;

long long BurstStart(int b) { return kGap + b * (kBurst + kGap); }

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportTest : public CleaningPageTest {
protected:
    void SetUp() override
    {
        CleaningPageTest::SetUp();
        if (HasFatalFailure())
            return;
        source = BurstRecording(std::size_t(kBurst), std::size_t(kGap));
        Fill(*doc, source, 44100, 2);
        folder = NewFolder("music");
    }
    void ReleasePages() override
    {
        files.reset();
        restoration.reset();
        output.reset();
    }
    CFileExportPage& FilePage()
    {
        files = std::make_unique<CFileExportPage>(doc.get(), &mgr);
        EXPECT_TRUE(files->CreatePage(frame));
        files->SetDlgItemText(CFileExportPage::IDC_FOLDER, wxString::FromUTF8(folder));
        files->SetDlgItemText(CFileExportPage::IDC_ALBUM, "Live");
        auto* types = dynamic_cast<wxItemContainer*>(files->GetDlgItem(CFileExportPage::IDC_TYPE));
        EXPECT_TRUE(types);
        for (unsigned i = 0; types && i < types->GetCount(); ++i)
            if (CFileExportPage::GetExtensionOf(types->GetString(i)) == "wav")
                types->SetSelection(int(i));
        files->OnFileTypeChanged();
        EXPECT_EQ(files->GetExtension(), "wav");
        return *files;
    }
    std::string Album() const { return folder + "/Live"; }

    std::unique_ptr<CFileExportPage> files;
    std::unique_ptr<CRestorationPage> restoration;
    std::unique_ptr<CExportPage> output;
    std::vector<float> source;
    std::string folder;
};

TEST(FileTypes, TheExtensionIsReadFromTheDescription)
{
    const struct {
        const char* text;
        const char* ext;
    } cases[] = {
        {"Wave Audio (*.wav)", "wav"},
        {"MPEG Layer 3 (*.mp3;*.mp2)", "mp3"},
        {"Ogg Vorbis (*.ogg", "ogg"},
        {"No pattern", ""},
        {"*.flac", "flac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileExportPage::GetExtensionOf(c.text), c.ext) << c.text;
}

TEST_F(ExportTest, TracksAreSavedUnderSafeNamesAndNeverOverwritten)
{
    AddLabel(*doc, "Intro", 100);
    AddRegion(*doc, "Track1", BurstStart(0), kBurst);
    AddRegion(*doc, "Track1", BurstStart(1), kBurst);
    AddRegion(*doc, "../x/..\\y\x01", BurstStart(2), kBurst);
    AddRegion(*doc, "..", 0, 1000);
    CFileExportPage& page = FilePage();
    page.OnNext();
    EXPECT_EQ(mgr.visits, std::vector<UINT>{112});
    // In marker order: "..", the two Track1, the one with separators.
    EXPECT_EQ(Files(Album()), (std::vector<std::string>{"Track 1.wav", "Track1 (2).wav", "Track1.wav", "xy.wav"}));
    // Nothing left the album folder.
    EXPECT_EQ(Files(folder), std::vector<std::string>{"Live"});
    // The files hold their regions.
    const SoundFileFacts first = ReadSoundFile(Album() + "/Track1.wav");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.frames, kBurst);
    EXPECT_EQ(first.rate, 44100);
    EXPECT_EQ(first.channels, 2);

    // A second run adds " (2)", a third " (3)".
    page.OnNext();
    page.OnNext();
    const std::vector<std::string> after = Files(Album());
    for (const char* name : {"Track1 (3).wav", "Track1 (4).wav", "Track1 (5).wav", "Track1 (6).wav", "xy (3).wav", "Track 1 (3).wav"})
        EXPECT_NE(std::find(after.begin(), after.end(), name), after.end()) << name;
    EXPECT_EQ(after.size(), 12u);
}

TEST_F(ExportTest, LabelsAloneWriteNothingAndAMissingFolderIsReportedOnce)
{
    AddLabel(*doc, "Intro", 100);
    CFileExportPage& page = FilePage();
    page.OnNext();
    EXPECT_EQ(mgr.visits, std::vector<UINT>{112});
    EXPECT_TRUE(fs::is_directory(Album()));
    EXPECT_TRUE(Files(Album()).empty());

    // A folder that cannot be made: one message, no files, the page stays.
    AddRegion(*doc, "Track1", BurstStart(0), kBurst);
    const std::string blocked = folder + "/file";
    { std::ofstream(blocked) << "x"; }
    page.SetDlgItemText(CFileExportPage::IDC_FOLDER, wxString::FromUTF8(blocked));
    mgr.visits.clear();
    page.OnNext();
    EXPECT_TRUE(mgr.visits.empty());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(ExportTest, CancelStopsTheExportAndTheTrackUnderWayGetsNoFile)
{
    for (int b = 0; b < 3; ++b)
        AddRegion(*doc, "T" + std::to_string(b + 1), BurstStart(b), kBurst);
    CFileExportPage& page = FilePage();
    // Each track runs two modal tasks (the render, then the save): the
    // second track's render is cancelled.
    tasks.cancelFrom = 2;
    page.OnNext();
    EXPECT_TRUE(mgr.visits.empty());
    EXPECT_EQ(Files(Album()), std::vector<std::string>{"T1.wav"});
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ExportTest, TheFilesHoldWhatThePreviewPlayed)
{
    for (int b = 0; b < 3; ++b)
        AddRegion(*doc, "Burst " + std::to_string(b + 1), BurstStart(b), kBurst);
    restoration = std::make_unique<CRestorationPage>(doc.get(), &mgr);
    ASSERT_TRUE(restoration->CreatePage(frame));
    CRestorationPage& r = *restoration;
    r.OnShow();
    ASSERT_EQ(r.m_nAnalyses, 1);
    // Further effects A (ticked) and B (unticked).
    auto a = std::make_unique<CTransformInfo>(CLSID_Echo);
    auto b = std::make_unique<CTransformInfo>(CLSID_Reverb);
    ASSERT_TRUE(a->HasEffect() && b->HasEffect());
    r.AddEffect(std::move(a));
    r.AddEffect(std::move(b));
    r.GetEffectList()->SetChecked(1, false);
    r.OnChecksChanged();

    // The preview of the second burst on the null device.
    const CSection range(BurstStart(1), BurstStart(1) + kBurst);
    CComPtr<IAnalyzer> capture = MakeCapture();
    TestDevice()->AddAnalyzer(capture);
    EngineDevicesSetClockRate(40.0);
    r.StartPreview(range);
    ASSERT_TRUE(r.IsPreviewing());
    const bool played = WaitFor([&] { return CapturedSamples(capture) >= std::size_t(2 * kBurst); });
    r.StopPreview();
    EngineDevicesSetClockRate(1.0);
    TestDevice()->RemoveAnalyzer(capture);
    ASSERT_TRUE(played);
    const std::vector<float> heard = Captured(capture);

    r.OnNext();
    CFileExportPage& page = FilePage();
    page.OnNext();
    EXPECT_EQ(Files(Album()), (std::vector<std::string>{"Burst 1.wav", "Burst 2.wav", "Burst 3.wav"}));
    const SoundFileFacts written = ReadSoundFile(Album() + "/Burst 2.wav");
    ASSERT_TRUE(written.ok);
    ASSERT_EQ(written.frames, kBurst);
    // The preview loops its range, so the frames the effects hold back at
    // its end hear the range's start where the file's hear its end: the
    // comparison stops a look-ahead before the end.
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::size_t(2 * (kBurst - kLookAhead)); ++i)
        worst = std::max(worst, std::fabs(written.samples[i] - std::clamp(heard[i], -1.0f, 1.0f)));
    EXPECT_LE(worst, kRounding);
    // Cleaner than what came in, and not the source itself.
    const std::vector<float> in(source.begin() + std::ptrdiff_t(2 * range.m_nStart),
                                source.begin() + std::ptrdiff_t(2 * range.m_nEnd));
    EXPECT_LT(CountClicks(written.samples, 2), CountClicks(in, 2));
}

TEST_F(ExportTest, EveryRegionIsStagedForTheDiscAndRendersItsOwnSection)
{
    AddLabel(*doc, "A", 10);
    AddRegion(*doc, "One", BurstStart(0), kBurst);
    AddLabel(*doc, "B", 20);
    AddRegion(*doc, "Two", BurstStart(1), kBurst - 1000);
    AddRegion(*doc, "Three", BurstStart(2), kBurst - 2000);
    // The effects the tasks share: an echo (state that must start afresh
    // for every track).
    CComPtr<IAudioTransform> echo;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Echo, echo));
    echo->SetFormat(44100, 2);
    doc->m_settings.m_transforms = {echo.Get()};

    output = std::make_unique<CExportPage>(doc.get(), &mgr);
    ASSERT_TRUE(output->CreatePage(frame));
    std::vector<std::string> paths;
    std::vector<std::int32_t> lengths;
    std::vector<std::vector<float>> staged;
    auto previous = SetCleaningBurnRunner([&](std::vector<CTrackEntry>& entries) -> INT_PTR {
        // Made together, run one after the other, as the burner does.
        for (CTrackEntry& e : entries) {
            paths.push_back(e.m_strPath);
            lengths.push_back(e.m_nLength);
            EXPECT_TRUE(fs::exists(e.m_strPath));
            EXPECT_EQ(fs::file_size(e.m_strPath), 0u);
        }
        for (CTrackEntry& e : entries) {
            EXPECT_TRUE(e.m_pTask->Start());
            WaitForTaskToStop(*e.m_pTask);
            const SoundFileFacts f = ReadSoundFile(e.m_strPath);
            EXPECT_TRUE(f.ok && f.rate == 44100 && f.channels == 2) << e.m_strName;
            staged.push_back(f.samples);
            e.DeleteFile();
        }
        return IDOK;
    });
    EXPECT_EQ(output->BurnTracks(), IDOK);
    SetCleaningBurnRunner(previous);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{std::int32_t(kBurst), std::int32_t(kBurst - 1000), std::int32_t(kBurst - 2000)}));
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_NE(paths[1], paths[2]);
    for (const std::string& p : paths) {
        EXPECT_EQ(fs::path(p).extension(), ".wav");
        EXPECT_EQ(fs::path(p).parent_path(), fs::path(SvTestHome() + "/tmp"));
    }
    // Each track alone through the same effect gives the same samples.
    const std::list<IUnknown*> chain{echo.Get()};
    const CSection ranges[] = {{BurstStart(0), BurstStart(0) + kBurst},
                               {BurstStart(1), BurstStart(1) + kBurst - 1000},
                               {BurstStart(2), BurstStart(2) + kBurst - 2000}};
    for (int t = 0; t < 3; ++t) {
        CCleaningRenderTask alone(doc->GetAudioData(), chain, ranges[t]);
        ASSERT_TRUE(alone.Start());
        WaitForTaskToStop(alone);
        ASSERT_TRUE(alone.Succeeded());
        const std::vector<float> expected = ReadAll(alone.GetResult());
        ASSERT_EQ(staged[std::size_t(t)].size(), expected.size()) << t;
        float worst = 0.0f;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::fabs(staged[std::size_t(t)][i] - std::clamp(expected[i], -1.0f, 1.0f)));
        EXPECT_LE(worst, kRounding) << t;
    }
}

} // namespace
