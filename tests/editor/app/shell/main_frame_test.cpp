// The main frame and the child frame in this process, with the application
// object but without the rest of start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <wx/app.h>

#include "appservices/product.h"
#include "appshell/ChildFrame.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/ViewCommands.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "directshow/dshow_types.h"
#include "enginedevices/engine_devices.h"
#include "options/DeviceDlg.h"
#include "framework/command_ids.h"
#include "main_frame_fixture.h"
#include "shell_test_env.h"
#include "testsupport/output_device_stub.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"

using namespace EditorCmd;

namespace {

// A playback device that records which analyzers it is fed to.
class CFakeDevice final : public CComObject<CFakeDevice, COutputDeviceStub> {
public:
    std::vector<IAnalyzer*> analyzers;
    HRESULT AddAnalyzer(IAnalyzer* a) override { analyzers.push_back(a); return S_OK; }
    HRESULT RemoveAnalyzer(IAnalyzer* a) override { std::erase(analyzers, a); return S_OK; }
};

class CFakeTask final : public IAudioTask {
public:
    bool Start() override { return true; }
    void Abort() override {}
    bool IsRunning() const override { return true; }
    float GetProgress() const override { return progress; }
    std::string GetDescription() const override { return "Reverse"; }
    float progress = 0;
};

// A view that keeps the hints it gets and reports a task of its own.
class CRecordingView : public CView, public CStatusSource {
public:
    explicit CRecordingView(PaneSet set) : m_set(set)
    {
        AddUpdateUI(200, [this](CCmdUI* ui) {
            ui->m_bHandled = true;
            if (!properties.empty())
                ui->SetText(properties);
        });
    }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
    PaneSet GetStatusPaneSet() const override { return m_set; }
    IAudioTask* GetStatusTask() const override { return task; }
    std::vector<LPARAM> hints;
    IAudioTask* task = nullptr;
    // Text of the properties pane (none when empty).
    wxString properties;

private:
    PaneSet m_set;
};

struct Shell : MainFrameFixture {
    CComPtr<CFakeDevice> device = CFakeDevice::Create();

    void SetUp() override { StartWith(device.Get(), {"Settings", "TimeString"}); }
    // A document of a template whose view records hints.
    CRecordingView* OpenDocument(CStatusSource::PaneSet set)
    {
        auto* t = new CDocTemplate(
            900 + UINT(app->GetDocTemplates().size()), [] { return new CDocument; }, [] { return new CChildFrame; },
            [set] { return new CRecordingView(set); });
        app->AddDocTemplate(t);
        CDocument* doc = t->OpenDocumentFile(wxString());
        return doc ? dynamic_cast<CRecordingView*>(doc->GetViews().front()) : nullptr;
    }
};

} // namespace

