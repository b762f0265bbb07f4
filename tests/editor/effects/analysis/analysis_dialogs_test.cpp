// The settings dialogs and the statistics table: first use at 48 kHz, the
// refused combinations (message, focus, nothing written), Cancel writing
// nothing, OK writing every value.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include "analysis_fixture.h"
#include "effectsanalysis/AnalysisDialogs.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "effectsanalysis/StatisticsDlg.h"
#include "framework/dialog_template.h"
#include "framework/msgbox.h"
#include "gui_env.h"
#include "win32/profile.h"

namespace {

using analysistest::AnalysisTest;
using D = CAnalysisDlg;

// Replaces the message box presenter for the length of a test, so a refusal is recorded and
// answered with IDOK instead of waiting for a user.
class AnalysisDialogs : public AnalysisTest {
protected:
    void SetUp() override
    {
        AnalysisTest::SetUp();
        // The lambda holds this fixture's pointer, so the presenter must not stay installed after
        // the test; the old one is kept for TearDown.
        m_previous = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxPresenter(m_previous); }

    // Runs the dialog; `drive` runs inside it and ends it.
    INT_PTR Run(CAnalysisDlg& dlg, const std::function<void(CAnalysisDlg&)>& drive)
    {
        // Queued before DoModal, which blocks until the dialog ends: its event loop then runs
        // `drive`. The reference captures stay valid because Run does not return before that. A
        // `drive` that leaves the dialog open would hang the test.
        wxTheApp->CallAfter([&] { drive(dlg); });
        return dlg.DoModal();
    }
    // Calls the command handler directly, packed as WM_COMMAND does it: control id in the low
    // word, notification code in the high word. The handler has finished when this returns, so its
    // effects can be read at once.
    static void Press(CAnalysisDlg& dlg, UINT id) { dlg.OnCommand(MAKELONG(id, BN_CLICKED), 0); }
    // The default comes back when the entry is missing. It is compared as UINT because the profile
    // value is read unsigned; an entry that really held -12345 would count as not stored.
    static bool Stored(const char* section, const char* entry) { return GetProfileInt(section, entry, -12345) != UINT(-12345); }

