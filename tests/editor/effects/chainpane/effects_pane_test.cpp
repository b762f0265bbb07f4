// The road of an edit through the effect dialog with a user preset, and an
// effect chain built, applied, saved and opened in the Effect Chain pane,
// over the editor's audio document.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <map>
#include <tuple>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include "appdoc/AudioDoc.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IVSTTransform.h"
#include "common/Registry.h"
#include "effectschain/EffectClasses.h"
#include "dxadapter/DXFilterAdapter.h"
#include "effectschain/TransformPreset.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsdialog/TransformBrowser.h"
#include "enginedevices/device_guids.h"
#include "framework/command_ids.h"
#include "resources/string_table.h"
#include "effectspane/ChainerBar.h"
#include "effectspane/PlugInMenuEntries.h"
#include "appservices/product.h"
#include "graph_test_support.h"
#include "test_effects.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

// The volume effect starts at gain 1 (its presets set others), the echo
// stand-in is a fixed quarter.
HRESULT CreateVolume(IUnknown*, REFIID riid, void** ppv) { return CTestEffect::Create(1.0f)->QueryInterface(riid, ppv); }
HRESULT CreateQuarter(IUnknown*, REFIID riid, void** ppv) { return CTestEffect::Create(0.25f)->QueryInterface(riid, ppv); }

// The documents hold 16-bit audio: a result is stored to the nearest step.
constexpr float kStep = 1.0f / 32767;

std::vector<std::uint8_t> GainState(float gain)
{
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &gain, 4);
    return b;
}

struct EffectsPaneTest : ViewTest {
    CDocTemplate* audioTemplate = nullptr;
    static void SetUpTestSuite()
    {
        RegisterGraphTestClasses();
        DXAdapterRegisterClasses();
        CoRegisterClassFactory(CLSID_AdjustVolume, CComFunctionClassFactory::Create(&CreateVolume).Get());
        CoRegisterClassFactory(CLSID_Echo, CComFunctionClassFactory::Create(&CreateQuarter).Get());
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        audioTemplate = AddAudioDocTemplate();
        app->m_pAudioTemplate = audioTemplate;
    }
    void TearDown() override
    {
        SetEffectDialogRunner({});
        SetTransformBrowserRunner({});
        SetEffectPlaybackDeviceProvider({});
        ViewTest::TearDown();
    }
    // A document over one second of stereo, its view with [from, to) selected.
    std::pair<CAudioDoc*, CWaveView*> OpenDocument(LONGLONG from, LONGLONG to)
    {
        auto* doc = dynamic_cast<CAudioDoc*>(audioTemplate->OpenDocumentFile(wxString()));
        auto* view = doc ? dynamic_cast<CWaveView*>(doc->GetViews().front()) : nullptr;
        if (!view) return {nullptr, nullptr};
        doc->LoadFromSource(CComPtr<IAudioData>(MakeRecording(kRate, 2, kRate)).As<IAudioSource>());
        PumpEvents();
        view->SetSelection(CSection(from, to));
        app->SetActiveView(view);
        return {doc, view};
    }
    static std::vector<float> Samples(CAudioDoc* doc) { return ReadAll(doc->m_pAudio.As<IAudioSource>()); }

    // The user picks the built-in tool `clsid` in the real tools browser: its
    // category in the tree, its row in the list, then "Add".
    void PickInBrowser(const CLSID& clsid, int* shown)
    {
        SetTransformBrowserRunner([clsid, shown](CTransformBrowser& b) {
            wxTheApp->CallAfter([&b, clsid, shown] {
                ++*shown;
                int category = 0, row = 0;
                for (const auto& tool : BuiltInTools()) {
                    if (tool.clsid == clsid) {
                        category = tool.category;
                        break;
                    }
                }
                for (const auto& tool : BuiltInTools()) {
                    if (tool.clsid == clsid) break;
                    if (tool.category == category) ++row;
                }
                const char* names[] = {"", "Volume", "Effects", "Enhancement"};
                auto* tree = dynamic_cast<wxTreeCtrl*>(b.GetDlgItem(CTransformBrowser::IDC_TREE));
                auto* list = dynamic_cast<wxListCtrl*>(b.GetDlgItem(CTransformBrowser::IDC_LIST));
                ASSERT_TRUE(tree && list);
                wxTreeItemIdValue c1, c2;
                wxTreeItemId internal = tree->GetFirstChild(tree->GetRootItem(), c1);
                ASSERT_EQ(LoadResString(201), tree->GetItemText(internal).utf8_string());
                wxTreeItemId folder = tree->GetFirstChild(internal, c2);
                while (folder.IsOk() && tree->GetItemText(folder) != names[category])
                    folder = tree->GetNextChild(internal, c2);
                ASSERT_TRUE(folder.IsOk());
                tree->SelectItem(folder);
                ASSERT_GT(list->GetItemCount(), row);
                EXPECT_FALSE(b.GetDlgItem(IDOK)->IsEnabled()); // nothing chosen yet
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                EXPECT_EQ(clsid, b.m_clsid);
                EXPECT_TRUE(b.GetDlgItem(IDOK)->IsEnabled());
                b.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
            });
            return b.DoModal();
        });
    }

