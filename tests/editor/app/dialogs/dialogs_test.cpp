// Each dialog of the document commands opened under a display and driven
// along its main path: what it shows from the profile, what OK stores, what
// a refused value keeps, and the preset store behind the format dialogs.
#include <functional>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "appdialogs/NormalizeDlg.h"
#include "appdialogs/PropertyPages.h"
#include "appdialogs/SampleFormatDlg.h"
#include "appdialogs/SaveRegionsDlg.h"
#include "appdialogs/SmallDialogs.h"
#include "appservices/product.h"
#include "common/Registry.h"
#include "dialogs_fixture.h"
#include "win32/profile.h"

namespace {

// The cast gives null if the control is of another type, and callers use the result unchecked, so
// the id must name a combo box.
wxComboBox* ComboOf(CWnd& dlg, UINT id) { return dynamic_cast<wxComboBox*>(dlg.GetDlgItem(int(id))); }
// The key SetUp deletes before each test, and the one the damaged presets are written to further
// down.
const std::string kPresetKey = std::string(kProductKey) + "\\FormatUserPresets";

// Starts each test with no stored format and no user presets, so that the preset counts and the
// expected values do not depend on what ran before.
class SampleFormatDialogs : public DialogTest {
protected:
    void SetUp() override
    {
        // Comes first so that the recorder for message boxes is in place; without it a refused
        // value would not reach messages.
        DialogTest::SetUp();
        // A null entry name removes the whole section, as in the Win32 call.
        WriteProfileString(CSampleFormatDlg::kSection, nullptr, nullptr);
        CRegistry key;
        key.Open(HKEY_CURRENT_USER, std::string(kProductKey));
        key.DeleteKey("FormatUserPresets");
    }
    // Writes the format straight into the profile. Call it before the dialog is constructed, so
    // that the dialog finds these values whenever it reads them.
    static void StoreFormat(int rate, int bits, int channels)
    {
        WriteProfileInt(CSampleFormatDlg::kSection, "SampleRate", rate);
        WriteProfileInt(CSampleFormatDlg::kSection, "Resolution", bits);
        WriteProfileInt(CSampleFormatDlg::kSection, "Channels", channels);
    }
};

TEST_F(SampleFormatDialogs, OpensOnTheStoredFormat)
{
    struct Case {
        int rate, bits, channels;
        // Index expected in the preset list: 0 is the first built-in entry, -1 (wxNOT_FOUND) means
        // that no preset has this format.
        int preset;
        const char* rateText;
        const char* resolution;
        const char* layout;
    };
    for (const Case& c : {Case{44100, 16, 2, 0, "44100", "16", "Stereo"}, Case{48000, 24, 2, -1, "48000", "24", "Stereo"},
                          Case{96000, 32, 6, -1, "96000", "32 (IEEE)", "5.1 channel surround"}}) {
        SCOPED_TRACE(c.rateText);
        StoreFormat(c.rate, c.bits, c.channels);
        CSampleFormatDlg dlg;
        // Neither a valid index nor wxNOT_FOUND, so a drive that never ran cannot pass for a
        // result.
        int preset = -2;
        wxString rate, resolution, layout;
        unsigned presets = 0;
        // The controls are read while the dialog is up and compared after DoModal has returned.
        EXPECT_EQ(IDCANCEL, Run<CSampleFormatDlg>(dlg, [&](CSampleFormatDlg& d) {
                      preset = ComboOf(d, d.IDC_PRESET)->GetSelection();
                      presets = ComboOf(d, d.IDC_PRESET)->GetCount();
                      rate = d.GetDlgItemText(d.IDC_RATE);
                      resolution = ComboOf(d, d.IDC_RESOLUTION)->GetStringSelection();
                      layout = ComboOf(d, d.IDC_CHANNELS)->GetStringSelection();
                      d.EndDialog(IDCANCEL);
                  }));
        EXPECT_EQ(c.preset, preset);
        // Only the five built-in presets, since SetUp removed the user's.
        EXPECT_EQ(5u, presets);
        EXPECT_EQ(c.rateText, rate);
        EXPECT_EQ(c.resolution, resolution);
        EXPECT_EQ(c.layout, layout);
    }
}

TEST_F(SampleFormatDialogs, ARateOutOfRangeKeepsTheDialogAndTheProfile)
{
    StoreFormat(44100, 16, 2);
    // One rate below the accepted range and one above it.
    for (const char* typed : {"0", "600000"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        CSampleFormatDlg dlg;
        bool stayed = false;
        // The first OK must be refused and leave the dialog open. Only the second, with 22050, may
        // end it, so IDOK here also proves that the dialog was still usable after the refusal.
        EXPECT_EQ(IDOK, Run<CSampleFormatDlg>(dlg, [&](CSampleFormatDlg& d) {
                      d.SetDlgItemText(d.IDC_RATE, typed);
                      Press(d, IDOK);
                      stayed = d.GetSafeHwnd() && d.IsWindowVisible();
                      d.SetDlgItemText(d.IDC_RATE, "22050");
                      Press(d, IDOK);
                  }));
        EXPECT_TRUE(stayed);
        EXPECT_EQ(1u, messages.size()) << "the range message, once";
        EXPECT_EQ(22050u, GetProfileInt(CSampleFormatDlg::kSection, "SampleRate", 0));
        // The accepted 22050 is now in the profile; the next round should open on the same format
        // as this one.
        StoreFormat(44100, 16, 2);
    }
}

TEST_F(SampleFormatDialogs, UserPresetsAreAddedChosenAndRemoved)
{
    StoreFormat(44100, 16, 2);
    CSampleFormatDlg dlg;
    EXPECT_EQ(IDCANCEL, Run<CSampleFormatDlg>(dlg, [&](CSampleFormatDlg& d) {
                  wxComboBox* presets = ComboOf(d, d.IDC_PRESET);
                  // 44100 Hz, 32-bit float, stereo under "Float".
                  ComboOf(d, d.IDC_RESOLUTION)->SetSelection(3);
                  // SetSelection sends no event in wxWidgets, so the notification that the dialog
                  // reacts to is sent by hand.
                  SelChange(d, d.IDC_RESOLUTION);
                  EXPECT_TRUE(d.AddUserPreset("Float"));
                  EXPECT_TRUE(messages.empty());
                  // The same name again asks; No keeps the stored value.
                  d.SetDlgItemText(d.IDC_RATE, "8000");
                  // The recorder returns this as the user's reply to the question about replacing
                  // the preset.
                  answer = IDNO;
                  EXPECT_FALSE(d.AddUserPreset("Float"));
                  EXPECT_EQ(1u, messages.size());
                  // With Yes the preset is replaced, not added again: five built-in entries and
                  // one of the user's make 6.
                  answer = IDYES;
                  d.SetDlgItemText(d.IDC_RATE, "44100");
                  EXPECT_TRUE(d.AddUserPreset("Float"));
                  EXPECT_EQ(6u, presets->GetCount()) << "one entry for the name";
                  // A refused rate stores nothing and adds no entry.
                  d.SetDlgItemText(d.IDC_RATE, "0");
                  EXPECT_FALSE(d.AddUserPreset("Broken"));
                  EXPECT_EQ(6u, presets->GetCount());
                  d.SetDlgItemText(d.IDC_RATE, "44100");
                  // This name begins with the whole of the other one, which is what the removal
                  // below depends on.
                  EXPECT_TRUE(d.AddUserPreset("Float wide"));

                  // Choosing the preset shows its format.
                  ComboOf(d, d.IDC_RESOLUTION)->SetSelection(1);
                  // Moves the resolution away from 32 bits, so that choosing the preset has to
                  // bring it back.
                  SelChange(d, d.IDC_RESOLUTION);
                  // FindString compares whole entries, here with case, so it does not stop at the
                  // longer name. The list shows user presets with the "[User] " prefix that
                  // AddUserPreset was not given.
                  presets->SetSelection(presets->FindString("[User] Float", true));
                  SelChange(d, d.IDC_PRESET);
                  EXPECT_EQ("32 (IEEE)", ComboOf(d, d.IDC_RESOLUTION)->GetStringSelection());
                  EXPECT_EQ(32, d.m_nBits);

                  // Damaged values are ignored when chosen.
                  CRegistry key;
                  // Writes the values behind the dialog's back, as if another program had damaged
                  // the key.
                  key.Open(HKEY_CURRENT_USER, kPresetKey);
                  // Two bytes shorter than the value written next, so it is refused for its
                  // length.
                  const BYTE shortValue[6] = {0x44, 0xAC, 0, 0, 8, 0};
                  key.WriteBinary("[User] Short", shortValue, 6);
                  // Longer than the short value but with a rate of zero, so here the content has
                  // to be checked and not just the length.
                  const BYTE badRate[8] = {0, 0, 0, 0, 16, 0, 2, 0};
                  key.WriteBinary("[User] Zero", badRate, 8);
                  // Text where the dialog expects binary data.
                  key.WriteString("[User] Text", "44100");
                  for (const char* name : {"[User] Short", "[User] Zero", "[User] Text"}) {
                      // The open dialog did not put these values in its list, so the entries are
                      // added by hand; the last index is the one just appended.
                      presets->Append(name);
                      presets->SetSelection(int(presets->GetCount()) - 1);
                      SelChange(d, d.IDC_PRESET);
                      // A refused preset leaves the format as the "Float" preset set it: 32 bits
                      // at 44100 Hz.
                      EXPECT_EQ(32, d.m_nBits) << name;
                      EXPECT_EQ("44100", d.GetDlgItemText(d.IDC_RATE)) << name;
                  }

                  // Removing a name that starts another removes exactly it.
                  d.RemoveUserPreset("[User] Float");
                  EXPECT_EQ(wxNOT_FOUND, presets->FindString("[User] Float", true));
                  EXPECT_NE(wxNOT_FOUND, presets->FindString("[User] Float wide", true));
                  // The list on screen and the names the dialog reports are checked separately,
                  // because a removal must show in both.
                  const auto names = d.GetUserPresetNames();
                  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "[User] Float"));
                  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "[User] Float wide"));
                  // Cancel does not take back the presets: they were stored when they were added,
                  // and the next dialog lists them.
                  d.EndDialog(IDCANCEL);
              }));
    // The user's presets are offered when the dialog opens again, after the
    // built-in ones; the conversion dialog shares them.
    CConvertFormatDlg convert;
    wxString first;
    int userEntries = 0;
    EXPECT_EQ(IDOK, Run<CConvertFormatDlg>(convert, [&](CConvertFormatDlg& d) {
                  wxComboBox* presets = ComboOf(d, d.IDC_PRESET);
                  first = presets->GetString(0);
                  // Subtracts the five built-in presets, which leaves the entries that come from
                  // the registry.
                  userEntries = int(presets->GetCount()) - 5;
                  presets->SetSelection(presets->FindString("[User] Float wide", true));
                  SelChange(d, d.IDC_PRESET);
                  Press(d, IDOK);
              }));
    EXPECT_EQ("CD Quality", first);
    // "Float wide" and the three damaged values. Damaged ones are still listed by name and are
    // refused only when chosen.
    EXPECT_EQ(4, userEntries);
    EXPECT_EQ(44100, convert.m_nRate);
    EXPECT_EQ(32, convert.m_nBits);
    EXPECT_EQ(2, convert.m_nChannels);
    EXPECT_EQ(32u, GetProfileInt(CConvertFormatDlg::kSection, "Resolution", 0));
    // The 16 comes from StoreFormat at the start. The first dialog was cancelled, and the second
    // wrote its 32 under its own section.
    EXPECT_EQ(16u, GetProfileInt(CSampleFormatDlg::kSection, "Resolution", 0)) << "each dialog its own section";
}

