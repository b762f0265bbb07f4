// The encoder settings dialog over a filter's record (needs a display).
#include <gtest/gtest.h>

#include <cstring>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

#include "fake_encoder.h"
#include "mp3export/LameExport.h"
#include "mp3export/LameSettings.h"
#include "testsupport/toolkit.h"

namespace {

// Registered during static initialisation, so googletest sets the environment up before the first
// test runs. Googletest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new ToolkitTestEnvironment("test_plugins_mp3export_gui", {}));

// An unknown id and a control of another class both give null, which is reported with the id. The
// expectation does not end the test, so a caller that wants to stop there has to assert on the
// result.
template <class T>
T* Control(wxWindow& dialog, int id)
{
    auto* control = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Clicks a radio button as the user does: checked, then its event.
void Click(wxRadioButton* button)
{
    // SetValue sends no event in wxWidgets, so the dialog's handler runs only because the event is
    // built and processed by hand below.
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(1);
    button->GetEventHandler()->ProcessEvent(event);
}

TEST(LameSettings, ShowsTheDefaults)
{
    LameEncConfig config = DefaultLameConfig();
    CLameSettings dialog(nullptr, &config);
    EXPECT_EQ(dialog.GetTitle(), "Lame Encoder Settings");

    auto* bitrate = Control<wxChoice>(dialog, CLameSettings::IDC_BITRATE);
    auto* least = Control<wxChoice>(dialog, CLameSettings::IDC_MIN_BITRATE);
    auto* most = Control<wxChoice>(dialog, CLameSettings::IDC_MAX_BITRATE);
    ASSERT_TRUE(bitrate && least && most);
    EXPECT_TRUE(Control<wxRadioButton>(dialog, CLameSettings::IDC_FIXED_RATE)->GetValue());
    EXPECT_FALSE(Control<wxRadioButton>(dialog, CLameSettings::IDC_VARIABLE_RATE)->GetValue());
    // Fourteen entries, so 13 is the last index; checking both ends pins the order from 32 up to
    // 320.
    EXPECT_EQ(bitrate->GetCount(), 14u);
    EXPECT_EQ(bitrate->GetString(0), "32 kbits / sec.");
    EXPECT_EQ(bitrate->GetString(13), "320 kbits / sec.");
    EXPECT_EQ(bitrate->GetStringSelection(), "128 kbits / sec.");
    EXPECT_EQ(least->GetStringSelection(), "128 kbits / sec.");
    // The default record leaves the maximum unselected; the next test shows that this is saved as
    // 0.
    EXPECT_EQ(most->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Control<wxChoice>(dialog, CLameSettings::IDC_STEREO_MODE)->GetStringSelection(), "Stereo");
    EXPECT_EQ(Control<wxSlider>(dialog, CLameSettings::IDC_QUALITY)->GetValue(), 0);
    // With a fixed rate only the single bitrate is open to change. The limits and the quality
    // belong to the variable rate.
    EXPECT_TRUE(bitrate->IsEnabled());
    EXPECT_FALSE(least->IsEnabled());
    EXPECT_FALSE(most->IsEnabled());
    EXPECT_FALSE(Control<wxSlider>(dialog, CLameSettings::IDC_QUALITY)->IsEnabled());
}

TEST(LameSettings, VariableRateWithoutAMaximumStoresNoMaximum)
{
    LameEncConfig config = DefaultLameConfig();
    CLameSettings dialog(nullptr, &config);
    // The click has to switch which controls are enabled, while the record waits for SaveToConfig.
    Click(Control<wxRadioButton>(dialog, CLameSettings::IDC_VARIABLE_RATE));
    EXPECT_FALSE(Control<wxChoice>(dialog, CLameSettings::IDC_BITRATE)->IsEnabled());
    EXPECT_TRUE(Control<wxChoice>(dialog, CLameSettings::IDC_MAX_BITRATE)->IsEnabled());
    EXPECT_EQ(config.vbrOn, 0); // the radio buttons change nothing by themselves
    Control<wxSlider>(dialog, CLameSettings::IDC_QUALITY)->SetValue(6);

    dialog.SaveToConfig();
    EXPECT_EQ(config.vbrOn, 1);
    // With a variable rate this field holds the minimum, here the 128 preselected in the minimum
    // list.
    EXPECT_EQ(config.bitrateKbps, 128u);
    EXPECT_EQ(config.maxBitrateKbps, 0u);
    EXPECT_EQ(config.vbrQuality, 6);
    EXPECT_EQ(config.stereoMode, kLameEncStereo);
}

TEST(LameSettings, LoadsAVariableRateRecordAndSavesTheChoices)
{
    LameEncConfig config = DefaultLameConfig();
    config.vbrOn = 1;
    // Under a variable rate this is the lower limit, so 64 must appear in the minimum list and 256
    // in the maximum list.
    config.bitrateKbps = 64;
    config.maxBitrateKbps = 256;
    config.stereoMode = kLameEncJointStereo;
    config.vbrQuality = 7;
    CLameSettings dialog(nullptr, &config);
    EXPECT_TRUE(Control<wxRadioButton>(dialog, CLameSettings::IDC_VARIABLE_RATE)->GetValue());
    EXPECT_EQ(Control<wxChoice>(dialog, CLameSettings::IDC_MIN_BITRATE)->GetStringSelection(), "64 kbits / sec.");
    EXPECT_EQ(Control<wxChoice>(dialog, CLameSettings::IDC_MAX_BITRATE)->GetStringSelection(), "256 kbits / sec.");
    EXPECT_EQ(Control<wxChoice>(dialog, CLameSettings::IDC_STEREO_MODE)->GetStringSelection(), "Joint stereo");
    EXPECT_EQ(Control<wxSlider>(dialog, CLameSettings::IDC_QUALITY)->GetValue(), 7);

    Click(Control<wxRadioButton>(dialog, CLameSettings::IDC_FIXED_RATE));
    // Saving must now take the rate from this list and not from the minimum list, which still
    // shows 64.
    Control<wxChoice>(dialog, CLameSettings::IDC_BITRATE)->SetStringSelection("320 kbits / sec.");
    // Chosen by position, which ties the order of the list to the stored value: index 2 has to be
    // saved as dual channel.
    Control<wxChoice>(dialog, CLameSettings::IDC_STEREO_MODE)->SetSelection(2);
    dialog.SaveToConfig();
    EXPECT_EQ(config.vbrOn, 0);
    EXPECT_EQ(config.bitrateKbps, 320u);
    EXPECT_EQ(config.maxBitrateKbps, 256u); // untouched with a fixed rate
    EXPECT_EQ(config.stereoMode, kLameEncDualChannel);
}

TEST(LameSettings, AStereoModeOutsideTheListIsLeftAsItWas)
{
    LameEncConfig config = DefaultLameConfig();
    config.stereoMode = kLameEncMono;
    CLameSettings dialog(nullptr, &config);
    // Mono has no entry, so nothing is selected. Saving must then skip the field instead of
    // storing wxNOT_FOUND, which is -1, as a mode.
    EXPECT_EQ(Control<wxChoice>(dialog, CLameSettings::IDC_STEREO_MODE)->GetSelection(), wxNOT_FOUND);
    dialog.SaveToConfig();
    EXPECT_EQ(config.stereoMode, kLameEncMono);
}

TEST(LameSettings, ListNumbersAndSplitting)
{
    EXPECT_EQ(CLameSettings::LeadingNumber("128 kbits / sec."), 128u);
    // Text that does not begin with a digit gives 0, as does empty text.
    EXPECT_EQ(CLameSettings::LeadingNumber(""), 0u);
    EXPECT_EQ(CLameSettings::LeadingNumber("kbits"), 0u);
    const wxArrayString parts = SplitStringList("a;bc;;de");
    // The empty part between the two semicolons counts, so the parts are "a", "bc", "" and "de".
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2], "");
    EXPECT_EQ(parts[3], "de");
    EXPECT_EQ(SplitStringList("x;y").size(), 1u); // a single character left ends the split
}