    // The pane's tool bar as the toolkit drives it: one pass of its enable
    // requests (as when idle), and a click on a tool.
    static std::map<UINT, bool> ToolStates(CChainerBar& pane)
    {
        wxToolBar* bar = pane.GetToolBar();
        bar->UpdateWindowUI(wxUPDATE_UI_NONE);
        std::map<UINT, bool> on;
        for (UINT id = ChainCmd::Add; id <= ChainCmd::Open; ++id)
            on[id] = bar->IsEnabled() && bar->GetToolEnabled(CommandToWxId(id));
        return on;
    }
    static void Click(CChainerBar& pane, UINT id)
    {
        wxToolBar* bar = pane.GetToolBar();
        wxCommandEvent e(wxEVT_TOOL, CommandToWxId(id));
        e.SetEventObject(bar);
        bar->HandleWindowEvent(e);
    }
};

// The item under `parent` whose text is `text`.
wxTreeItemId ChildOf(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::string& text)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie))
        if (tree->GetItemText(i).utf8_string() == text)
            return i;
    return {};
}

std::vector<std::string> Rows(wxListCtrl* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows.push_back(list->GetItemText(i).utf8_string());
    return rows;
}

TEST_F(EffectsPaneTest, ToolsBrowserListsEachLibraryAndOffersAddOnlyForAChoice)
{
    // Plug-ins registered directly under each library's key and in a folder.
    const std::string vstPath = "/usr/lib/vst/Delay.so";
    {
        CRegistry dx, folder, vst;
        dx.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\DirectX");
        dx.WriteString("Gain", GuidToString(CLSID_Echo));
        dx.WriteDWORD("Not a plug-in", 1); // only REG_SZ values are tools
        folder.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\DirectX\\Vendor");
        folder.WriteString("Deep", GuidToString(CLSID_Chorus));
        vst.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\VST");
        vst.WriteString("Delay", vstPath);
    }
    bool checked = false;
    SetTransformBrowserRunner([&](CTransformBrowser& b) {
        wxTheApp->CallAfter([&] {
            checked = true;
            auto* tree = dynamic_cast<wxTreeCtrl*>(b.GetDlgItem(CTransformBrowser::IDC_TREE));
            auto* list = dynamic_cast<wxListCtrl*>(b.GetDlgItem(CTransformBrowser::IDC_LIST));
            wxWindow* add = b.GetDlgItem(IDOK);
            ASSERT_TRUE(tree && list && add);
            const wxTreeItemId internal = ChildOf(tree, tree->GetRootItem(), LoadResString(201));
            const wxTreeItemId directx = ChildOf(tree, tree->GetRootItem(), LoadResString(202));
            const wxTreeItemId vst = ChildOf(tree, tree->GetRootItem(), LoadResString(270));
            ASSERT_TRUE(internal.IsOk() && directx.IsOk() && vst.IsOk());
            EXPECT_FALSE(add->IsEnabled());

            // The built-in root itself lists nothing; a double click then does nothing.
            tree->SelectItem(internal);
            EXPECT_TRUE(Rows(list).empty());
            wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            activate.SetEventObject(list);
            list->HandleWindowEvent(activate);
            EXPECT_TRUE(b.GetSafeHwnd()->IsShown());

            // A category lists its tools in the table's order.
            tree->SelectItem(ChildOf(tree, internal, "Volume"));
            ASSERT_EQ(4, list->GetItemCount());
            EXPECT_EQ("Test effect", Rows(list)[3]); // the volume stand-in; the others are not registered here
            list->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            EXPECT_EQ(CLSID_AdjustVolume, b.m_clsid);
            EXPECT_TRUE(add->IsEnabled());

            // A library root lists the plug-ins right under its key, its folders their own.
            tree->SelectItem(directx);
            EXPECT_FALSE(add->IsEnabled());
            EXPECT_EQ(std::vector<std::string>{"Gain"}, Rows(list));
            list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            EXPECT_EQ(CLSID_Echo, b.m_clsid);
            EXPECT_EQ("Gain", b.m_strName);
            tree->SelectItem(ChildOf(tree, directx, "Vendor"));
            EXPECT_EQ(std::vector<std::string>{"Deep"}, Rows(list));

            // A VST plug-in comes with its file; the choice stays with the row
            // the last notification named, also when it has just lost its selection.
            tree->SelectItem(vst);
            EXPECT_EQ(std::vector<std::string>{"Delay"}, Rows(list));
            list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
            EXPECT_EQ(CLSID_VSTTransform, b.m_clsid);
            EXPECT_EQ(vstPath, b.m_strVSTPath);
            EXPECT_TRUE(add->IsEnabled());
            // A double click now ends the dialog with that choice.
            list->HandleWindowEvent(activate);
        });
        return b.DoModal();
    });
    CTransformBrowser browser;
    EXPECT_EQ(IDOK, RunTransformBrowser(browser));
    EXPECT_TRUE(checked);
    EXPECT_EQ("Delay", browser.m_strName);
    EXPECT_EQ(vstPath, browser.m_strVSTPath);
}

