// The restoration page under a display: defaults per connection, what the
// switches and faders hand the engine's effects, the Interpolate rule, the
// automatic noise analysis, a missing effect, the track list and the list
// of further effects.
#include <cmath>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include "cleaning_test_env.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "controls/buttons.h"
#include "effectscleaning/RestorationPage.h"
#include "effectspane/ChainerBar.h"

using namespace cleantest;

namespace {

// The effect must exist and offer IBypass, as the queried interface is used unchecked.
bool Bypassed(IAudioTransform* effect)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    CComPtr<IUnknown>(effect).As<IBypass>()->GetBypass(&on);
    return on != VARIANT_FALSE;
}

// Starts at -1, outside the levels the tests expect, so a read that delivers nothing fails the
// comparison.
float Parameter(IAudioTransform* effect, LONG index)
{
    float value = -1.0f;
    CComPtr<IUnknown>(effect).As<IEffectParameters>()->GetParameter(index, &value);
    return value;
}

// Asks the skin button itself for its state. A read that delivers nothing counts as disabled.
bool ButtonEnabled(CRestorationPage& page, UINT id)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    page.GetControlUnknown(id).As<ISkinButtonState>()->GetEnabled(&on);
    return on != VARIANT_FALSE;
}

class RestorationTest : public CleaningPageTest {
protected:
    void ReleasePages() override { page.reset(); }
    // The new page is built before the assignment destroys the previous one, so a reference from
    // an earlier call is dead afterwards. The page gets a size and is shown because one test
    // measures the track list's columns.
    CRestorationPage& MakePage()
    {
        page = std::make_unique<CRestorationPage>(doc.get(), &mgr);
        EXPECT_TRUE(page->CreatePage(frame));
        page->m_hWnd->SetSize(980, 520);
        page->ShowWindow(true);
        return *page;
    }
    std::unique_ptr<CRestorationPage> page;
};

TEST_F(RestorationTest, TheFirstShowSetsTheDefaultsOfTheConnectionAndTheEffectsGetThem)
{
    Fill(*doc, BurstRecording(4410, 2205), 44100, 2);
    for (int connection : {0, 1, 2}) {
        // Set before the page is made, since its first show derives the defaults from it. Each
        // round makes a new page on the same document, so each has a first show of its own.
        doc->m_settings.m_nConnection = connection;
        CRestorationPage& p = MakePage();
        p.OnShow();
        // Connection 2 is the one that starts with declicker and decrackler off. Their levels
        // still stand at 0.3 and 0.2 on the page, while the effect is handed 0 for both.
        const bool clicks = connection != 2;
        EXPECT_EQ(p.m_bDeclicker, clicks) << connection;
        EXPECT_EQ(p.m_bDecrackler, clicks) << connection;
        EXPECT_FALSE(p.m_bDeclipper);
        EXPECT_TRUE(p.m_bDenoiser);
        EXPECT_FLOAT_EQ(p.m_fDeclicker, 0.3f);
        EXPECT_FLOAT_EQ(p.m_fDecrackler, 0.2f);
        EXPECT_FLOAT_EQ(p.m_fDeclipper, 0.0f);
        EXPECT_FLOAT_EQ(p.m_fDenoiser, 0.5f);
        // What the page shows is what the effects got.
        EXPECT_EQ(Bypassed(p.m_pClickFilter), !clicks) << connection;
        // Declicker and decrackler share one filter: parameter 0 is the first one's level,
        // parameter 1 the second's.
        EXPECT_NEAR(Parameter(p.m_pClickFilter, 0), clicks ? 0.3f : 0.0f, 1e-6) << connection;
        EXPECT_NEAR(Parameter(p.m_pClickFilter, 1), clicks ? 0.2f : 0.0f, 1e-6) << connection;
        EXPECT_TRUE(Bypassed(p.m_pDeclipper));
        EXPECT_FALSE(Bypassed(p.m_pNoiseReduction));
        EXPECT_NEAR(Parameter(p.m_pNoiseReduction, 0), 0.5f, 1e-6);
        // Later shows keep what the user set.
        p.OnSwitch(CRestorationPage::IDC_DENOISER, false);
        p.OnShow();
        EXPECT_FALSE(p.m_bDenoiser);
        EXPECT_TRUE(Bypassed(p.m_pNoiseReduction));
    }
}

