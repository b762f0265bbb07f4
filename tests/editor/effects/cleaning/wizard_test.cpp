// The cleaning wizard's document and its routes: the pages it makes, the
// steps, the format, the connection and its profile value, and where every
// page's buttons lead (under a display).
#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "appui/control_interfaces.h"
#include "appui/window_control.h"
#include "appui/wizard.h"
#include "cleaning_test_env.h"
#include "controls/buttons.h"
#include "effectscleaning/ExportPages.h"
#include "effectscleaning/RestorationPage.h"
#include "options/BrowserPane.h"
#include "record/RecordPage.h"
#include "testsupport/text_fit.h"
#include "appservices/product.h"
#include "common/Registry.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "win32/guid.h"
#include "win32/profile.h"

using namespace cleantest;

namespace {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.reset(CCleaningWizDoc::CreateOrNull());
        ASSERT_TRUE(doc);
        frame = new wxFrame(nullptr, wxID_ANY, "wizard", wxDefaultPosition, wxSize(900, 650));
        frame->Show();
        previousHelp = SetCleaningHelpHandler([this](const CString& topic) { help.push_back(topic.utf8_string()); });
    }
    void TearDown() override
    {
        SetCleaningHelpHandler(previousHelp);
        for (CWizardPage* p : pages) {
            p->OnHide();
            delete p;
        }
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        doc.reset();
    }
    // Makes the pages and, with windows, their windows as the view does.
    void MakePages(bool windows)
    {
        ASSERT_TRUE(doc->CreatePages(pages, &mgr));
        if (!windows)
            return;
        for (CWizardPage* p : pages)
            ASSERT_TRUE(p->CreatePage(frame)) << p->GetTemplateID();
        doc->OnPagesCreated();
    }
    template <class Page>
    Page* Find()
    {
        for (CWizardPage* p : pages)
            if (auto* page = dynamic_cast<Page*>(p))
                return page;
        return nullptr;
    }
    std::unique_ptr<CCleaningWizDoc> doc;
    CFakeMgr mgr;
    CWizardPageList pages;
    wxFrame* frame = nullptr;
    std::vector<std::string> help;
    HelpTopicHandler previousHelp;
    MessageRecorder boxes;
};

TEST_F(WizardTest, ANewWizardHasItsFormatPagesAndSteps)
{
    MakePages(false);
    EXPECT_EQ(doc->GetSampleRate(), 44100);
    EXPECT_EQ(doc->GetChannelCount(), 2);
    SHORT bits = 0;
    doc->GetAudioData()->GetBitsPerSample(&bits);
    EXPECT_EQ(bits, 16);
    std::vector<UINT> ids;
    for (CWizardPage* p : pages)
        ids.push_back(p->GetTemplateID());
    EXPECT_EQ(ids, (std::vector<UINT>{109, 277, 110, 404, 243, 112, 405}));
    ASSERT_EQ(mgr.steps.size(), 3u);
    EXPECT_EQ(mgr.steps[0], (std::pair<UINT, CString>{109, "Import"}));
    EXPECT_EQ(mgr.steps[1], (std::pair<UINT, CString>{243, "Restoration"}));
    EXPECT_EQ(mgr.steps[2], (std::pair<UINT, CString>{112, "Output"}));
    EXPECT_EQ(doc->m_pWizardSettings, &doc->m_settings);
    EXPECT_EQ(doc->m_settings.m_nConnection, 0);
    EXPECT_EQ(doc->m_pRecordPage, pages[1]);
    // The wizard's title and its closing question are the wizard's own.
    doc->SetTitle("Untitled");
    EXPECT_EQ(doc->GetTitle(), "Cleaning Wizard");
}

