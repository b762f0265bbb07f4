// The mix-paste and insert-silence dialogs: what the controls give the
// command, and the silence length the profile keeps.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

#include "appview/EditDialogs.h"
#include "framework/dialog_template.h"
#include "view_test_env.h"
#include "win32/profile.h"

namespace {

// Drives each dialog from inside its own modal loop. A lambda queued with CallAfter runs once
// DoModal handles events; it reads and sets the controls and then closes the dialog through
// OnCommand, which lets DoModal return. The lambda has to be queued before DoModal, because that
// call blocks until a command ends it.
TEST(EditDialogs, MixPasteGivesLinearLevelsAndTheDurationChoice)
{
    ASSERT_NE(FindDialogTemplate(CMixPasteDlg::IDD), nullptr);
    CMixPasteDlg dlg;
    // Starts at 1 so that the zeros checked below can only have come from the sliders.
    int startClipboard = 1, startSelection = 1;
    wxTheApp->CallAfter([&] {
        auto* clipboard = dynamic_cast<wxSlider*>(dlg.GetDlgItem(CMixPasteDlg::IDC_CLIPBOARD_LEVEL));
        auto* selection = dynamic_cast<wxSlider*>(dlg.GetDlgItem(CMixPasteDlg::IDC_SELECTION_LEVEL));
        startClipboard = clipboard->GetValue();
        startSelection = selection->GetValue();
        clipboard->SetValue(60);      // -6 dB
        selection->SetValue(481);     // the bottom: silence
        dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1231))->SetValue(true);
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(startClipboard, 0);
    EXPECT_EQ(startSelection, 0);
    // The slider counts tenths of a decibel downwards: 60 is -6 dB, and 10^(-6/20) is 0.501187.
    EXPECT_NEAR(dlg.m_settings.fClipboardLevel, 0.501187f, 1e-5f);
    EXPECT_EQ(dlg.m_settings.fSelectionLevel, 0.0f);
    EXPECT_TRUE(dlg.m_settings.WholeClipboard());
}

TEST(EditDialogs, InsertSilenceShowsAndKeepsTheProfileLength)
{
    ASSERT_NE(FindDialogTemplate(CInsertSilenceDlg::IDD), nullptr);
    struct Case {
        const char* typed; // null: Cancel
        int stored;
    };
    // The profile holds hundredths of a second: 250 shows as 2.5, and a typed 1.234 is stored as
    // 123 while m_fLength keeps all its digits. Cancel leaves the 250 in place.
    for (const Case& c : {Case{"1.234", 123}, Case{nullptr, 250}}) {
        // Written again for each case, as the first one changes it.
        WriteProfileInt("InsertSilence", "Length", 250);
        wxString shown;
        INT_PTR result = 0;
        float length = 0.0f;
        {
            CInsertSilenceDlg dlg;
            wxTheApp->CallAfter([&] {
                shown = dlg.GetDlgItemText(CInsertSilenceDlg::IDC_LENGTH);
                if (c.typed) {
                    dlg.SetDlgItemText(CInsertSilenceDlg::IDC_LENGTH, c.typed);
                    dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
                } else {
                    dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0);
                }
            });
            result = dlg.DoModal();
            length = dlg.m_fLength;
        }
        EXPECT_EQ(shown, "2.5");
        EXPECT_EQ(result, c.typed ? IDOK : IDCANCEL);
        EXPECT_EQ(GetProfileInt("InsertSilence", "Length", 0), UINT(c.stored));
        if (c.typed) {
            EXPECT_FLOAT_EQ(length, 1.234f);
        }
    }
}

} // namespace