TEST_F(RestorationTest, EverySwitchCombinationReachesTheEffects)
{
    CRestorationPage& p = MakePage();
    p.OnShow();
    // Fader positions are thousandths of the level, so 400 arrives as 0.4. The four values differ,
    // so a level that reaches the wrong parameter shows up.
    p.OnFader(CRestorationPage::IDC_DECLICKER_LEVEL, 400);
    p.OnFader(CRestorationPage::IDC_DECRACKLER_LEVEL, 600);
    p.OnFader(CRestorationPage::IDC_DECLIPPER_LEVEL, 700);
    p.OnFader(CRestorationPage::IDC_DENOISER_LEVEL, 800);
    const UINT switches[] = {CRestorationPage::IDC_DECLICKER, CRestorationPage::IDC_DECRACKLER,
                             CRestorationPage::IDC_DECLIPPER, CRestorationPage::IDC_DENOISER};
    for (int combo = 0; combo < 16; ++combo) {
        // Each bit of combo is one switch, in the order of the array. Combo 5 turns on declicker
        // and declipper: the click filter runs with 0.4 and 0, the declipper runs, and noise
        // reduction is bypassed.
        const bool click = combo & 1, crackle = combo & 2, clip = combo & 4, noise = combo & 8;
        for (int s = 0; s < 4; ++s)
            p.OnSwitch(switches[s], (combo >> s) & 1);
        // The shared filter may be bypassed only when both its switches are off; with one off,
        // that part is silenced by a level of 0 instead.
        EXPECT_EQ(Bypassed(p.m_pClickFilter), !click && !crackle) << combo;
        EXPECT_NEAR(Parameter(p.m_pClickFilter, 0), click ? 0.4f : 0.0f, 1e-6) << combo;
        EXPECT_NEAR(Parameter(p.m_pClickFilter, 1), crackle ? 0.6f : 0.0f, 1e-6) << combo;
        EXPECT_EQ(Bypassed(p.m_pDeclipper), !clip) << combo;
        // The declipper and the noise reduction have a bypass to themselves, so they keep their
        // level while switched off.
        EXPECT_NEAR(Parameter(p.m_pDeclipper, 0), 0.7f, 1e-6) << combo;
        EXPECT_EQ(Bypassed(p.m_pNoiseReduction), !noise) << combo;
        EXPECT_NEAR(Parameter(p.m_pNoiseReduction, 0), 0.8f, 1e-6) << combo;
    }
    // A level moved while its switch is off is kept and applied when it is
    // switched on.
    p.OnSwitch(CRestorationPage::IDC_DECLICKER, false);
    // The loop ended with every switch on, so the decrackler keeps the filter running here and the
    // 0 comes from the declicker's switch alone.
    p.OnFader(CRestorationPage::IDC_DECLICKER_LEVEL, 250);
    EXPECT_NEAR(Parameter(p.m_pClickFilter, 0), 0.0f, 1e-6);
    p.OnSwitch(CRestorationPage::IDC_DECLICKER, true);
    EXPECT_NEAR(Parameter(p.m_pClickFilter, 0), 0.25f, 1e-6);
}