// The Plug-Ins menu as the main frame has it, and what its items show.
TEST_F(EffectsPaneTest, PlugInsMenuSaysWhenAFolderIsEmptyAndIsLeftAloneWhileItsListIsUnchanged)
{
    {
        CRegistry root;
        root.Open(HKEY_CURRENT_USER, std::string(kProductKey));
        root.DeleteKey("Plug Ins");
        CRegistry dx, vst;
        dx.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\DirectX");
        dx.WriteString("Echo", GuidToString(CLSID_Echo));
        vst.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\VST"); // no plug-ins found yet
    }
    wxMenu menu;
    menu.Append(CommandToWxId(EditorCmd::RefreshPlugIns), "Refresh Plug-In List");
    menu.Append(CommandToWxId(EditorCmd::PlugInList), "Plug-In List");
    // Items as text, a level deeper indented; "-" a separator, "[off]" disabled.
    std::function<void(const wxMenu&, const std::string&, std::vector<std::string>&)> list =
        [&](const wxMenu& m, const std::string& indent, std::vector<std::string>& out) {
            for (const wxMenuItem* item : m.GetMenuItems()) {
                out.push_back(indent + (item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string()) +
                              (item->IsEnabled() ? "" : " [off]"));
                if (item->GetSubMenu())
                    list(*item->GetSubMenu(), indent + "  ", out);
            }
        };
    auto items = [&] {
        std::vector<std::string> out;
        list(menu, "", out);
        return out;
    };
    // Without an audio document the menu keeps its "Plug-In List" mark.
    BuildPlugInEntries(&menu, nullptr);
    EXPECT_EQ(items(), (std::vector<std::string>{"Refresh Plug-In List", "Plug-In List [off]"}));

    // A document's entries take the mark's place.
    auto [doc, view] = OpenDocument(2000, 9000);
    ASSERT_NE(doc, nullptr);
    BuildPlugInEntries(&menu, view);
    EXPECT_EQ(items(), (std::vector<std::string>{"Refresh Plug-In List", "-", "&DirectX", "  &Echo", "&VST",
                                                 "  (empty) [off]"}));
    // The first plug-in is command 5000, which is also the toolkit's stock
    // Open id: its menu item carries an id of its own, so it neither shows
    // Open's key nor opens anything.
    const int firstId = menu.FindItemByPosition(2)->GetSubMenu()->FindItemByPosition(0)->GetId();
    EXPECT_EQ(WxIdToCommand(firstId), 5000u);
    EXPECT_NE(firstId, int(wxID_OPEN));

    // Opened again with the same list: the very items stay, so the toolkit
    // that already shows the menu finds nothing changed under it.
    std::vector<const wxMenuItem*> before(menu.GetMenuItems().begin(), menu.GetMenuItems().end());
    BuildPlugInEntries(&menu, view);
    EXPECT_EQ(std::vector<const wxMenuItem*>(menu.GetMenuItems().begin(), menu.GetMenuItems().end()), before);

    // A plug-in found in the VST folder replaces the placeholder.
    {
        CRegistry vst;
        vst.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\VST");
        vst.WriteString("Delay", "/usr/lib/vst/Delay.so");
    }
    BuildPlugInEntries(&menu, view);
    EXPECT_EQ(items(), (std::vector<std::string>{"Refresh Plug-In List", "-", "&DirectX", "  &Echo", "&VST",
                                                 "  &Delay"}));
    EXPECT_EQ(WxIdToCommand(menu.FindItemByPosition(3)->GetSubMenu()->FindItemByPosition(0)->GetId()), 5001u);
}