TEST_F(DialogTest, NormalizeStoresItsLevelOnOkOnly)
{
    // The level is kept in tenths of a decibel: -30 is -3.0 dB, and 10^(-30/200) gives the factor
    // 0.7079 expected below.
    WriteProfileInt("LastSettings", "Normalize", -30);
    WriteProfileInt("LastSettings", "NormalizeRMS", 0);
    {
        CNormalizeDlg dlg;
        EXPECT_NEAR(0.7079f, dlg.m_fTargetLevel, 1e-4);
        int shown = 0;
        bool peakChecked = false;
        EXPECT_EQ(IDCANCEL, Run<CNormalizeDlg>(dlg, [&](CNormalizeDlg& d) {
                      shown = dynamic_cast<wxSlider*>(d.GetDlgItem(d.IDC_LEVEL))->GetValue();
                      peakChecked = dynamic_cast<wxRadioButton*>(d.GetDlgItem(d.IDC_PEAK))->GetValue();
                      // Moves the slider before cancelling, so that a Cancel that stored the level
                      // would leave -100 in the profile.
                      dynamic_cast<wxSlider*>(d.GetDlgItem(d.IDC_LEVEL))->SetValue(-100);
                      Press(d, IDCANCEL);
                  }));
        EXPECT_EQ(-30, shown);
        EXPECT_TRUE(peakChecked);
        // GetProfileInt returns an unsigned value, so a negative level comes back wrapped and the
        // expected one is cast the same way.
        EXPECT_EQ(UINT(-30), GetProfileInt("LastSettings", "Normalize", 0)) << "Cancel stores nothing";
    }
    CNormalizeDlg dlg;
    EXPECT_EQ(IDOK, Run<CNormalizeDlg>(dlg, [&](CNormalizeDlg& d) {
                  dynamic_cast<wxSlider*>(d.GetDlgItem(d.IDC_LEVEL))->SetValue(-10);
                  dynamic_cast<wxRadioButton*>(d.GetDlgItem(d.IDC_RMS))->SetValue(true);
                  Press(d, IDOK);
              }));
    EXPECT_EQ(1, dlg.m_nRMS);
    // -10 is -1.0 dB, a factor of about 0.891.
    EXPECT_NEAR(std::pow(10.0, -10.0 / 200.0), dlg.m_fTargetLevel, 1e-6);
    EXPECT_EQ(UINT(-10), GetProfileInt("LastSettings", "Normalize", 0));
    EXPECT_EQ(1u, GetProfileInt("LastSettings", "NormalizeRMS", 0));
}