TEST_F(RestorationTest, InterpolateIsOfferedUpToATenthOfASecond)
{
    Fill(*doc, BurstRecording(44100, 4410), 44100, 2);
    CRestorationPage& p = MakePage();
    p.OnShow();
    auto wave = p.GetWaveDisplay();
    ASSERT_TRUE(wave);
    // A tenth of a second at 44100 Hz is 4410 frames, which is still allowed; 4411 is not. Noise
    // analysis needs just a selection that isn't empty.
    const struct {
        LONGLONG frames;
        bool interpolate, analysis;
    } cases[] = {{0, false, false}, {1, true, true}, {4410, true, true}, {4411, false, true}};
    for (const auto& c : cases) {
        wave->SetSelectionStart(1000);
        wave->SetSelectionEnd(1000 + c.frames);
        // Nothing is called on the page after the selection changes, so the buttons have to follow
        // the wave display by themselves.
        EXPECT_EQ(ButtonEnabled(p, CRestorationPage::IDC_INTERPOLATE), c.interpolate) << c.frames;
        EXPECT_EQ(ButtonEnabled(p, CRestorationPage::IDC_NOISE_ANALYSIS), c.analysis) << c.frames;
        EXPECT_EQ(CRestorationPage::CanInterpolate(c.frames, 44100), c.interpolate) << c.frames;
    }
}

TEST_F(RestorationTest, TheNoiseIsAnalysedAgainOnlyWhenTheAudioChanged)
{
    // An empty recording starts no analysis; Next waits for a track.
    {
        CRestorationPage& p = MakePage();
        p.OnShow();
        EXPECT_EQ(p.m_nAnalyses, 0);
        EXPECT_EQ(tasks.runs, 0);
        bool previous = false, next = true;
        p.GetButtonStates(previous, next);
        EXPECT_FALSE(next);
        // Adding a track to the empty recording is enough to open the way to the next page, though
        // there is still no audio.
        p.OnAddTrack();
        p.GetButtonStates(previous, next);
        EXPECT_TRUE(next);
    }
    Fill(*doc, BurstRecording(22050, 22050), 44100, 2);
    CRestorationPage& p = MakePage();
    p.OnShow();
    ASSERT_EQ(p.m_nAnalyses, 1);
    ASSERT_EQ(p.m_noiseProfile.size(), 1025u);
    const std::vector<float> automatic = p.m_noiseProfile;

    // A profile measured from a selection survives a return from Output.
    auto wave = p.GetWaveDisplay();
    // The first 22050 frames are the gap before the first burst, so this profile is measured from
    // hiss alone.
    wave->SetSelectionStart(0);
    wave->SetSelectionEnd(22050);
    p.OnNoiseAnalysis();
    ASSERT_EQ(p.m_nAnalyses, 2);
    const std::vector<float> measured = p.m_noiseProfile;
    EXPECT_NE(measured, automatic);
    p.OnHide();
    p.OnShow();
    EXPECT_EQ(p.m_nAnalyses, 2);
    EXPECT_EQ(p.m_noiseProfile, measured);

    // New audio is analysed again; a cancelled analysis keeps the old
    // profile and is asked for again on the next show.
    CComPtr<IAudioData> audio(doc->GetAudioData());
    // Appends the recording's own first second to its end, which changes the audio without loading
    // a new document.
    audio->BeginEdit(0, nullptr);
    audio->Append(CComPtr<IAudioData>(audio).As<IAudioSource>(), 0, 44100);
    audio->EndEdit();
    // The number of runs so far is the index of the next one, so cancelling begins exactly with
    // the analysis that this show starts.
    tasks.cancelFrom = tasks.runs;
    p.OnShow();
    // A cancelled analysis is counted too, so the count rises to 3 while the profile stays as it
    // was.
    EXPECT_EQ(p.m_nAnalyses, 3);
    EXPECT_EQ(p.m_noiseProfile, measured);
    tasks.cancelFrom = -1;
    p.OnShow();
    EXPECT_EQ(p.m_nAnalyses, 4);
    EXPECT_NE(p.m_noiseProfile, measured);
}