TEST_F(WizardTest, TheConnectionFollowsTheButtonsAndTheProfile)
{
    MakePages(true);
    auto* import = Find<CImportPage>();
    auto* connection = Find<CConnectionPage>();
    ASSERT_TRUE(import && connection);
    // The first page is left only through its buttons.
    bool previous = true, next = true;
    import->GetButtonStates(previous, next);
    EXPECT_FALSE(previous);
    EXPECT_FALSE(next);

    struct Step {
        const char* what;
        std::function<void()> act;
        int connection;
        UINT lpDirect; // the profile value afterwards
        UINT page;
    };
    WriteProfileInt(kWizardSection, kLPDirectEntry, 1);
    const Step steps[] = {
        {"record player, wired straight", [&] { import->OnRecordPlayer(); }, 0, 1, 277},
        {"tape deck", [&] { import->OnRecordTape(); }, 2, 1, 277},
        {"through a preamplifier on 404", [&] { connection->OnOption(1), connection->OnNext(); }, 1, 0, 277},
        {"record player remembers the preamplifier", [&] { import->OnRecordPlayer(); }, 1, 0, 277},
        {"tape deck on 404", [&] { connection->OnOption(2), connection->OnNext(); }, 2, 0, 277},
        {"straight again on 404", [&] { connection->OnOption(0), connection->OnNext(); }, 0, 1, 277},
        {"record player after that", [&] { import->OnRecordPlayer(); }, 0, 1, 277},
        {"import leaves the connection", [&] { import->OnImportFile(); }, 0, 1, 110},
        {"help", [&] { import->OnHelpConnect(); }, 0, 1, 404},
    };
    for (const Step& s : steps) {
        mgr.visits.clear();
        s.act();
        EXPECT_EQ(doc->m_settings.m_nConnection, s.connection) << s.what;
        EXPECT_EQ(GetProfileInt(kWizardSection, kLPDirectEntry, 7), s.lpDirect) << s.what;
        EXPECT_EQ(mgr.visits, std::vector<UINT>{s.page}) << s.what;
    }
}

TEST_F(WizardTest, TheConnectionPageOpensTheHelpAndWaitsForAChoice)
{
    MakePages(true);
    auto* connection = Find<CConnectionPage>();
    ASSERT_TRUE(connection);
    bool previous = false, next = true;
    connection->GetButtonStates(previous, next);
    EXPECT_TRUE(previous);
    EXPECT_FALSE(next);
    connection->OnShow();
    connection->OnShow();
    EXPECT_EQ(help, (std::vector<std::string>{"Connecting_Equipment", "Connecting_Equipment"}));
    // Only the chosen option is checked; Next comes with the choice.
    connection->OnOption(2);
    for (auto [id, checked] : {std::pair{1219u, false}, {1220u, false}, {1221u, true}}) {
        VARIANT_BOOL on = VARIANT_FALSE;
        auto option = connection->GetControlUnknown(id).As<IOptionButtonState>();
        ASSERT_TRUE(option) << id;
        option->GetChecked(&on);
        EXPECT_EQ(on != VARIANT_FALSE, checked) << id;
    }
    connection->GetButtonStates(previous, next);
    EXPECT_TRUE(next);
    mgr.visits.clear();
    connection->OnPrevious();
    EXPECT_EQ(mgr.visits, std::vector<UINT>{109});
}

TEST_F(WizardTest, EveryPageOpensAndRoutesAsThePathsSay)
{
    MakePages(true);
    for (CWizardPage* p : pages)
        EXPECT_TRUE(p->m_hWnd) << p->GetTemplateID();
    // The recording page inside the wizard places no labels.
    VARIANT_BOOL enabled = VARIANT_TRUE;
    auto addLabel = doc->m_pRecordPage->GetControlUnknown(1130).As<ISkinButtonState>();
    ASSERT_TRUE(addLabel);
    addLabel->GetEnabled(&enabled);
    EXPECT_FALSE(enabled);

    Fill(*doc, BurstRecording(4410, 4410), 44100, 2);
    AddRegion(*doc, "Track1", 4410, 4410);
    ModalTasks tasks;
    const struct {
        const char* what;
        std::function<void()> act;
        UINT page;
    } routes[] = {
        {"record: Previous", [&] { doc->m_pRecordPage->OnPrevious(); }, 109},
        {"open a file: Previous", [&] { Find<CFileOpenPage>()->OnPrevious(); }, 109},
        {"restoration: Previous", [&] { Find<CRestorationPage>()->OnPrevious(); }, 109},
        {"restoration: Next", [&] { Find<CRestorationPage>()->OnNext(); }, 112},
        {"output: Previous", [&] { Find<CExportPage>()->OnPrevious(); }, 243},
        {"output: save files", [&] { FireControlEvent(Find<CExportPage>()->GetDlgItem(1153), 1); }, 405},
        {"save tracks: Previous", [&] { Find<CFileExportPage>()->OnPrevious(); }, 112},
    };
    for (const auto& r : routes) {
        mgr.visits.clear();
        r.act();
        EXPECT_EQ(mgr.visits, std::vector<UINT>{r.page}) << r.what;
    }
    // Output offers no Next, and its step does not skip the restoration
    // page's hand-over of the effects.
    EXPECT_FALSE(Find<CExportPage>()->CanJumpTo());
    bool previous = false, next = true;
    Find<CExportPage>()->GetButtonStates(previous, next);
    EXPECT_TRUE(previous);
    EXPECT_FALSE(next);
}