    // Texts of the boxes shown so far, in order; a test that loops over cases clears it itself.
    std::vector<wxString> messages;

private:
    MessageBoxPresenter m_previous;
};

TEST_F(AnalysisDialogs, FirstUseAt48kHz)
{
    // Stops the test here if a template is missing, before any dialog is made.
    for (UINT id : {CSpectrumDlg::IDD, CSpectrogramDlg::IDD, CWaveletDlg::IDD})
        ASSERT_NE(FindDialogTemplate(id), nullptr) << id;
    // A factory rather than a dialog, so each one is built freshly inside the loop and takes its
    // values from the cleared profile.
    struct Case {
        std::function<CAnalysisDlg*()> make;
        int minFrequency;
    };
    const Case cases[] = {
        {[] { return new CSpectrumDlg(48000); }, 20},
        {[] { return new CSpectrogramDlg(48000); }, 0},
        {[] { return new CWaveletDlg(48000); }, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CAnalysisDlg> dlg(c.make());
        // Starting values that no expectation below matches, so a callback that never ran, or a
        // control not read, cannot pass by accident.
        int lo = -1, hi = -1, shownMin = -1, shownMax = -1;
        wxString fft;
        EXPECT_EQ(Run(*dlg,
                      [&](CAnalysisDlg& d) {
                          wxSpinCtrl* minSpin = d.GetSpin(D::IDC_MIN_FREQUENCY);
                          lo = minSpin->GetMin();
                          hi = d.GetSpin(D::IDC_MAX_FREQUENCY)->GetMax();
                          shownMin = minSpin->GetValue();
                          shownMax = d.GetSpinValue(D::IDC_MAX_FREQUENCY);
                          // The cast gives null where there is no such combo box, and `fft` then
                          // stays empty; the size is therefore not checked for the wavelet dialog.
                          if (auto* combo = dynamic_cast<wxComboBox*>(d.GetDlgItem(D::IDC_FFT_SIZE)))
                              fft = combo->GetValue();
                          Press(d, IDCANCEL);
                      }),
                  IDCANCEL);
        EXPECT_EQ(lo, 0);
        // Half the sample rate: 48000 / 2 = 24000 Hz is both the limit of the field and the value
        // it first shows.
        EXPECT_EQ(hi, 24000);
        EXPECT_EQ(shownMin, c.minFrequency);
        EXPECT_EQ(shownMax, 24000);
        if (dlg->GetDialogTemplateID() != CWaveletDlg::IDD) {
            EXPECT_EQ(fft, "4096");
        }
    }
    // Cancel wrote nothing.
    for (const char* section : {"Spectrum", "Spectrogram", "Wavelet Transform"})
        for (const char* entry : {"MinimumFrequency", "MaximumFrequency", "FFTSize", "Width"})
            EXPECT_FALSE(Stored(section, entry)) << section << "/" << entry;
}

TEST_F(AnalysisDialogs, NumberFieldsHaveTheRoomTheirSpinButtonsNeed)
{
    const std::function<CAnalysisDlg*()> makers[] = {[] { return new CSpectrumDlg(48000); },
                                                     [] { return new CSpectrogramDlg(48000); },
                                                     [] { return new CWaveletDlg(48000); }};
    for (const auto& make : makers) {
        std::unique_ptr<CAnalysisDlg> dlg(make());
        // Collected while the dialog is up and reported after it has closed, each with the
        // dialog's id, so one run lists every fault.
        std::vector<std::string> faults;
        Run(*dlg, [&](CAnalysisDlg& d) {
            // Every field at least as wide as the toolkit needs for its text
            // and its two buttons, and no control over another (a group box
            // holds its controls, so it is left out).
            std::vector<wxWindow*> controls;
            // Hidden controls take no room and are skipped. Only direct children are looked at, so
            // all rectangles share the dialog's coordinates and can be compared.
            for (wxWindow* w : d.GetSafeHwnd()->GetChildren())
                if (w->IsShown() && !dynamic_cast<wxStaticBox*>(w))
                    controls.push_back(w);
            for (wxWindow* w : controls)
                if (auto* spin = dynamic_cast<wxSpinCtrl*>(w); spin && spin->GetSize().x < spin->GetBestSize().x)
                    faults.push_back("field " + std::to_string(spin->GetId()) + " is " + std::to_string(spin->GetSize().x) +
                                     " wide, needs " + std::to_string(spin->GetBestSize().x));
            // Starting at i + 1 visits each pair once and never compares a control with itself.
            // Controls that merely touch do not intersect: one spanning x 0 to 9 and one starting
            // at 10 pass.
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j)
                    if (controls[i]->GetRect().Intersects(controls[j]->GetRect()))
                        faults.push_back("\"" + controls[i]->GetLabel().utf8_string() + "\" (" +
                                         std::to_string(controls[i]->GetId()) + ") overlaps \"" +
                                         controls[j]->GetLabel().utf8_string() + "\" (" +
                                         std::to_string(controls[j]->GetId()) + ")");
            Press(d, IDCANCEL);
        });
        for (const std::string& f : faults)
            ADD_FAILURE() << "dialog " << dlg->GetDialogTemplateID() << ": " << f;
    }
}

TEST_F(AnalysisDialogs, RefusedCombinationsStoreNothing)
{
    // One refused set of values: what to type in, the message id expected from GetRefusal, and the
    // control that must have the focus afterwards.
    struct Case {
        const char* name;
        std::function<CAnalysisDlg*()> make;
        std::map<UINT, int> values;
        bool logarithmic;
        UINT refusal;
        UINT focus;
    };
    // Each case breaks a single rule and leaves the other fields at their first-use values. In the
    // last one the lowest row alone needs 100 x 44100 / 10 = 441000 frames, and 2000 rows are
    // asked for.
    const Case cases[] = {
        {"frequencies equal", [] { return new CSpectrumDlg(44100); },
         {{D::IDC_MIN_FREQUENCY, 500}, {D::IDC_MAX_FREQUENCY, 500}}, false, AnalysisStr::FrequencyRange,
         D::IDC_MIN_FREQUENCY},
        {"amplitudes reversed", [] { return new CSpectrogramDlg(44100); },
         {{D::IDC_MIN_AMPLITUDE, 0}, {D::IDC_MAX_AMPLITUDE, -100}}, false, AnalysisStr::AmplitudeRange,
         D::IDC_MIN_AMPLITUDE},
        {"logarithmic from 0 Hz", [] { return new CSpectrumDlg(44100); }, {{D::IDC_MIN_FREQUENCY, 0}}, true,
         AnalysisStr::LogFromZero, D::IDC_MIN_FREQUENCY},
        {"coherence 0", [] { return new CWaveletDlg(44100); }, {{D::IDC_COHERENCE, 0}}, false, AnalysisStr::Coherence,
         D::IDC_COHERENCE},
        {"wavelet tables above 256 MiB", [] { return new CWaveletDlg(44100); },
         {{D::IDC_COHERENCE, 100}, {D::IDC_HEIGHT, 2000}, {D::IDC_MIN_FREQUENCY, 10}}, false,
         AnalysisStr::WaveletTooLarge, D::IDC_MIN_FREQUENCY},
    };
    for (const Case& c : cases) {
        // The presenter keeps adding to the list, so the count of one message per case needs a
        // fresh start.
        messages.clear();
        std::unique_ptr<CAnalysisDlg> dlg(c.make());
        UINT refusal = 0;
        bool focused = false;
        EXPECT_EQ(Run(*dlg,
                      [&](CAnalysisDlg& d) {
                          for (const auto& [id, value] : c.values)
                              d.SetSpinValue(id, value);
                          // Set in both directions, so a case does not depend on the box's first
                          // state; dialogs without the box are passed over.
                          if (auto* check = dynamic_cast<wxCheckBox*>(d.GetDlgItem(D::IDC_LOGARITHMIC)))
                              check->SetValue(c.logarithmic);
                          // A refused OK leaves the dialog open, so the refusal and the focus can
                          // be read before Cancel closes it. Had OK been accepted, Run would
                          // return IDOK and the check on IDCANCEL would fail.
                          Press(d, IDOK);
                          refusal = d.GetRefusal();
                          wxWindow* focus = wxWindow::FindFocus();
                          // A spin control may be built from several windows, with the focus on
                          // its inner text field, so a focused child of the control counts too.
                          focused = focus && (focus == d.GetDlgItem(static_cast<int>(c.focus)) ||
                                              focus->GetParent() == d.GetDlgItem(static_cast<int>(c.focus)));
                          Press(d, IDCANCEL);
                      }),
                  IDCANCEL)
            << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_EQ(messages.size(), 1u) << c.name;
        EXPECT_TRUE(focused) << c.name;
        // All three sections are checked, which also catches a dialog that writes into another
        // one's section.
        for (const char* section : {"Spectrum", "Spectrogram", "Wavelet Transform"})
            EXPECT_FALSE(Stored(section, "MinimumFrequency")) << c.name;
    }
}

TEST_F(AnalysisDialogs, OkWritesEveryValue)
{
    CSpectrogramDlg dlg(44100);
    EXPECT_EQ(Run(dlg,
                  [&](CAnalysisDlg& d) {
                      d.SetSpinValue(D::IDC_WIDTH, 2500); // beyond the range: the spin keeps 2000
                      d.SetSpinValue(D::IDC_MIN_FREQUENCY, 100);
                      d.SetSpinValue(D::IDC_MAX_FREQUENCY, 8000);
                      d.SetSpinValue(D::IDC_MIN_AMPLITUDE, -80);
                      d.SetSpinValue(D::IDC_MAX_AMPLITUDE, -10);
                      // Item 2 has to be stored as the size it stands for, 512, while palette item
                      // 3 is stored as the index itself.
                      dynamic_cast<wxComboBox*>(d.GetDlgItem(D::IDC_FFT_SIZE))->SetSelection(2);
                      dynamic_cast<wxComboBox*>(d.GetDlgItem(D::IDC_PALETTE))->SetSelection(3);
                      Press(d, IDOK);
                  }),
              IDOK);
    const std::map<const char*, int> want = {{"Width", 2000},          {"FFTSize", 512},           {"Palette", 3},
                                             {"MinimumFrequency", 100}, {"MaximumFrequency", 8000}, {"MinimumAmplitude", -80},
                                             {"MaximumAmplitude", -10}};
    // The profile value is unsigned, so the cast is what turns a stored -80 back into a negative
    // number. The default differs from every wanted value, so a missing entry fails.
    for (const auto& [entry, value] : want)
        EXPECT_EQ(static_cast<int>(GetProfileInt("Spectrogram", entry, -12345)), value) << entry;

    // The next spectrogram dialog shows what was stored.
    CSpectrogramDlg again(44100);
    int width = 0;
    wxString fft;
    Run(again, [&](CAnalysisDlg& d) {
        width = d.GetSpinValue(D::IDC_WIDTH);
        // Reads the item's text, not its index, which proves that the stored 512 was turned back
        // into the right selection.
        fft = dynamic_cast<wxComboBox*>(d.GetDlgItem(D::IDC_FFT_SIZE))->GetValue();
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(fft, "512");
}

TEST_F(AnalysisDialogs, StatisticsTableShowsEveryRow)
{
    ASSERT_NE(FindDialogTemplate(CStatisticsDlg::IDD), nullptr);
    // The first row holds the column headings and the others are data, so these three rows make a
    // list of two items.
    const CStatisticsRows rows = {{"Value", "Front left", "Front right"},
                                  {"RMS Power", "-3.01 dB", "-6.02 dB"},
                                  {"Zero crossings", "10", "20"}};
    // The dialog is given a pointer to the rows, which stay in scope until DoModal has returned.
    CStatisticsDlg dlg(&rows);
    int columns = 0, items = 0;
    wxString cell, heading;
    // Queued ahead of DoModal for the same reason as in Run, and it must end the dialog as well.
    wxTheApp->CallAfter([&] {
        auto* list = dynamic_cast<wxListCtrl*>(dlg.GetDlgItem(CStatisticsDlg::IDC_LIST));
        columns = list->GetColumnCount();
        items = list->GetItemCount();
        // Item 1, column 2 is the second data row's last cell: "Zero crossings" for the right
        // channel, 20. A heading counted as an item would give "-6.02 dB".
        cell = list->GetItemText(1, 2);
        wxListItem col;
        // The mask tells GetColumn which field to fill in, here the heading text.
        col.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(2, col);
        heading = col.GetText();
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(cell, "20");
    EXPECT_EQ(heading, "Front right");
}

} // namespace