TEST_F(RestorationTest, AnEffectThatCannotBeMadeIsNamedAndItsControlsGoDark)
{
    // Refuses the declipper alone and passes every other class on to COM, so the page has working
    // effects beside the missing one.
    auto previous = SetRestorationEffectFactory([](const CLSID& clsid, CComPtr<IAudioTransform>& effect) -> HRESULT {
        if (clsid == CLSID_Declipper)
            return REGDB_E_CLASSNOTREG;
        return CoCreateInstance(clsid, effect);
    });
    Fill(*doc, BurstRecording(4410, 2205), 44100, 2);
    CRestorationPage& p = MakePage();
    // Put back before the first ASSERT, which could otherwise leave the test early and hand the
    // failing factory to later tests.
    SetRestorationEffectFactory(previous);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("declipper"), std::string::npos) << boxes.shown[0];
    EXPECT_FALSE(p.m_pDeclipper);
    for (UINT id : {CRestorationPage::IDC_DECLIPPER, CRestorationPage::IDC_DECLIPPER_LEVEL,
                    CRestorationPage::IDC_DECLIPPER_SETTINGS})
        EXPECT_FALSE(p.GetDlgItem(int(id))->IsEnabled()) << id;
    EXPECT_TRUE(p.GetDlgItem(CRestorationPage::IDC_DENOISER)->IsEnabled());
    // The rest works: the others get their settings, the output skips it.
    p.OnShow();
    // Turning on a switch whose effect is missing must do no harm: the list below has neither a
    // null entry nor a gap where the declipper would stand.
    p.OnSwitch(CRestorationPage::IDC_DECLIPPER, true);
    EXPECT_FALSE(Bypassed(p.m_pClickFilter));
    EXPECT_EQ(p.OutputTransforms(),
              (std::vector<IUnknown*>{p.m_pClickFilter.Get(), p.m_pNoiseReduction.Get()}));
}

// Gives each row as "name|duration", so one comparison checks the texts, their order and the
// number of rows.
std::vector<std::string> Rows(wxListCtrl* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows.push_back((list->GetItemText(i, 0) + "|" + list->GetItemText(i, 1)).utf8_string());
    return rows;
}

void SelectRow(wxListCtrl* list, int row) { list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }

TEST_F(RestorationTest, TheTrackListFollowsTheRegions)
{
    Fill(*doc, BurstRecording(44100, 44100), 44100, 2);
    // The label comes before every region and gets no row, so rows and markers are numbered
    // differently: row 0 is the second marker. Code that mixes up the two indices would rename or
    // remove the wrong one.
    AddLabel(*doc, "Start", 10);
    AddRegion(*doc, "Song", 44100, 88200);
    AddRegion(*doc, "Track1", 176400, 44100);
    CRestorationPage& p = MakePage();
    p.OnShow();
    wxListCtrl* list = p.GetTrackList();
    ASSERT_TRUE(list);
    // 88200 frames at 44100 Hz are two seconds, 44100 are one.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Song|0m 02s:000", "Track1|0m 01s:000"}));
    EXPECT_EQ(p.GetTrackPositions().size(), 2u);
    // Both columns lie inside the list, the duration with room for its text.
    EXPECT_LE(list->GetColumnWidth(0) + list->GetColumnWidth(1), list->GetClientSize().x);
    EXPECT_GE(list->GetColumnWidth(1), list->GetTextExtent("0m 02s:000").x + 8);

    // Selecting a row selects its region.
    SelectRow(list, 0);
    LONGLONG start = 0, end = 0;
    p.GetWaveDisplay()->GetSelectionStart(&start);
    p.GetWaveDisplay()->GetSelectionEnd(&end);
    EXPECT_EQ(start, 44100);
    // The end is the region's start plus its length: 44100 + 88200.
    EXPECT_EQ(end, 132300);

    // Add on an empty selection: length 0, the first unused "Track n"; the
    // list follows the markers' order.
    p.GetWaveDisplay()->SetSelectionStart(5000);
    // Equal start and end make the selection empty. Frame 5000 lies before Song at 44100, so the
    // new track becomes the first row, and it is named Track2 because Track1 is taken.
    p.GetWaveDisplay()->SetSelectionEnd(5000);
    p.OnAddTrack();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Track2|0m 00s:000", "Song|0m 02s:000", "Track1|0m 01s:000"}));

    // Rename, then the list shows the marker's new name.
    ASSERT_TRUE(p.RenameTrack(1, "Opening"));
    EXPECT_EQ(list->GetItemText(1, 0), "Opening");

    // Remove twice: each time the selected row's region goes, and the
    // rows stay in step with the markers.
    SelectRow(list, 1);
    p.OnRemoveTrack();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Track2|0m 00s:000", "Track1|0m 01s:000"}));
    SelectRow(list, 0);
    p.OnRemoveTrack();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Track1|0m 01s:000"}));
    // The label is untouched.
    ANCHORPOS head = 0;
    // The label at frame 10 must still be the first marker after both removals.
    auto markers = CComPtr<IAudioData>(doc->GetAudioData()).As<IAnchorCollection>();
    markers->GetHeadPosition(&head);
    CComPtr<IBaseAnchor> first;
    markers->GetAt(head, &first);
    CComBSTR name;
    first->GetName(&name);
    EXPECT_EQ(name.ToUtf8(), "Start");
}