TEST_F(EffectsPaneTest, ChainPaneToolBarAnswersForItsToolsWherePaneIsDockedFloatingOrShownAgain)
{
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, device));
    SetEffectPlaybackDeviceProvider([device] { return device; });
    auto* added = dynamic_cast<CChainerBar*>(frame->AddViewPane(EffectChainPane()));
    ASSERT_NE(added, nullptr);
    CChainerBar& pane = *added;
    frame->ShowPane(CMainFrame::kEffectChain, true);
    PumpEvents();
    CAudioDoc* doc = nullptr; // named variables: the lambdas below capture them
    CWaveView* view = nullptr;
    std::tie(doc, view) = OpenDocument(2000, 9000);
    ASSERT_NE(doc, nullptr);
    int shown = 0;
    PickInBrowser(CLSID_AdjustVolume, &shown);

    using namespace ChainCmd;
    struct Case {
        const char* name;
        std::function<void()> step;
        std::vector<UINT> enabled; // every other tool is off
    };
    const Case cases[] = {
        {"no wave view", [&] { pane.OnActiveViewChanged(nullptr); }, {Add, Open}},
        {"a selection, no effect", [&] { pane.OnActiveViewChanged(view); }, {Add, Open, Play}},
        {"an effect added from the browser", [&] { Click(pane, Add); }, {Add, Open, Apply, Save, Play}},
        {"its row selected", [&] { pane.GetList()->GetWindow()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); },
         {Add, Remove, Open, Apply, Save, Play}},
        {"unchecked", [&] { pane.GetList()->SetChecked(0, false); pane.OnChecksChanged(); }, {Add, Remove, Open, Save, Play}},
        {"checked, an empty selection", [&] { pane.GetList()->SetChecked(0, true); pane.OnChecksChanged(); view->SetSelection(CSection(5, 5)); },
         {Add, Remove, Open, Save}},
        {"previewing", [&] { view->SetSelection(CSection(2000, 9000)); Click(pane, Play); }, {Add, Remove, Open, Save, Stop}},
        // The device lets go of the stopped preview on its own thread.
        {"stopped", [&] {
             Click(pane, Stop);
             ASSERT_TRUE(WaitFor([&] {
                 VARIANT_BOOL busy = VARIANT_TRUE;
                 device->IsBusy(&busy);
                 return busy == VARIANT_FALSE;
             }));
         },
         {Add, Remove, Open, Apply, Save, Play}},
    };
    for (const Case& c : cases) {
        c.step();
        std::map<UINT, bool> expected;
        for (UINT id = Add; id <= Open; ++id)
            expected[id] = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
        EXPECT_EQ(expected, ToolStates(pane)) << c.name;
    }
    EXPECT_EQ(1, shown);
    ASSERT_EQ(1u, pane.GetChain().GetCount());
    EXPECT_EQ(CLSID_AdjustVolume, pane.GetChain().GetAt(0)->m_clsid);

    // Wherever the dock manager puts the pane, its bar stays on and Add
    // still reaches the browser.
    wxAuiManager& dock = frame->GetDockManager();
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"floating", [&] { dock.GetPane(CMainFrame::kEffectChain).Float(); dock.Update(); }},
        {"docked again", [&] { dock.GetPane(CMainFrame::kEffectChain).Dock().Left(); dock.Update(); }},
        {"resized", [&] { dock.GetPane(CMainFrame::kEffectChain).BestSize(120, 300); dock.Update(); }},
        {"hidden and shown", [&] { frame->ShowPane(CMainFrame::kEffectChain, false); frame->ShowPane(CMainFrame::kEffectChain, true); }},
    };
    for (const auto& [name, move] : moves) {
        move();
        PumpEvents();
        EXPECT_TRUE(pane.GetToolBar()->IsEnabled()) << name;
        EXPECT_TRUE(ToolStates(pane)[Add]) << name;
    }
    pane.GetList()->GetWindow()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    PickInBrowser(CLSID_Echo, &shown);
    Click(pane, Add);
    EXPECT_EQ(2, shown);
    ASSERT_EQ(2u, pane.GetChain().GetCount());
    EXPECT_EQ(CLSID_Echo, pane.GetChain().GetAt(1)->m_clsid);

    // The pane leaves the VST folders command to the application, which
    // looks through the folders again after the dialog.
    int folderDialogs = 0;
    RegisterVstDirectoriesDialog([&folderDialogs] {
        ++folderDialogs;
        return false;
    });
    Command(EditorCmd::VstDirectories);
    RegisterVstDirectoriesDialog({});
    EXPECT_EQ(1, folderDialogs);
}