// Every page as its code shows it (titles in their title font): no text
// is cut off at the toolkit's default font.
TEST_F(WizardTest, EveryPageShowsItsTextsWhole)
{
    MakePages(true);
    std::vector<std::string> cut;
    for (CWizardPage* p : pages)
        for (const std::string& line : FindCutOffTexts(p->m_hWnd))
            cut.push_back("page " + std::to_string(p->GetTemplateID()) + ": " + line);
    std::string all;
    for (const std::string& line : cut)
        all += line + "\n";
    EXPECT_TRUE(cut.empty()) << all;
}

// The restoration page fills the wizard's page area, so users see it at
// many widths: at its first size, in a view beside the first layout's
// docked panes on a 1280 to 1400 pixel wide screen, and in views as large
// as their screens (bars and borders taken off). At each, every caption of
// its buttons and switches shows whole at the toolkit's default font.
TEST_F(WizardTest, TheRestorationPageShowsItsCaptionsWholeAtUsersScreenSizes)
{
    MakePages(true);
    auto* page = Find<CRestorationPage>();
    ASSERT_TRUE(page);
    const wxSize initial = page->GetInitialSize();
    std::vector<wxRect> places = {wxRect(wxPoint(0, 0), initial)};
    for (const wxSize view : {wxSize(890, 700), wxSize(1270, 864), wxSize(1390, 890), wxSize(1910, 920)}) {
        places.push_back(CWizardView::PageRect(view.x, view.y, initial, page->FillsPageArea()));
    }
    std::vector<std::string> cut;
    for (const wxRect& place : places) {
        frame->SetClientSize(place.GetRight() + 30, place.GetBottom() + 30);
        page->m_hWnd->SetSize(place);
        wxTheApp->ProcessPendingEvents();
        ASSERT_EQ(page->m_hWnd->GetSize(), place.GetSize());
        for (const std::string& line : FindCutOffTexts(page->m_hWnd))
            cut.push_back(std::to_string(place.width) + " x " + std::to_string(place.height) + ": " + line);
        // The tools stay in one row inside the display's width, in order.
        const wxRect wave = page->GetDlgItem(CRestorationPage::IDC_WAVE)->GetRect();
        int right = wave.x;
        for (UINT id : {CRestorationPage::IDC_PLAY_CURSOR, CRestorationPage::IDC_PLAY_ALL, CRestorationPage::IDC_STOP,
                        CRestorationPage::IDC_ZOOM_IN, CRestorationPage::IDC_ZOOM_OUT,
                        CRestorationPage::IDC_NOISE_ANALYSIS, CRestorationPage::IDC_INTERPOLATE,
                        CRestorationPage::IDC_REDETECT}) {
            wxWindow* button = page->GetDlgItem(int(id));
            const wxRect r = button->GetRect();
            EXPECT_GE(r.x, right) << id << " at " << place.width;
            right = r.GetRight() + 1;
            // Where a screen gives the page the room, pictures show beside
            // the captions (a narrower button shows its caption alone).
            if (place.width >= 1200) {
                EXPECT_GE(r.width, button->GetBestSize().x) << id << " at " << place.width;
            }
        }
        EXPECT_LE(right, wave.GetRight() + 1) << place.width;
    }
    std::string all;
    for (const std::string& line : cut)
        all += line + "\n";
    EXPECT_TRUE(cut.empty()) << all;
}

