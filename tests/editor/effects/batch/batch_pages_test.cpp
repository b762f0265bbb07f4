// The wizard's pages and the progress dialog under a display: the source
// page's tree and buttons, the target page's controls and effect list, the
// preview on the null output, a whole run through the progress dialog, the
// CD import from an image drive.
#include <cmath>
#include <filesystem>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/ctrlsub.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "batch_test_env.h"
#include "cd_image_maker.h"
#include "cdproject/CDExtraction.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "effectsbatch/BatchPages.h"
#include "effectspane/ChainerBar.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "engineeffects/registration.h"
#include "options/FolderDialog.h"
#include "testsupport/text_fit.h"
#include "win32/profile.h"

using namespace batchtest;

namespace {

// Drives the two wizard pages and the progress dialog in real windows, while a fake manager merely
// records what the pages ask of the wizard. Each test gets a fresh document, frame and null output
// device; CreatePages makes the pages, and CreatePage must follow before a page's controls can be
// reached. Input goes in through OnCommand or the page's own methods, and results are read from
// the document, the tree and the written files. A modal dialog blocks the test, so a WhenShown
// timer set up beforehand answers it from inside the dialog's event loop.
class CFakeMgr : public CWizardMgr {
public:
    void AddStep(UINT id, const CString& title) override { steps.push_back({id, title}); }
    BOOL GoToPage(UINT id) override
    {
        wentTo = id;
        return TRUE;
    }
    void UpdateButtons() override { ++updates; }
    void CloseWizard() override { closed = true; }
    std::vector<std::pair<UINT, CString>> steps;
    UINT wentTo = 0;
    int updates = 0;
    bool closed = false;
};

class BatchPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EngineEffectsRegisterClasses();
        EngineDevicesRegisterClasses();
        // Makes the null output play ten times faster than real time, so 30 s of audio last 3 s.
        EngineDevicesSetClockRate(10.0);
    }
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "batch", wxDefaultPosition, wxSize(900, 650));
        frame->Show();
        CComPtr<IAudioOutputDevice> device;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, device));
        // The function holds the device by value, which keeps it alive after SetUp's own pointer
        // is gone.
        doc.m_engine.playbackDevice = [device]() { return CComPtr<IUnknown>(device.Get()); };
    }
    // The order matters: the preview stops while everything it uses still exists, and the pages go
    // before the frame that is the parent of their windows.
    void TearDown() override
    {
        doc.StopPreview();
        // The list holds plain pointers, so the fixture has to delete the pages itself.
        for (CWizardPage* p : pages) delete p;
        frame->Destroy();
        // Destroy only schedules a top-level window for deletion; handling the pending events lets
        // that happen before the next test.
        wxTheApp->ProcessPendingEvents();
    }
    CBatchWizDoc doc;
    CFakeMgr mgr;
    wxFrame* frame = nullptr;
    CWizardPageList pages;
};

// Lists the items depth first without the root, indented by one space per level: a file inside
// "Sub" comes out as " a.wav" on the line after "Sub".
std::vector<std::string> TreeTexts(wxTreeCtrl* tree)
{
    std::vector<std::string> out;
    std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
        // Each level needs its own cookie, because it holds the position among the siblings and
        // the recursive call would overwrite a shared one.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie)) {
            out.push_back(std::string(std::size_t(depth), ' ') + tree->GetItemText(i).utf8_string());
            walk(i, depth + 1);
        }
    };
    walk(tree->GetRootItem(), 0);
    return out;
}

// Acts once on a modal dialog when it is shown: `act` runs from the event
// loop of the dialog's own modal run.
class WhenShown : public wxTimer {
public:
    // Must be created before the call that opens the dialog, since that call returns only once the
    // dialog has closed. The object also has to outlive the action, which uses it through `this`.
    WhenShown(UINT id, std::function<bool(CDialog&)> ready, std::function<void(CDialog&)> act)
        : m_id(id), m_ready(std::move(ready)), m_act(std::move(act))
    {
        Start(20);
    }
    ~WhenShown() override { Stop(); }
    void Notify() override
    {
        if (m_done) return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w));
            // The template id picks the wanted dialog among all top-level windows. `m_ready` is
            // asked last, when the dialog is known to be the right one and visible; until it
            // agrees, the next tick tries again.
            if (dlg && w->IsShown() && dlg->GetDialogTemplateID() == m_id && m_ready(*dlg)) {
                // Set before the action runs, so that later ticks do not queue it a second time.
                m_done = true;
                // Deferred because the action usually closes the dialog, which should not happen
                // inside the timer's handler while the list of windows is being walked.
                wxTheApp->CallAfter([this, dlg] { m_act(*dlg); });
                return;
            }
        }
    }
    // Public so that a test can check that the dialog really appeared.
    bool m_done = false;