TEST_F(Shell, FreshProfileShowsTheFirstLayout)
{
    wxMenuBar* bar = static_cast<wxFrame*>(frame->m_hWnd)->GetMenuBar();
    ASSERT_TRUE(bar);
    std::vector<wxString> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(wxMenuItem::GetLabelText(bar->GetMenuLabel(i)));
    EXPECT_EQ(titles, (std::vector<wxString>{"File", "Edit", "View", "Transport", "Volume", "Effects", "Enhance", "Analysis",
                                             "Plug-Ins", "Window", "Help"}));

    for (const char* shown : {CMainFrame::kStandardBar, CMainFrame::kTransportBar, CMainFrame::kZoomBar,
                              CMainFrame::kLevelMeters, CMainFrame::kFftAnalyzer, CMainFrame::kPhaseCorrelation})
        EXPECT_TRUE(frame->IsBarVisible(shown)) << shown;
    for (const char* hidden : {CMainFrame::kVolumeBar, CMainFrame::kEffectsBar, CMainFrame::kEnhancementBar,
                               CMainFrame::kChannelsBar, CMainFrame::kPlaybackPosition})
        EXPECT_FALSE(frame->IsBarVisible(hidden)) << hidden;
    wxAuiManager& dock = frame->GetDockManager();
    EXPECT_EQ(dock.GetPane(CMainFrame::kFftAnalyzer).dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_EQ(dock.GetPane(CMainFrame::kLevelMeters).dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(dock.GetPane(CMainFrame::kPhaseCorrelation).dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(frame->m_wndZoomBar.GetVerticalZoom(), 100);
    frame->m_wndZoomBar.SetVerticalZoom(500);
    EXPECT_EQ(frame->m_wndZoomBar.GetVerticalZoom(), 500);
}

TEST_F(Shell, AnalyzerPanesFeedThePlaybackDeviceUntilTheFrameGoes)
{
    std::vector<IAnalyzer*> expected;
    for (size_t i = 0; i < 4; ++i)
        if (IAnalyzer* a = frame->GetAnalyzerBar(i).GetAnalyzer())
            expected.push_back(a);
    EXPECT_EQ(expected.size(), 4u) << "the control library makes all four analyzers";
    EXPECT_EQ(device->analyzers, expected);
    CloseFrame();
    EXPECT_TRUE(device->analyzers.empty());
}

TEST_F(Shell, DeviceSettingsOkGivesTheProgramANewPlaybackDeviceWithTheAnalyzers)
{
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineDevices(kProductKey));
    const auto null = GuidToBytes(CLSID_NullOutputDriver);
    WriteProfileBinary("Playback Device", "DriverCLSID", null.data(), 16);
    WriteProfileInt("Playback Device", "DeviceIndex", 0);
    bool answered = false;
    wxTheApp->CallAfter([&answered] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CDeviceDlg*>(CWnd::FromHandlePermanent(w))) {
                dlg->OnOK();
                answered = true;
            }
    });
    app->OnCmdMsg(DeviceSettings, nullptr);
    ASSERT_TRUE(answered);
    // The old device lost the analyzers; the new one is the stored choice.
    EXPECT_TRUE(device->analyzers.empty());
    ASSERT_TRUE(app->m_pPlaybackDevice);
    EXPECT_NE(app->m_pPlaybackDevice.Get(), static_cast<IAudioOutputDevice*>(device.Get()));
    CLSID driver{};
    int index = -1;
    GetAudioDeviceSettings(driver, FALSE, index);
    EXPECT_EQ(driver, CLSID_NullOutputDriver);
    CloseFrame();
}

TEST_F(Shell, EveryToggleUsedTwiceRestoresItsBarAndChecksWhileShown)
{
    const UINT toggles[] = {ViewStandardBar, ViewTransportBar, ViewZoomBar,     ViewVolumeBar,   ViewEffectsBar,
                            ViewEnhancementBar, ViewChannelsBar, ViewLevelMeter, ViewFftAnalyzer, ViewPhaseMeter,
                            ViewBigTime, ViewLabelList, ViewRegionList, ViewFileBrowser, ViewOutputLevel};
    for (UINT id : toggles) {
        int before = Update(id).m_nCheck;
        ASSERT_NE(before, -1) << id;
        frame->SendCommand(id);
        EXPECT_EQ(Update(id).m_nCheck, 1 - before) << id;
        frame->SendCommand(id);
        EXPECT_EQ(Update(id).m_nCheck, before) << id;
    }
    // Panes of parts not in place yet are not offered.
    for (UINT id : {ViewEffectChain})
        EXPECT_FALSE(Update(id).m_bHandled && Update(id).m_bEnabled) << id;
}

