// The road of an edit through the effect dialog with a user preset, and an
// effect chain built, applied, saved and opened in the Effect Chain pane,
// over the editor's audio document.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <wx/app.h>
#include <wx/combobox.h>

#include "appdoc/AudioDoc.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "dxadapter/DXFilterAdapter.h"
#include "effectschain/TransformPreset.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectspane/ChainerBar.h"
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
        audioTemplate = new CDocTemplate(
            130, [] { return CAudioDoc::CreateOrNull(); }, [] { return new CChildFrame; },
            [] { return new CWaveView; });
        app->AddDocTemplate(audioTemplate);
        app->m_pAudioTemplate = audioTemplate;
    }
    void TearDown() override
    {
        SetEffectDialogRunner({});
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
};

TEST_F(EffectsPaneTest, EffectDialogAppliesTheChosenUserPresetInOneStep)
{
    ASSERT_TRUE(WritePreset(kPresetKeyBase, CLSID_AdjustVolume, "Half", GainState(0.5f)));
    auto [doc, view] = OpenDocument(1000, 3000);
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
    CChainerBar pane;
    ASSERT_TRUE(pane.Create(*frame));
    auto [doc, view] = OpenDocument(2000, 9000);
    ASSERT_NE(doc, nullptr);
    pane.OnActiveViewChanged(view);
    std::vector<CLSID> toAdd = {CLSID_AdjustVolume, CLSID_Echo};
    pane.SetEntryChooser([&toAdd]() -> std::unique_ptr<CTransformInfo> {
        if (toAdd.empty()) return nullptr;
        auto e = std::make_unique<CTransformInfo>(toAdd.front());
        toAdd.erase(toAdd.begin());
        return e;
    });
    EXPECT_FALSE(Enabled(ChainCmd::Save));
    Command(ChainCmd::Add);
    Command(ChainCmd::Add);
    ASSERT_EQ(2u, pane.GetChain().GetCount());
    EXPECT_TRUE(Enabled(ChainCmd::Save));
    EXPECT_FALSE(Enabled(ChainCmd::Remove)); // nothing selected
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

    const std::vector<float> before = Samples(doc);
    ASSERT_TRUE(Enabled(ChainCmd::Apply));
    Command(ChainCmd::Apply);
    ASSERT_TRUE(doc->IsBusy());
    // The chain's effects are lent to the task: no preview, no edits.
    EXPECT_FALSE(Enabled(ChainCmd::Play));
    EXPECT_FALSE(Enabled(ChainCmd::Add));
    EXPECT_FALSE(Enabled(ChainCmd::Open));
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    EXPECT_TRUE(Enabled(ChainCmd::Add));
    const std::vector<float> after = Samples(doc);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool inside = i / 2 >= 2000 && i / 2 < 9000;
        // The checked echo stand-in alone: a quarter.
        ASSERT_NEAR(inside ? before[i] * 0.25f : before[i], after[i], kStep) << i;
    }

    // Saved and opened again: the same chain, byte for byte.
    const std::string path = std::filesystem::temp_directory_path() / ("pane_" + std::to_string(::getpid()) + ".aec");
    pane.SetFileChooser([&path](bool) { return wxString::FromUTF8(path); });
    Command(ChainCmd::Save);
    const auto saved = pane.GetChain().Serialize();
    pane.GetChain().MoveEntry(1, 0);
    Command(ChainCmd::Open);
    EXPECT_EQ(saved, pane.GetChain().Serialize());
    EXPECT_EQ(0, pane.GetChain().GetAt(0)->m_bEnabled);
    std::filesystem::remove(path);
}

} // namespace