// The record road: the virtual input plays a fixture file into the
// recording page; the connection decides the phono preamplifier; Next keeps
// the take, marks its tracks and shows the restoration page.
TEST_F(WizardTest, ARecordingIsTakenSplitIntoTracksAndRestored)
{
    const std::string fixture = NewFolder("record") + "/lp.wav";
    // Tracks of 31 s apart by 3 s of silence (the wizard's detection wants
    // 30 s tracks and 2 s pauses).
    const std::size_t burst = 31 * 44100, gap = 3 * 44100;
    const std::vector<float> played = BurstRecording(burst, gap);
    WritePcm16Wav(fixture, 44100, 2, played);
    CRegistry key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Devices\\Virtual Input"), ERROR_SUCCESS);
    key.WriteString("File", fixture);
    const auto in = GuidToBytes(CLSID_VirtualInputDriver);
    WriteProfileBinary("Recording Device", "DriverCLSID", in.data(), UINT(in.size()));
    WriteProfileInt("Recording Device", "DeviceIndex", 1);
    const auto out = GuidToBytes(CLSID_NullOutputDriver);
    WriteProfileBinary("Playback Device", "DriverCLSID", out.data(), UINT(out.size()));

    MakePages(true);
    ModalTasks tasks;
    CRecordPage& record = *doc->m_pRecordPage;
    // The connection decides the preamplifier emulation.
    for (auto [connection, riaa] : {std::pair{0, true}, {1, false}, {2, false}}) {
        doc->m_settings.m_nConnection = connection;
        record.OnShow();
        EXPECT_EQ(record.m_data.bRIAA.load(), riaa) << connection;
        record.OnHide();
    }
    doc->m_settings.m_nConnection = 1;
    // The input plays from the page's showing on; what it plays before
    // Record is not taken (however long this thread takes to get there), so
    // it plays at its own pace until then.
    record.OnShow();
    record.OnRecord();
    EngineDevicesSetClockRate(50.0);
    const long long total = 3 * static_cast<long long>(burst) + 4 * static_cast<long long>(gap);
    const bool recorded = WaitFor([&] { return record.m_data.nPosition.load() >= total; }, 20000);
    EngineDevicesSetClockRate(1.0);
    ASSERT_TRUE(recorded) << record.m_data.nPosition.load() << " frames, error " << std::hex
                          << record.m_data.hrError.load() << ", " << boxes.shown.size() << " messages";
    mgr.visits.clear();
    record.OnNext();
    EXPECT_EQ(mgr.visits, std::vector<UINT>{243});
    EXPECT_GE(doc->GetLength(), total);
    // How much of the input played before the take began: where the first
    // loud sample lies in the take and in the file.
    auto firstLoud = [](const std::vector<float>& samples) {
        const auto at = std::find_if(samples.begin(), samples.end(), [](float x) { return std::fabs(x) > 0.2f; });
        return static_cast<long long>(at - samples.begin()) / 2;
    };
    const long long before = firstLoud(played) - firstLoud(ReadAll(doc->GetAudioData()));
    ASSERT_GE(before, 0);
    ASSERT_LT(before, static_cast<long long>(gap) / 2) << "the take holds the first pause";
    const std::vector<CCleaningTrack> tracks = CollectTracks(doc->GetAudioData(), true);
    ASSERT_EQ(tracks.size(), 3u);
    for (int t = 0; t < 3; ++t) {
        const long long start = static_cast<long long>(gap) + t * static_cast<long long>(burst + gap) - before;
        EXPECT_NEAR(double(tracks[std::size_t(t)].range.m_nStart), double(start), 44100.0 / 50) << t;
        EXPECT_NEAR(double(tracks[std::size_t(t)].range.GetLength()), double(burst), 44100.0 / 25) << t;
    }
}

} // namespace