TEST_F(Shell, TimeFormatIsStoredMarkedAndTellsEveryDocument)
{
    CRecordingView* view = OpenDocument(CStatusSource::PaneSet::Edit);
    ASSERT_TRUE(view);
    view->hints.clear();
    EXPECT_EQ(Update(TimeHmsMs).m_nCheck, 1);
    frame->SendCommand(TimeSamples);
    EXPECT_EQ(GetProfileInt("TimeString", "Mode", -1), 4u);
    EXPECT_EQ(Update(TimeSamples).m_nCheck, 1);
    EXPECT_EQ(Update(TimeHmsMs).m_nCheck, 0);
    EXPECT_EQ(view->hints, std::vector<LPARAM>{EditorHint::SettingsChanged});
    frame->SendCommand(TimeSmpte);
    EXPECT_EQ(GetProfileInt("TimeString", "Mode", -1), 3u);
    frame->SendCommand(TimeBars);
    EXPECT_EQ(GetProfileInt("TimeString", "Mode", -1), 2u);
}

TEST_F(Shell, CommandsOfMissingPartsAreDisabled)
{
    for (UINT id : {MultitrackProject}) {
        CCmdUI ui = Update(id);
        EXPECT_TRUE(ui.m_bHandled) << id;
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    // The program registers the CD import with the shell.
    for (UINT id : {NewRecording, UINT(ID_FILE_OPEN), HelpTopics, Preferences, DeviceSettings, BatchWizard, CleaningWizard, ImportCD}) {
        CCmdUI ui = Update(id);
        EXPECT_TRUE(ui.m_bHandled && ui.m_bEnabled) << id;
    }
}

TEST_F(Shell, LayoutIsKeptForTheNextFrame)
{
    frame->SendCommand(ViewFftAnalyzer);
    frame->SendCommand(ViewEffectsBar);
    CloseFrame();
    OpenFrame();
    EXPECT_FALSE(frame->IsBarVisible(CMainFrame::kFftAnalyzer));
    EXPECT_TRUE(frame->IsBarVisible(CMainFrame::kEffectsBar));
    EXPECT_TRUE(frame->IsBarVisible(CMainFrame::kLevelMeters));
    // A layout of a frame with other panes would hide panes it does not know.
    CloseFrame();
    WriteProfileString("Settings", "LayoutPanes", "mdiclient;SomePaneOfAnOlderVersion");
    OpenFrame();
    EXPECT_TRUE(frame->IsBarVisible(CMainFrame::kFftAnalyzer));
    EXPECT_FALSE(frame->IsBarVisible(CMainFrame::kEffectsBar));
}

TEST_F(Shell, ChildFrameShowsTheRunningTask)
{
    CRecordingView* view = OpenDocument(CStatusSource::PaneSet::Edit);
    ASSERT_TRUE(view);
    auto* child = dynamic_cast<CChildFrame*>(view->GetParentFrame());
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->GetStatusBar());
    EXPECT_EQ(child->GetPaneIds(), (std::vector<UINT>{149, 155, 349, 200}));
    EXPECT_EQ(child->GetMinimumSize(), wxSize(200, 150));

    CFakeTask task;
    view->task = &task;
    child->BeginTaskStatus();
    EXPECT_EQ(child->GetPaneIds(), (std::vector<UINT>{233, 586, 218, 236}));
    child->UpdateStatusPanes();
    EXPECT_EQ(child->GetStatusText(0), "Reverse (press Esc to cancel)");
    EXPECT_EQ(child->GetStatusText(2), "0.0% done");
    EXPECT_EQ(child->GetStatusText(3), "N/A");
    // The percentage follows every update; the time remaining changes at most once a second.
    // A changed text is painted with the bar's next paint, not synchronously by the
    // update (one paint per progress step kept the interface thread busy during a task).
    // The counter outlives the test: the handler stays bound as long as the bar.
    auto paints = std::make_shared<int>(0);
    wxStatusBar* bar = child->GetStatusBar();
    bar->Bind(wxEVT_PAINT, [paints](wxPaintEvent& e) {
        ++*paints;
        e.Skip();
    });
    bar->Refresh();
    EXPECT_TRUE(WaitForCondition([paints] { return *paints > 0; })) << "the status bar is never painted";
    PumpEvents();
    const int before = *paints;
    task.progress = 0.25f;
    child->UpdateStatusPanes();
    EXPECT_EQ(child->GetStatusText(2), "25.0% done");
    EXPECT_EQ(child->GetStatusText(3), "N/A");
    EXPECT_EQ(*paints, before);
    EXPECT_TRUE(WaitForCondition([paints, before] { return *paints > before; }));

    child->EndTaskStatus();
    EXPECT_EQ(child->GetPaneIds(), (std::vector<UINT>{149, 155, 349, 200}));
    view->task = nullptr;
}