TEST_F(RestorationTest, FurtherEffectsMoveAndOnlyTickedOnesPlayAndGoOut)
{
    Fill(*doc, BurstRecording(4410, 2205), 44100, 2);
    CRestorationPage& p = MakePage();
    p.OnShow();
    std::vector<IUnknown*> made;
    for (const CLSID* clsid : {&CLSID_Echo, &CLSID_Chorus, &CLSID_Flanger}) {
        auto entry = std::make_unique<CTransformInfo>(*clsid);
        ASSERT_TRUE(entry->HasEffect());
        // Noted before the entry is moved into the page. These raw pointers serve only to
        // recognise the effects later and own nothing.
        made.push_back(entry->m_pTransform.Get());
        p.AddEffect(std::move(entry));
    }
    const auto order = [&] {
        std::vector<IUnknown*> out;
        for (std::size_t i = 0; i < p.m_chain.GetCount(); ++i)
            out.push_back(p.m_chain.GetAt(i)->m_pTransform.Get());
        return out;
    };
    IUnknown *a = made[0], *b = made[1], *c = made[2];
    const struct {
        unsigned from, to;
        std::vector<IUnknown*> after;
    } moves[] = {
        {2, 0, {c, a, b}},
        {0, 2, {a, c, b}},
        {1, 7, {c, a, b}},
        {1, 1, {c, a, b}},
    };
    // The moves build on one another. The target is the position to insert before, counted before
    // the entry is taken out: 0 to 2 turns c, a, b into a, c, b. Position 7 is past the end, and
    // there c is expected at the front. A move from 1 to 1 changes nothing.
    for (const auto& m : moves) {
        p.OnItemMoved(m.from, m.to);
        EXPECT_EQ(order(), m.after) << m.from << "->" << m.to;
        ASSERT_EQ(p.GetEffectList()->GetWindow()->GetItemCount(), 3);
    }
    // Unticked: neither in the preview nor in the output.
    p.GetEffectList()->SetChecked(1, false);
    p.OnChecksChanged();
    // The order is now c, a, b, so the unticked row 1 is a.
    EXPECT_EQ(p.m_chain.GetAt(1)->m_bEnabled, 0);
    // The declipper stays in the list although it is off by default, since the page's own effects
    // are switched by bypass. An unticked further effect is left out altogether.
    const std::vector<IUnknown*> expected{p.m_pClickFilter.Get(), p.m_pDeclipper.Get(), p.m_pNoiseReduction.Get(), c, b};
    EXPECT_EQ(p.OutputTransforms(), expected);
    EXPECT_EQ(p.PreviewTransforms(), expected);
    p.OnNext();
    // OnNext hands the same list, in the same order, to the document's settings, from which the
    // output pages take their effects.
    EXPECT_EQ(std::vector<IUnknown*>(doc->m_settings.m_transforms.begin(), doc->m_settings.m_transforms.end()),
              expected);
    EXPECT_EQ(mgr.visits.back(), 112u);
}

} // namespace