private:
    UINT m_id;
    std::function<bool(CDialog&)> m_ready;
    std::function<void(CDialog&)> m_act;
};

} // namespace

TEST_F(BatchPagesTest, CDImportAddsTheChosenTracksOfAnImageDriveAndTheRunWritesTheirSamples)
{
    const std::string images = NewFolder("images"), out = NewFolder("out");
    WriteProfileString("CD Images", "Folder", images.c_str());
    WriteProfileInt("CD Images", "ScanDrives", 0);
    // Three audio tracks with CD-Text; the second has a pregap, which belongs
    // to the first track's range; the third's title is unfit for a file name.
    ASSERT_TRUE(MakeImage(images, "album",
                          {{12, 0, false, "Mr. Blue", "Ann"}, {8, 3, false, "Noon", "Ann"}, {5, 0, false, "a/../b", "Ann"}},
                          "A Day", "Ann"));
    ASSERT_TRUE(doc.CreatePages(pages, &mgr));
    auto* page = static_cast<CBatchSourcePage*>(pages[0]);
    ASSERT_TRUE(page->CreatePage(frame));
    page->ShowWindow(true);
    EXPECT_TRUE(page->GetDlgItem(CBatchSourcePage::IDC_CD_IMPORT)->IsEnabled());

    MessageRecorder boxes;
    {
        SCOPED_TRACE("cancelled: nothing is added");
        // The dialog needs no preparation to be cancelled, so the first moment it is visible will
        // do.
        WhenShown cancel(
            CExtractionDlg::IDD, [](CDialog&) { return true; },
            [](CDialog& dlg) { dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0); });
        page->OnCommand(MAKELONG(CBatchSourcePage::IDC_CD_IMPORT, BN_CLICKED), 0);
        // Without this check the empty tree below would also pass if no dialog had opened.
        EXPECT_TRUE(cancel.m_done);
        EXPECT_TRUE(doc.m_root.m_children.empty());
    }
    // Gives null when the control is missing or is no list, which the ready check tests before it
    // counts rows.
    auto list = [](CDialog& dlg) { return dynamic_cast<wxListCtrl*>(dlg.GetDlgItem(CExtractionDlg::IDC_TRACKS)); };
    // Waits for all three rows, since selecting a row that is not there yet would choose nothing.
    WhenShown extract(
        CExtractionDlg::IDD, [&](CDialog& dlg) { return list(dlg) && list(dlg)->GetItemCount() == 3; },
        [&](CDialog& dlg) {
            dlg.SetDlgItemText(CExtractionDlg::IDC_YEAR, "1999");
            // Rows count from 0, so these are tracks 1 and 3; track 2 stays unselected.
            for (int row : {0, 2})
                list(dlg)->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        });
    page->OnCommand(MAKELONG(CBatchSourcePage::IDC_CD_IMPORT, BN_CLICKED), 0);
    ASSERT_TRUE(extract.m_done);
    EXPECT_TRUE(boxes.shown.empty());
    // The tree shows a title as it is on the disc; only the target file name is cleaned, so
    // "a/../b" is written as "ab.wav" below.
    EXPECT_EQ(TreeTexts(page->GetTree()), (std::vector<std::string>{"Mr. Blue", "a/../b"}));
    ASSERT_EQ(doc.m_root.m_children.size(), 2u);
    for (const auto& entry : doc.m_root.m_children) {
        EXPECT_TRUE(entry->IsCDTrack());
        EXPECT_EQ(entry->m_strAlbum, "A Day");
        EXPECT_EQ(entry->m_strArtist, "Ann");
        EXPECT_EQ(entry->m_strYear, "1999");
    }
    EXPECT_EQ(doc.m_root.m_children[0]->m_nTrack, 1);
    // The track keeps its number on the disc, although it is the second one imported.
    EXPECT_EQ(doc.m_root.m_children[1]->m_nTrack, 3);

    // The run writes each track's samples as the image holds them: the first
    // runs up to the second's start (its pregap included), the third is the
    // image's last five sectors.
    doc.m_strTargetFolder = wxString::FromUTF8(out);
    doc.m_strExtension = "wav";
    // The document holds extension and filter separately, so both have to be set to the same type.
    doc.m_pExportFilter = doc.m_engine.findExportFilter("wav");
    ASSERT_TRUE(RunToEnd(doc));
    struct Expected {
        const char* file;
        std::uint32_t firstSector, sectors;
    };
    // Sectors add up from the image's layout: 12 of the first track plus the second's pregap of 3
    // make 15. The second track's 8 follow and end at 23, where the third begins with its 5.
    for (const Expected& e : {Expected{"Mr. Blue.wav", 0, 15}, Expected{"ab.wav", 23, 5}}) {
        SCOPED_TRACE(e.file);
        const SoundFileFacts f = ReadSoundFile(out + "/" + e.file);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.rate, 44100);
        EXPECT_EQ(f.channels, 2);
        // A CD sector holds 588 stereo frames, so the first file has 15 * 588 = 8820.
        ASSERT_EQ(f.frames, e.sectors * 588);
        // Checks a sample of values instead of all 1176 in a sector; the odd step of 89 reaches
        // both channels. Scaling by 32768 brings the float back to 16 bits, and a difference of 1
        // is allowed for rounding. Sector 2 of the second file is compared with sector 25 of the
        // image.
        for (std::uint32_t s = 0; s < e.sectors; ++s)
            for (std::uint32_t k = 0; k < 1176; k += 89)
                ASSERT_LE(std::abs(std::lround(f.samples[s * 1176 + k] * 32768.0f) - ImageSample(e.firstSector + s, k)), 1)
                    << s << " " << k;
    }
}