TEST_F(Shell, ANarrowWindowCutsTheVisibleRangeNotTheFormatText)
{
    CRecordingView* view = OpenDocument(CStatusSource::PaneSet::Edit);
    ASSERT_TRUE(view);
    auto* child = dynamic_cast<CChildFrame*>(view->GetParentFrame());
    ASSERT_TRUE(child);
    wxStatusBar* bar = child->GetStatusBar();
    ASSERT_TRUE(bar);
    view->properties = "44100 Hz, 16 bits, stereo";
    auto textWidth = [bar](const wxString& text) {
        wxClientDC dc(bar);
        dc.SetFont(bar->GetFont());
        return dc.GetTextExtent(text).x;
    };
    const wxString sizing[] = {"Selection, 00:00:00:000 - 00:00:00:000 (00:00:00:000)", "View, 00:00:00:000 - 00:00:00:000",
                               "Cursor, 00:00:00:000"};
    // The display server answers a resize in its own time, and the child
    // frame and its status bar are laid out after the frame: a size counts
    // once the frame has it and the bar's width has held over ten rounds of
    // the toolkit's events (and is the one expected, when that is known).
    auto resizeAndSettle = [&](int width, int barWidth) {
        frame->m_hWnd->SetSize(wxSize(width, 700));
        int last = -1;
        int steady = 0;
        return WaitForCondition([&] {
            const int now = bar->GetClientSize().x;
            steady = now == last ? steady + 1 : 0;
            last = now;
            return frame->m_hWnd->GetSize().x == width && steady >= 10 && (barWidth < 0 || now == barWidth);
        });
    };
    // The status bar is as wide as the frame less its docked panes.
    ASSERT_TRUE(resizeAndSettle(1400, -1));
    const int docked = 1400 - bar->GetClientSize().x;
    const int needed = textWidth(sizing[0]) + textWidth(sizing[2]) + textWidth(view->properties) + 3 * 12;
    struct Case {
        const char* what;
        int viewRoom; // what is left for the visible range's pane
        bool viewWhole; // it keeps the width of its sizing text
    };
    // In a narrow window the visible range, which the ruler shows as well,
    // gives up the room; selection and cursor keep theirs.
    const Case cases[] = {{"wide", textWidth(sizing[1]) + 200, true}, {"narrow", 60, false}, {"wide again", 400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int width = docked + needed + c.viewRoom + 2 * bar->GetBorderX();
        ASSERT_TRUE(resizeAndSettle(width, width - docked));
        child->UpdateStatusPanes();
        PumpEvents();
        ASSERT_EQ(child->GetStatusText(3), view->properties);
        wxRect format;
        ASSERT_TRUE(bar->GetFieldRect(3, format));
        EXPECT_GE(format.width, textWidth(view->properties));
        EXPECT_LE(format.GetRight(), bar->GetClientSize().x);
        for (int pane = 0; pane < 3; ++pane) {
            wxRect r;
            ASSERT_TRUE(bar->GetFieldRect(pane, r));
            EXPECT_EQ(r.width >= textWidth(sizing[pane]), pane != 1 || c.viewWhole) << sizing[pane];
        }
    }
}

TEST_F(Shell, PaneSetsFollowTheView)
{
    struct Case {
        CStatusSource::PaneSet set;
        std::vector<UINT> panes;
        bool bar;
        wxSize minimum;
    };
    const Case cases[] = {
        {CStatusSource::PaneSet::CD, {374, 200}, true, wxSize(200, 150)},
        {CStatusSource::PaneSet::Analysis, {200}, true, wxSize(200, 150)},
        {CStatusSource::PaneSet::Wizard, {}, false, wxSize(640, 460)},
    };
    for (const Case& c : cases) {
        CRecordingView* view = OpenDocument(c.set);
        ASSERT_TRUE(view);
        auto* child = dynamic_cast<CChildFrame*>(view->GetParentFrame());
        ASSERT_TRUE(child);
        EXPECT_EQ(child->GetStatusBar() != nullptr, c.bar);
        EXPECT_EQ(child->GetPaneIds(), c.panes);
        EXPECT_EQ(child->GetMinimumSize(), c.minimum);
    }
}

TEST_F(Shell, ViewLinksFollowTheActiveView)
{
    struct Link : CViewLink {
        std::vector<CView*> active;
        int updates = 0;
        void OnActiveViewChanged(CView* v) override { active.push_back(v); }
        void OnViewUpdate(LPARAM, CObject*) override { ++updates; }
    } a, b;
    app->AddViewLink(&a);
    app->AddViewLink(&b);
    CView* v1 = OpenDocument(CStatusSource::PaneSet::Edit);
    CView* v2 = OpenDocument(CStatusSource::PaneSet::Edit);
    a.active.clear();
    app->SetActiveView(v1);
    app->ClearActiveView(v2); // not the active one: nobody hears of it
    app->UpdateViewLinks();
    app->ClearActiveView(v1);
    EXPECT_EQ(a.active, (std::vector<CView*>{v1, nullptr}));
    EXPECT_EQ(b.active.back(), nullptr);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(app->GetActiveEditView(), nullptr);
    app->RemoveViewLink(&a);
    app->RemoveViewLink(&b);
}

TEST_F(Shell, ViewKeysStandAsideForTextFields)
{
    // Plain letters and digits are wave view keys, but typed into a text
    // field of the frame they are text; keys with modifiers go with them.
    auto* wnd = static_cast<wxWindow*>(frame->m_hWnd);
    auto* field = new wxTextCtrl(wnd, wxID_ANY);
    auto command = [wnd](int key, int modifiers) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = key;
        e.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        const wxAcceleratorTable* table = wnd->GetAcceleratorTable();
        return table && table->IsOk() ? table->GetCommand(e) : -1;
    };
    struct Key {
        int code;
        int modifiers;
        UINT cmd;
    };
    const Key keys[] = {
        {'S', wxMOD_NONE, ViewCmd::SelectionMode},
        {'2', wxMOD_NONE, ViewCmd::SpeakerFirst + 1},
        {'[', wxMOD_NONE, ViewCmd::SelectStartAtCursor},
        {'A', wxMOD_CONTROL, ID_EDIT_SELECT_ALL}, // Edit > Select All, which the view runs as its own
        {WXK_HOME, wxMOD_NONE, ViewCmd::CursorToBegin},
    };
    ASSERT_TRUE(frame->AreViewKeysOn());
    for (int round = 0; round < 2; ++round) {
        for (const Key& k : keys)
            EXPECT_EQ(command(k.code, k.modifiers), CommandToWxId(k.cmd)) << k.code;
        frame->UpdateViewKeys(field);
        EXPECT_FALSE(frame->AreViewKeysOn());
        for (const Key& k : keys)
            EXPECT_EQ(command(k.code, k.modifiers), -1) << k.code;
        // Focus back on a window that takes no text: the keys return.
        frame->UpdateViewKeys(wnd);
        EXPECT_TRUE(frame->AreViewKeysOn());
    }
    frame->UpdateViewKeys(nullptr);
    EXPECT_TRUE(frame->AreViewKeysOn());
    field->Destroy();
}