TEST_F(EffectsPaneTest, EffectDialogAppliesTheChosenUserPresetInOneStep)
{
    ASSERT_TRUE(WritePreset(kPresetKeyBase, CLSID_AdjustVolume, "Half", GainState(0.5f)));
    CAudioDoc* doc = nullptr;
    CWaveView* view = nullptr;
    std::tie(doc, view) = OpenDocument(1000, 3000);
    ASSERT_NE(doc, nullptr);
    const std::vector<float> before = Samples(doc);
    int shown = 0;
    // The user picks "[User] Half" in the real dialog and presses OK.
    SetEffectDialogRunner([&shown](CApplyTransformDlg& dlg) {
        wxTheApp->CallAfter([&dlg, &shown] {
            ++shown;
            auto* combo = dynamic_cast<wxComboBox*>(dlg.GetDlgItem(CApplyTransformDlg::IDC_PRESETS));
            ASSERT_NE(combo, nullptr);
            const int at = combo->FindString("[User] Half");
            ASSERT_NE(at, wxNOT_FOUND);
            combo->SetSelection(at);
            dlg.OnPresetSelChange();
            dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    });
    ASSERT_TRUE(Enabled(1302));
    Command(1302);
    EXPECT_EQ(1, shown);
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    EXPECT_EQ(1u, doc->GetUndoCount());
    const std::vector<float> after = Samples(doc);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool inside = i / 2 >= 1000 && i / 2 < 3000;
        ASSERT_NEAR(inside ? before[i] * 0.5f : before[i], after[i], kStep) << i;
    }
    // OK kept the settings as the class's last ones.
    EXPECT_EQ(GainState(0.5f), ReadPreset(LastSettingsKeyBase(), CLSID_AdjustVolume, kLastSettingsValue));
    // Without a selection, or while a task runs, the command is not offered.
    view->SetSelection(CSection(5, 5));
    EXPECT_FALSE(Enabled(1302));
    EXPECT_FALSE(Enabled(32997));
}

TEST_F(EffectsPaneTest, ChainPaneAppliesExactlyTheCheckedEffectsAndReopensItsFile)
{
    auto* added = dynamic_cast<CChainerBar*>(frame->AddViewPane(EffectChainPane()));
    ASSERT_NE(added, nullptr);
    CChainerBar& pane = *added;
    frame->ShowPane(CMainFrame::kEffectChain, true);
    CAudioDoc* doc = nullptr;
    CWaveView* view = nullptr;
    std::tie(doc, view) = OpenDocument(2000, 9000);
    ASSERT_NE(doc, nullptr);
    pane.OnActiveViewChanged(view);
    // The user builds the chain with the bar's Add and the tools browser.
    int shown = 0;
    EXPECT_FALSE(ToolStates(pane)[ChainCmd::Save]);
    PickInBrowser(CLSID_AdjustVolume, &shown);
    Click(pane, ChainCmd::Add);
    PickInBrowser(CLSID_Echo, &shown);
    Click(pane, ChainCmd::Add);
    EXPECT_EQ(2, shown);
    ASSERT_EQ(2u, pane.GetChain().GetCount());
    EXPECT_EQ(CLSID_AdjustVolume, pane.GetChain().GetAt(0)->m_clsid);
    EXPECT_EQ(CLSID_Echo, pane.GetChain().GetAt(1)->m_clsid);
    EXPECT_TRUE(ToolStates(pane)[ChainCmd::Save]);
    EXPECT_FALSE(ToolStates(pane)[ChainCmd::Remove]); // nothing selected
    // The volume's gain set to a half through its state, then unchecked.
    {
        CComPtr<IStream> s;
        const auto state = GainState(0.5f);
        CreateMemoryStream(state.data(), state.size(), &s);
        pane.GetChain().GetAt(0)->m_pTransform->Load(s);
    }
    pane.GetList()->SetChecked(0, false);
    pane.OnChecksChanged();
    EXPECT_EQ(0, pane.GetChain().GetAt(0)->m_bEnabled);

    ASSERT_TRUE(ToolStates(pane)[ChainCmd::Apply]);
    Click(pane, ChainCmd::Apply);
    ASSERT_TRUE(doc->IsBusy());
    // The chain's effects are lent to the task: no preview, no edits.
    {
        std::map<UINT, bool> on = ToolStates(pane);
        EXPECT_FALSE(on[ChainCmd::Play] || on[ChainCmd::Add] || on[ChainCmd::Open] || on[ChainCmd::Apply]);
    }
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    EXPECT_TRUE(ToolStates(pane)[ChainCmd::Add]);
    EXPECT_EQ(1u, doc->GetUndoCount());

    // The same selection of a second document, the checked effect alone
    // through its own command and dialog: the samples are the same.
    CAudioDoc* const alone = OpenDocument(2000, 9000).first;
    ASSERT_NE(alone, nullptr);
    SetEffectDialogRunner([](CApplyTransformDlg& dlg) {
        wxTheApp->CallAfter([&dlg] { dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0); });
        return dlg.DoModal();
    });
    ASSERT_TRUE(Enabled(1501));
    Command(1501);
    ASSERT_TRUE(WaitFor([&] { return !alone->IsBusy(); }));
    const std::vector<float> chained = Samples(doc);
    const std::vector<float> single = Samples(alone);
    ASSERT_EQ(single.size(), chained.size());
    EXPECT_TRUE(single == chained);
    // And that is the echo stand-in's quarter inside the selection only.
    const std::vector<float> untouched = ReadAll(CComPtr<IAudioData>(MakeRecording(kRate, 2, kRate)).As<IAudioSource>());
    ASSERT_EQ(untouched.size(), chained.size());
    for (std::size_t i = 0; i < untouched.size(); ++i) {
        const bool inside = i / 2 >= 2000 && i / 2 < 9000;
        ASSERT_NEAR(inside ? untouched[i] * 0.25f : untouched[i], chained[i], kStep) << i;
    }

    // Saved and opened again through the bar: the same chain, byte for byte.
    const std::string path = std::filesystem::temp_directory_path() / ("pane_" + std::to_string(::getpid()) + ".aec");
    pane.SetFileChooser([&path](bool) { return wxString::FromUTF8(path); });
    Click(pane, ChainCmd::Save);
    const auto saved = pane.GetChain().Serialize();
    pane.GetChain().MoveEntry(1, 0);
    ASSERT_NE(saved, pane.GetChain().Serialize());
    Click(pane, ChainCmd::Open);
    EXPECT_EQ(saved, pane.GetChain().Serialize());
    ASSERT_EQ(2u, pane.GetChain().GetCount());
    EXPECT_EQ(0, pane.GetChain().GetAt(0)->m_bEnabled);
    EXPECT_FALSE(pane.GetList()->IsChecked(0));
    EXPECT_TRUE(pane.GetList()->IsChecked(1));
    std::filesystem::remove(path);
}

} // namespace