TEST_F(DialogTest, NoiseAnalysisMessageCanBeSwitchedOff)
{
    // The setting has the opposite sense to the check box: 1 here shows the message, while
    // m_nDontShow is 1 when it should stay away.
    WriteProfileInt("General", "ShowNoiseAnalysisDialog", 1);
    CNoiseAnalysisDlg dlg;
    EXPECT_EQ(IDOK, Run<CNoiseAnalysisDlg>(dlg, [](CNoiseAnalysisDlg& d) {
                  dynamic_cast<wxCheckBox*>(d.GetDlgItem(d.IDC_DONT_SHOW))->SetValue(true);
                  Press(d, IDOK);
              }));
    EXPECT_EQ(1, dlg.m_nDontShow);
    WriteProfileInt("General", "ShowNoiseAnalysisDialog", 0);
    EXPECT_FALSE(CNoiseAnalysisDlg::ShouldShow());
    // No drive is queued for this call, so a dialog that did open would wait for input and hold up
    // the test.
    CNoiseAnalysisDlg::ShowIfWanted(); // shows nothing, returns at once
}

TEST_F(DialogTest, PropertyPagesInASheet)
{
    CMetaTagPage tags;
    tags.m_strTitle = "Song";
    tags.m_strGenre = "Chiptune";
    // Length in samples and sample rate: eight seconds of sound, so 16 beats come to 120 beats per
    // minute.
    CTempoKeyPage tempo(8 * 44100, 44100);
    tempo.m_nKey = 1;
    tempo.m_nNote = 60;
    CPropertySheet sheet(wxString("Properties"));
    sheet.AddPage(&tags);
    sheet.AddPage(&tempo);
    wxString genreShown, firstGenre, noteShown, spinTop;
    bool pageShown = false;
    bool refused = false;
    // A named std::function and not a plain lambda, because the body queues itself again. It
    // captures locals by reference, which holds as long as DoModal below has not returned.
    std::function<void()> drive = [&] {
        // Runs once the sheet is showing.
        auto* shown = dynamic_cast<wxDialog*>(sheet.GetSafeHwnd());
        // The queued call may come before the sheet is modal, when its controls cannot yet be
        // relied on; it then tries again on a later turn of the event loop.
        if (!shown || !shown->IsModal()) {
            wxTheApp->CallAfter(drive);
            return;
        }
        pageShown = tags.GetSafeHwnd()->IsShown();
        auto* genre = ComboOf(tags, tags.IDC_GENRE);
        genreShown = genre->GetValue();
        firstGenre = genre->GetString(0);
        // Pages are numbered from 0 in the order they were added, so 1 is the tempo page.
        sheet.SetActivePage(1);
        noteShown = ComboOf(tempo, tempo.IDC_NOTE)->GetStringSelection();
        tempo.SetDlgItemText(tempo.IDC_BEATS, "16");
        tempo.OnCalculateTempo();
        // A tempo of 0 is refused: the sheet stays.
        tempo.SetDlgItemText(tempo.IDC_TEMPO, "0");
        // Forgets earlier messages, so that any message found after OK belongs to the refused
        // tempo.
        messages.clear();
        sheet.PressOK();
        refused = !messages.empty();
        // Replaces the refused 0 with a valid number; the calculation then overwrites it with 120,
        // which is the tempo OK stores.
        tempo.SetDlgItemText(tempo.IDC_TEMPO, "1");
        tempo.OnCalculateTempo();
        // The arrows beside the fine tuning step it within 0..99.
        auto* spin = dynamic_cast<wxSpinButton*>(tempo.GetDlgItem(tempo.IDC_FINE_TUNE_SPIN));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->GetMax(), 99);
        // Sends the event that a click on an arrow would send, with the id and object of the spin
        // button, so that the page's own handler does the stepping.
        auto arrow = [&](wxEventType type) {
            wxSpinEvent e(type, spin->GetId());
            e.SetEventObject(spin);
            spin->GetEventHandler()->ProcessEvent(e);
        };
        // The first step goes from 98 to 99, and the second must stay there.
        tempo.SetDlgItemText(tempo.IDC_FINE_TUNE, "98");
        arrow(wxEVT_SPIN_UP);
        arrow(wxEVT_SPIN_UP);
        spinTop = tempo.GetDlgItemText(tempo.IDC_FINE_TUNE);
        // Shows that stepping starts from the number in the text field: 41 becomes 42, the value
        // OK stores.
        tempo.SetDlgItemText(tempo.IDC_FINE_TUNE, "41");
        arrow(wxEVT_SPIN_UP);
        sheet.PressOK();
        // If OK was refused again the sheet is still modal. Cancelling lets DoModal return, so the
        // test fails on the IDOK check and does not hang.
        if (shown->IsModal())
            sheet.PressCancel();
    };
    // Queued beforehand because DoModal blocks until the sheet is closed.
    wxTheApp->CallAfter(drive);
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_TRUE(pageShown) << "the book shows its pages (GTK drops hidden ones)";
    EXPECT_EQ("Chiptune", genreShown) << "a genre typed by hand stays";
    EXPECT_EQ("Acid", firstGenre) << "the list is sorted";
    EXPECT_EQ("C4", noteShown);
    EXPECT_TRUE(refused);
    EXPECT_FLOAT_EQ(120.0f, tempo.m_fTempo);
    EXPECT_EQ(16, tempo.m_nBeats);
    EXPECT_EQ("99", spinTop) << "stepping stops at 99";
    EXPECT_EQ(42, tempo.m_nFineTune);
    EXPECT_EQ(1, tempo.m_nKey);
    EXPECT_EQ("Song", tags.m_strTitle);
}