TEST(DeviceSettings, DriverComesFromTheProfileOnlyWhenItIsACompleteClsid)
{
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle 5");
    const CLSID playbackDefault = MakeGuid("{313C5178-17F4-456B-8734-1F01EFAB1AA5}");
    const CLSID recordingDefault = MakeGuid("{0E7D406B-7031-4030-88D1-BCD78FE1F247}");
    const CLSID chosen = MakeGuid("{6B0F2C58-93E1-4D7A-A2C5-3F8E1B7D4C90}");
    BYTE bytes[17] = {};
    auto raw = GuidToBytes(chosen);
    std::copy(raw.begin(), raw.end(), bytes);
    struct Case {
        UINT length; // 0: no value
        bool takesChosen;
    };
    for (const Case& c : {Case{0, false}, Case{16, true}, Case{15, false}, Case{17, false}}) {
        WriteProfileString("Playback Device", nullptr, nullptr);
        if (c.length)
            WriteProfileBinary("Playback Device", "DriverCLSID", bytes, c.length);
        WriteProfileInt("Playback Device", "DeviceIndex", 3);
        CLSID driver{};
        int index = -1;
        GetAudioDeviceSettings(driver, FALSE, index);
        EXPECT_EQ(driver, c.takesChosen ? chosen : playbackDefault) << c.length;
        EXPECT_EQ(index, 3);
    }
    WriteProfileString("Recording Device", nullptr, nullptr);
    CLSID driver{};
    int index = -1;
    GetAudioDeviceSettings(driver, TRUE, index);
    EXPECT_EQ(driver, recordingDefault);
    EXPECT_EQ(index, 0);
}