// Both pages as their code shows them: no text cut off at the toolkit's
// default font.
TEST_F(BatchPagesTest, EveryPageShowsItsTextsWhole)
{
    ASSERT_TRUE(doc.CreatePages(pages, &mgr));
    // Collected over both pages, so that one failing run names every text that is cut off.
    std::string cut;
    for (CWizardPage* page : pages) {
        ASSERT_TRUE(page->CreatePage(frame));
        // Each page is visible while it is measured and hidden again before the next one is shown.
        page->ShowWindow(true);
        for (const std::string& line : FindCutOffTexts(page->GetSafeHwnd()))
            cut += "page " + std::to_string(page->GetTemplateID()) + ": " + line + "\n";
        page->ShowWindow(false);
    }
    EXPECT_TRUE(cut.empty()) << cut;
}

TEST_F(BatchPagesTest, SourcePageTreeButtonsAndPreview)
{
    ASSERT_TRUE(doc.CreatePages(pages, &mgr));
    ASSERT_EQ(mgr.steps.size(), 2u);
    EXPECT_EQ(mgr.steps[0].second, "Source Files");
    auto* page = static_cast<CBatchSourcePage*>(pages[0]);
    ASSERT_TRUE(page->CreatePage(frame));
    page->ShowWindow(true);
    // Starts out as the opposite of what is expected, so the check proves that the page wrote the
    // value.
    bool next = true, previous = false;
    page->GetButtonStates(previous, next);
    EXPECT_FALSE(next); // nothing to process yet
    EXPECT_TRUE(page->GetDlgItem(CBatchSourcePage::IDC_CD_IMPORT)->IsEnabled());

    const std::string in = NewFolder("in");
    std::filesystem::create_directories(in + "/Sub");
    WritePcm16Wav(in + "/b.wav", 44100, 2, Sine(44100 * 30, 2, 0.5f)); // plays for 3 s at the test clock
    WritePcm16Wav(in + "/Sub/a.wav", 44100, 2, Sine(441, 2, 0.5f));
    // Adds what is in the folder, not the folder itself: Sub and b.wav end up at the top level.
    page->AddFolder(in, "*.wav", true);
    page->CreateFolder("Mine");
    // The tree shows folders before files, while the document keeps its own order, with b.wav as
    // the first child. Indexes into m_children therefore do not match rows of the tree.
    EXPECT_EQ(TreeTexts(page->GetTree()), (std::vector<std::string>{"Sub", " a.wav", "Mine", "b.wav"}));
    page->GetButtonStates(previous, next);
    EXPECT_TRUE(next);

    // A folder plays nothing; a file plays on the null output until it ends.
    page->SelectEntry(doc.m_root.m_children[1].get());
    page->OnPreview();
    EXPECT_FALSE(doc.IsPreviewRunning());
    page->SelectEntry(doc.m_root.m_children[0].get());
    EXPECT_EQ(page->GetSelectedEntry()->m_strName, "b.wav");
    page->OnPreview();
    EXPECT_TRUE(doc.IsPreviewRunning());
    EXPECT_FALSE(page->GetDlgItem(CBatchSourcePage::IDC_PREVIEW)->IsEnabled());
    EXPECT_TRUE(page->GetDlgItem(CBatchSourcePage::IDC_STOP)->IsEnabled());
    // The file would play for 3 s, so it is the Stop button that ends the preview here and not the
    // end of the audio.
    page->OnStop();
    EXPECT_FALSE(doc.IsPreviewRunning());
    EXPECT_TRUE(page->GetDlgItem(CBatchSourcePage::IDC_PREVIEW)->IsEnabled());

    // Removing the last entries disables Next again.
    while (!doc.m_root.m_children.empty()) {
        page->SelectEntry(doc.m_root.m_children[0].get());
        page->RemoveSelected();
    }
    page->GetButtonStates(previous, next);
    EXPECT_FALSE(next);
}