TEST_F(DialogTest, TrackSplittingStoresRoundedValues)
{
    // Clears the section so that the dialog starts from its defaults, 2 seconds and -40 dB.
    WriteProfileString(CTrackSplittingDlg::kSection, nullptr, nullptr);
    {
        // False offers the choice between markers and new windows; true, as used for the second
        // dialog, hides it.
        CTrackSplittingDlg dlg(false);
        EXPECT_FLOAT_EQ(2.0f, dlg.m_fMinPause);
        EXPECT_FLOAT_EQ(-40.0f, dlg.m_fThreshold);
        EXPECT_EQ(IDOK, Run<CTrackSplittingDlg>(dlg, [&](CTrackSplittingDlg& d) {
                      d.SetDlgItemText(d.IDC_MIN_PAUSE, "-1");
                      Press(d, IDOK);
                      // The refused value leaves the dialog open, so the same run can go on to
                      // type valid ones.
                      EXPECT_EQ(1u, messages.size()) << "negative durations are refused";
                      d.SetDlgItemText(d.IDC_MIN_PAUSE, "2.5");
                      d.SetDlgItemText(d.IDC_MIN_TRACK, "30");
                      d.SetDlgItemText(d.IDC_THRESHOLD, "-35.5");
                      dynamic_cast<wxRadioButton*>(d.GetDlgItem(d.IDC_WINDOWS))->SetValue(true);
                      Press(d, IDOK);
                  }));
    }
    // Durations are stored in hundredths of a second and the threshold in tenths of a decibel: 2.5
    // becomes 250, 30 becomes 3000 and -35.5 becomes -355.
    EXPECT_EQ(250u, GetProfileInt(CTrackSplittingDlg::kSection, "MinimumPauseLength", 0));
    EXPECT_EQ(3000u, GetProfileInt(CTrackSplittingDlg::kSection, "MinimumTrackLength", 0));
    EXPECT_EQ(UINT(-355), GetProfileInt(CTrackSplittingDlg::kSection, "Threshold", 0));
    EXPECT_EQ(1u, GetProfileInt(CTrackSplittingDlg::kSection, "CreateNewWindows", 0));
    CTrackSplittingDlg again(true);
    // Starts as true, the opposite of what is expected, so a drive that never ran would fail the
    // check.
    bool radiosShown = true;
    wxString pause, threshold;
    EXPECT_EQ(IDOK, Run<CTrackSplittingDlg>(again, [&](CTrackSplittingDlg& d) {
                  radiosShown = d.GetDlgItem(d.IDC_MARKERS)->IsShown();
                  pause = d.GetDlgItemText(d.IDC_MIN_PAUSE);
                  threshold = d.GetDlgItemText(d.IDC_THRESHOLD);
                  d.SetDlgItemText(d.IDC_THRESHOLD, "1.0");
                  Press(d, IDOK);
              }));
    EXPECT_FALSE(radiosShown);
    EXPECT_EQ("2.5", pause);
    EXPECT_EQ("-35.5", threshold);
    // A threshold above zero is accepted too: 1.0 is stored as 10.
    EXPECT_EQ(10u, GetProfileInt(CTrackSplittingDlg::kSection, "Threshold", 0));
    EXPECT_EQ(1u, GetProfileInt(CTrackSplittingDlg::kSection, "CreateNewWindows", 0)) << "not stored with markers only";
}

