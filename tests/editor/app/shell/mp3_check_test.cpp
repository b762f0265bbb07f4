// The MP3 codec question of the start-up: when it is asked, and what each
// answer stores.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "appshell/Mp3CheckDialog.h"
#include "common/Registry.h"
#include "win32/profile.h"

namespace {

// Null deletes the value, which is how a test sets up "no codec registered". ASSERT_EQ needs a
// void function, and a failed open leaves only this helper: the calling test runs on.
void SetDriver(const char* value)
{
    CRegistry key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, CMp3CheckDialog::kDrivers32Key), ERROR_SUCCESS);
    if (value)
        key.WriteString(CMp3CheckDialog::kDriverValue, value);
    else
        key.DeleteValue(CMp3CheckDialog::kDriverValue);
}

std::string Driver()
{
    CRegistry key;
    key.Open(HKEY_LOCAL_MACHINE, CMp3CheckDialog::kDrivers32Key, TRUE);
    return key.ReadString(CMp3CheckDialog::kDriverValue, "<none>");
}

struct Mp3Check : ::testing::Test {
    // Holds what SetCodecProbe handed back, for TearDown to put in place again; a test that sets
    // no probe leaves it default-constructed.
    CMp3CheckDialog::CodecProbe previous;
    void TearDown() override { CMp3CheckDialog::SetCodecProbe(previous); }
};

} // namespace

TEST_F(Mp3Check, AskedOnlyWhenThePresentCodecIsNotRegisteredAndTheUserDidNotSayNo)
{
    // Without a probe nothing is ever loaded to find out: never asked.
    WriteProfileInt("Warnings", "Mp3Association", 0);
    SetDriver(nullptr);
    EXPECT_FALSE(CMp3CheckDialog::ShouldShow());

    // The first row is the case that asks; the later ones change one or more inputs. The capitals
    // row has a full path too, so the match must ignore both case and folder.
    const struct {
        const char* name;
        const char* driver;  // null: no value
        int dontShow;
        bool present;
        bool shown;
    } cases[] = {
        {"present, not registered", nullptr, 0, true, true},
        {"another codec registered", "l3codeca.acm", 0, true, true},
        {"registered", "l3codecp.acm", 0, true, false},
        {"registered in capitals", "C:\\WINDOWS\\L3CODECP.ACM", 0, true, false},
        {"the user said no", nullptr, 1, true, false},
        {"codec not present", nullptr, 0, false, false},
    };
    for (const auto& c : cases) {
        SetDriver(c.driver);
        WriteProfileInt("Warnings", "Mp3Association", c.dontShow);
        // The lambda refers to a row of the local table, so it must be swapped out again before
        // the test body ends.
        previous = CMp3CheckDialog::SetCodecProbe([&c] { return c.present; });
        EXPECT_EQ(CMp3CheckDialog::ShouldShow(), c.shown) << c.name;
        CMp3CheckDialog::SetCodecProbe(previous);
    }
}

TEST_F(Mp3Check, OkRegistersOnlyWithTheFirstChoiceAndStoresTheCheckBoxEitherWay)
{
    const struct {
        int choice;
        bool dontShow;
        std::string driverAfter;
    } cases[] = {
        {0, true, "l3codecp.acm"},
        {1, false, "<none>"},
    };
    for (const auto& c : cases) {
        SetDriver(nullptr);
        // Starts from the opposite of the expected result: with dontShow true, 0 is stored and 1
        // must follow, so a dialog that writes nothing fails.
        WriteProfileInt("Warnings", "Mp3Association", c.dontShow ? 0 : 1);
        CMp3CheckDialog dlg;
        EXPECT_EQ(dlg.m_nChoice, 0);
        // Queued before DoModal because that call blocks; its event loop then runs the lambda.
        wxTheApp->CallAfter([&] {
            // Radio and check box as the user would set them.
            dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(c.choice == 0 ? CMp3CheckDialog::IDC_ASSOCIATE
                                                                      : CMp3CheckDialog::IDC_LEAVE))
                ->SetValue(true);
            dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(CMp3CheckDialog::IDC_DONT_SHOW))->SetValue(c.dontShow);
            dlg.OnOK();
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(Driver(), c.driverAfter) << c.choice;
        // The default of 7 matches neither outcome, so a missing value fails as well.
        EXPECT_EQ(GetProfileInt("Warnings", "Mp3Association", 7), c.dontShow ? 1u : 0u) << c.choice;
    }
    // Esc stores nothing.
    WriteProfileInt("Warnings", "Mp3Association", 0);
    SetDriver(nullptr);
    CMp3CheckDialog dlg;
    wxTheApp->CallAfter([&] {
        // Ticked so that the 0 read afterwards proves the change was dropped.
        dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(CMp3CheckDialog::IDC_DONT_SHOW))->SetValue(true);
        dlg.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(GetProfileInt("Warnings", "Mp3Association", 7), 0u);
    EXPECT_EQ(Driver(), "<none>");
}