// The filter's ShowSettings runs the dialog modally; OK stores, Cancel does not.
TEST(LameSettings, FilterShowsTheDialogModallyAndKeepsTheChoice)
{
    // Gives the filter the function that opens the real dialog, so ShowSettings below goes through
    // it.
    SetLameSettingsRunner(&RunLameSettingsDialog);
    CComPtr<CLameExport> filter = CLameExport::Create(FakeLamePath("full"));
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(filter->HasSettings(CComBSTR("mp3"), &has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);

    // Cancel has to come first: the filter keeps its record between rounds, and after an OK vbrOn
    // would already be 1, so a cancelled round could no longer be told from a stored one.
    for (const int button : {wxID_CANCEL, wxID_OK}) {
        // ShowSettings does not return until the dialog closes, so the clicks are queued
        // beforehand and run inside the modal loop.
        wxTheApp->CallAfter([button] {
            // The filter creates the dialog itself, so the test has no pointer to it and searches
            // the open top-level windows.
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* dialog = dynamic_cast<CLameSettings*>(window)) {
                    Click(Control<wxRadioButton>(*dialog, CLameSettings::IDC_VARIABLE_RATE));
                    wxCommandEvent press(wxEVT_BUTTON, button);
                    // Ends the modal loop; without this event ShowSettings would keep waiting.
                    dialog->GetEventHandler()->ProcessEvent(press);
                }
            }
        });
        EXPECT_EQ(filter->ShowSettings(CComBSTR("mp3"), nullptr), S_OK);
        // Both rounds click the variable rate, so only the closing button decides whether the
        // record changes.
        EXPECT_EQ(filter->Config().vbrOn, button == wxID_OK ? 1 : 0);
    }
}

} // namespace