TEST_F(DialogTest, SelectionDialogShowsAndParsesTimes)
{
    CSelectionDlg dlg(44100);
    // Positions in samples: at 44100 Hz the section runs from second 1 to second 2.
    dlg.m_section = CSection(44100, 88200);
    wxString begin, end;
    EXPECT_EQ(IDOK, Run<CSelectionDlg>(dlg, [&](CSelectionDlg& d) {
                  begin = d.GetDlgItemText(d.IDC_BEGIN);
                  end = d.GetDlgItemText(d.IDC_END);
                  // The last field is read as a decimal fraction: 5 means half a second and not 5
                  // milliseconds. The end is then 3.5 * 44100 = 154350.
                  d.SetDlgItemText(d.IDC_END, "00:00:03:5");
                  Press(d, IDOK);
              }));
    EXPECT_EQ("00:00:01:000", begin);
    EXPECT_EQ("00:00:02:000", end);
    EXPECT_EQ(CSection(44100, 154350), dlg.m_section);
}

TEST_F(DialogTest, SessionSettingsTakeTheCombos)
{
    CSessionSettingsDlg dlg;
    // The dialog takes its starting values from these members; six channels must show up as the
    // 5.1 layout.
    dlg.m_nChannels = 6;
    dlg.m_nBits = 24;
    wxString layout;
    EXPECT_EQ(IDOK, Run<CSessionSettingsDlg>(dlg, [&](CSessionSettingsDlg& d) {
                  layout = ComboOf(d, d.IDC_CHANNELS)->GetStringSelection();
                  // Entry 3 of the layouts stands for eight channels and entry 0 of the
                  // resolutions for eight bits, so the two equal results below come from different
                  // lists.
                  ComboOf(d, d.IDC_CHANNELS)->SetSelection(3);
                  ComboOf(d, d.IDC_RESOLUTION)->SetSelection(0);
                  d.SetDlgItemText(d.IDC_TEMPO, "90");
                  Press(d, IDOK);
              }));
    EXPECT_EQ("5.1 channel surround", layout);
    EXPECT_EQ(8, dlg.m_nChannels);
    EXPECT_EQ(8, dlg.m_nBits);
    EXPECT_FLOAT_EQ(90.0f, dlg.m_fTempo);
}

} // namespace