// What the program joins in: the classes the editor's commands create by id
// must be creatable in the running program, not only where a test registers
// them.
TEST(ProgramParts, ClassesTheCommandsCreateAreThere)
{
    struct Case {
        const char* name;
        CLSID clsid;
    };
    for (const Case& c : {Case{"processing graph", CLSID_FilterGraph}, Case{"Adjust Volume", CLSID_AdjustVolume},
                          Case{"Equalizer", CLSID_Equalizer}}) {
        CComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, CoCreateInstance(c.clsid, object)) << c.name;
        EXPECT_TRUE(object) << c.name;
    }
}

namespace {

// The texts of the File menu's recent-file items, as the menu holds them now.
std::vector<wxString> RecentItemTexts(CMainFrame* frame)
{
    std::vector<wxString> texts;
    wxMenu* file = static_cast<wxFrame*>(frame->m_hWnd)->GetMenuBar()->GetMenu(0);
    for (const wxMenuItem* item : file->GetMenuItems()) {
        const UINT cmd = WxIdToCommand(item->GetId());
        if (cmd >= ID_FILE_MRU_FILE1 && cmd < ID_FILE_MRU_FILE1 + 16)
            texts.push_back(item->GetItemLabelText());
    }
    return texts;
}

} // namespace

// The toolkit sizes a menu before it reports the menu as opening: items
// added only then leave the File menu scrolled, its last items out of reach
// and clicks landing on the item above. The items follow the list as it
// changes, without the menu being opened.
TEST_F(Shell, RecentFileItemsFollowTheListBeforeTheFileMenuOpens)
{
    WriteProfileString("Recent File List", nullptr, nullptr);
    app->LoadStdProfileSettings(8);
    EXPECT_EQ(RecentItemTexts(frame), (std::vector<wxString>{"(empty)"}));

    for (const char* path : {"/music/take1.wav", "/music/take2.wav", "/music/été.wav"})
        app->AddToRecentFileList(wxString::FromUTF8(path));
    EXPECT_EQ(RecentItemTexts(frame), (std::vector<wxString>{wxString::FromUTF8("1 été.wav"), "2 take2.wav", "3 take1.wav"}));

    app->RemoveFromRecentFileList(1);
    EXPECT_EQ(RecentItemTexts(frame), (std::vector<wxString>{wxString::FromUTF8("1 été.wav"), "2 take1.wav"}));

    // A frame made after the list was loaded shows it from the start.
    CloseFrame();
    OpenFrame();
    EXPECT_EQ(RecentItemTexts(frame), (std::vector<wxString>{wxString::FromUTF8("1 été.wav"), "2 take1.wav"}));
    WriteProfileString("Recent File List", nullptr, nullptr);
}