TEST_F(BatchPagesTest, TargetPageTypesFormatEffectsAndARun)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    WritePcm16Wav(in + "/x.wav", 44100, 2, Sine(8000, 2, 0.5f));
    // Added before the page is shown, so that OnShow finds one job for the preview list.
    doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/x.wav"));
    ASSERT_TRUE(doc.CreatePages(pages, &mgr));
    auto* page = static_cast<CBatchTargetPage*>(pages[1]);
    ASSERT_TRUE(page->CreatePage(frame));
    page->ShowWindow(true);
    // Called by hand, as no real wizard is there to do it.
    page->OnShow();
    CString caption;
    UINT bitmap = 0;
    ASSERT_TRUE(page->GetNextButton(caption, bitmap));
    EXPECT_EQ(caption, "Start");
    EXPECT_TRUE(page->CanJumpTo());
    wxWindow* previewList = page->GetDlgItem(CBatchTargetPage::IDC_PREVIEW_LIST);
    ASSERT_TRUE(previewList);
    EXPECT_TRUE(previewList->IsShown()) << previewList->GetRect().x << "," << previewList->GetRect().y << " "
                                        << previewList->GetRect().width << "x" << previewList->GetRect().height
                                        << " in " << page->m_hWnd->GetClientSize().x << "x"
                                        << page->m_hWnd->GetClientSize().y;
    EXPECT_EQ(dynamic_cast<wxItemContainer*>(previewList)->GetCount(), 1u);
    // In the wizard's view the page is stretched over the page area.
    page->m_hWnd->SetSize(wxSize(880, 380));
    page->OnSize(0, 880, 380);
    EXPECT_TRUE(previewList->IsShown()) << previewList->GetRect().x << "," << previewList->GetRect().y << " "
                                        << previewList->GetRect().width << "x" << previewList->GetRect().height
                                        << " initial " << page->m_cxInitial << "x" << page->m_cyInitial;

    // The first type is chosen and has its export filter.
    EXPECT_FALSE(doc.m_strExtension.empty());
    EXPECT_TRUE(doc.m_pExportFilter);
    // Keep-format on: the format controls are off.
    EXPECT_FALSE(page->GetDlgItem(CBatchTargetPage::IDC_RATE)->IsEnabled());

    auto gain = std::make_unique<CTransformInfo>(CLSID_AdjustVolume);
    page->AddEffect(std::move(gain));
    // A new effect reaches the document's chain as well as the page's list, and it starts ticked.
    ASSERT_EQ(doc.m_chain.GetCount(), 1u);
    EXPECT_TRUE(page->GetEffectList()->IsChecked(0));

    // Preview of the job on the null output, then a run that finishes and
    // closes the wizard.
    page->OnPreview();
    EXPECT_TRUE(doc.m_pPreviewTask); // started (a short file may have ended already)
    // Set directly in the document after the page has made its own choice, so that the run writes
    // a WAV file whatever type comes first in the list.
    doc.m_strTargetFolder = out;
    doc.m_strExtension = "wav";
    doc.m_pExportFilter = doc.m_engine.findExportFilter("wav");
    MessageRecorder boxes;
    wxTheApp->CallAfter([] {});
    // Returns only when the progress dialog has closed; IDOK stands for a run that reached its
    // end, after which the page asks the manager to close the wizard.
    const int result = page->RunProcessing();
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(doc.IsFinished());
    EXPECT_TRUE(mgr.closed);
    EXPECT_FALSE(doc.m_pPreviewTask); // Start stopped it
    // As many frames as went in: the format is kept and a volume change does not alter the length.
    EXPECT_EQ(ReadSoundFile(out + "/x.wav").frames, 8000);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(BatchPagesTest, TargetFolderBrowseGoesThroughTheFolderChooser)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    ASSERT_TRUE(doc.CreatePages(pages, &mgr));
    auto* page = static_cast<CBatchTargetPage*>(pages[1]);
    ASSERT_TRUE(page->CreatePage(frame));
    page->SetDlgItemText(CBatchTargetPage::IDC_FOLDER, wxString::FromUTF8(in));
    doc.m_strTargetFolder = wxString::FromUTF8(in);
    wxString started, answer;
    // Stands in for the system's folder dialog. It captures `started` and `answer` by reference,
    // so changing `answer` later changes the next reply, and it has to be removed before these
    // variables go out of scope.
    CFolderDialog::SetFolderChooser([&](const wxString& initial, const wxString&, wxString& chosen) {
        started = initial;
        chosen = answer;
        return true;
    });
    // A folder that is not there counts as cancelled: the target stays.
    answer = wxString::FromUTF8(out + "/missing");
    page->OnCommand(MAKELONG(CBatchTargetPage::IDC_BROWSE, BN_CLICKED), 0);
    // The chooser opens at the current target folder.
    EXPECT_EQ(started.utf8_string(), in);
    EXPECT_EQ(doc.m_strTargetFolder.utf8_string(), in);
    answer = wxString::FromUTF8(out);
    page->OnCommand(MAKELONG(CBatchTargetPage::IDC_BROWSE, BN_CLICKED), 0);
    CFolderDialog::SetFolderChooser({});
    // An accepted folder has to reach both the document and the edit field.
    EXPECT_EQ(doc.m_strTargetFolder.utf8_string(), out);
    EXPECT_EQ(page->GetDlgItemText(CBatchTargetPage::IDC_FOLDER).utf8_string(), out);
}

// The first pattern in the brackets decides, without its "*.": "(*.wav;*.wave)" gives "wav". A
// description without a pattern gives an empty string.
TEST_F(BatchPagesTest, ExtensionOfATypeDescription)
{
    EXPECT_EQ(CBatchTargetPage::ExtensionOf("MPEG Layer 3 (*.mp3)"), "mp3");
    EXPECT_EQ(CBatchTargetPage::ExtensionOf("Wave (*.wav;*.wave)"), "wav");
    EXPECT_EQ(CBatchTargetPage::ExtensionOf("Nothing"), "");
}

TEST_F(BatchPagesTest, AnEmptyTreeClosesTheProgressDialogAtOnce)
{
    // Filter, extension and folder are all valid, which leaves the empty tree as the only reason
    // not to run.
    doc.m_pExportFilter = doc.m_engine.findExportFilter("wav");
    doc.m_strExtension = "wav";
    doc.m_strTargetFolder = NewFolder("out");
    MessageRecorder boxes;
    CBatchProcessDlg dlg(&doc);
    // With no job to do, the dialog ends by itself with IDCANCEL and shows no message, so the test
    // needs no WhenShown to close it.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(boxes.shown.empty());
}
