// Spin buttons, date and time pickers made from templates, with their data
// exchange.
#include <gtest/gtest.h>

#include <wx/datectrl.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include "framework/dialog.h"
#include "framework/spin_date_controls.h"
#include "fw_test_support.h"

namespace {
// Builds two modeless dialogs from text templates and checks how their controls exchange data with
// members. In the first, a date, a time and a number go into the controls during Create and come
// back with UpdateData(TRUE), after a spin button has stepped the number in its edit. In the
// second, one integer says which radio button of a group is chosen.
const char kTemplate[] =
    "dialog\t9160\t0\t0\t200\t80\tcaption\tWhen\n"
    "date\t1001\t7\t7\t80\t12\t-\t\n"
    "time\t1002\t100\t7\t80\t12\t-\t\n"
    "edit\t1003\t7\t30\t40\t12\t-\t\n"
    "spin\t1004\t47\t30\t10\t12\tautobuddy\t\n"
    "button\t1\t90\t60\t50\t14\tdefault\tOK\n"
    "dialog\t9161\t0\t0\t200\t80\tcaption\tStop\n"
    "radio\t1001\t7\t7\t80\t10\tgroup\tNever\n"
    "radio\t1002\t7\t20\t80\t10\t-\tAfter silence\n"
    "edit\t1003\t90\t20\t30\t12\t-\t\n"
    "radio\t1004\t7\t33\t80\t10\t-\tAfter a length\n"
    "radio\t1005\t7\t50\t80\t10\tgroup\tOther group\n";

class CWhenDlg : public CDialog {
public:
    CWhenDlg() : CDialog(9160, static_cast<wxWindow*>(nullptr)) {}
    wxDateTime m_date, m_time;
    int m_nCount = 0;
    // DDX_Control ties this to control 1004 during the exchange in Create, so the range is set
    // after that call.
    CSpinButtonCtrl m_spin;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_DateTimeCtrl(pDX, 1001, m_date);
        DDX_DateTimeCtrl(pDX, 1002, m_time);
        DDX_Text(pDX, 1003, m_nCount);
        DDX_Control(pDX, 1004, m_spin);
    }
};

TEST(SpinDateControls, TemplatesMakeThePickersAndTheSpinDrivesItsBuddy)
{
    std::string error;
    ASSERT_TRUE(RegisterDialogTemplates(kTemplate, &error)) << error;
    CWhenDlg dlg;
    // The 17:30 here and the year 2000 date below are the parts the pickers do not keep. The
    // checks at the end see them replaced by midnight and by today.
    dlg.m_date = wxDateTime(24, wxDateTime::Dec, 2031, 17, 30, 0);
    dlg.m_time = wxDateTime(1, wxDateTime::Jan, 2000, 21, 45, 12);
    dlg.m_nCount = 59;
    ASSERT_TRUE(dlg.Create(9160, static_cast<wxWindow*>(nullptr)));
    ASSERT_NE(dynamic_cast<wxDatePickerCtrl*>(dlg.GetDlgItem(1001)), nullptr);
    ASSERT_NE(dynamic_cast<wxTimePickerCtrl*>(dlg.GetDlgItem(1002)), nullptr);
    auto* spin = dynamic_cast<wxSpinButton*>(dlg.GetDlgItem(1004));
    ASSERT_NE(spin, nullptr);
    dlg.m_spin.SetRange32(0, 59);
    int lo = -1, hi = -1;
    dlg.m_spin.GetRange32(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 59);

    // Up at the top of the range stays; down steps the edit's own number.
    wxSpinEvent up(wxEVT_SPIN_UP, 1004);
    // An event made by hand has no sender, so the spin button is set as its object before its
    // handlers see it.
    up.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(dlg.GetDlgItemText(1003), "59");
    // The text changes behind the spin's back. A step from 12 to 11, and not from 59 to 58, shows
    // that the position is taken from the edit at the moment of the step.
    dynamic_cast<wxTextCtrl*>(dlg.GetDlgItem(1003))->SetValue("12");
    wxSpinEvent down(wxEVT_SPIN_DOWN, 1004);
    down.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(dlg.GetDlgItemText(1003), "11");
    EXPECT_EQ(dlg.m_spin.GetPos32(), 11);

    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nCount, 11);
    // The date picker gives a date at midnight, the time picker today's date
    // at its time of day.
    EXPECT_EQ(dlg.m_date, wxDateTime(24, wxDateTime::Dec, 2031));
    EXPECT_EQ(dlg.m_time.GetHour(), 21);
    EXPECT_EQ(dlg.m_time.GetMinute(), 45);
    EXPECT_EQ(dlg.m_time.GetSecond(), 12);
    EXPECT_TRUE(dlg.m_time.IsSameDate(wxDateTime::Today()));
    dlg.DestroyWindow();
}

class CStopDlg : public CDialog {
public:
    CStopDlg() : CDialog(9161, static_cast<wxWindow*>(nullptr)) {}
    int m_nMode = 2;
    // The value is a zero-based index into the group that starts at 1001: 1001 is 0, 1002 is 1 and
    // 1004 is 2. The edit 1003 is passed over without being counted, and 1005 opens the next
    // group.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Radio(pDX, 1001, m_nMode); }
};

TEST(SpinDateControls, ARadioGroupRunsOverTheControlsBetweenItsButtons)
{
    std::string error;
    // The other test registers the same text, so registering a template id again in one process
    // has to succeed.
    ASSERT_TRUE(RegisterDialogTemplates(kTemplate, &error)) << error;
    CStopDlg dlg;
    ASSERT_TRUE(dlg.Create(9161, static_cast<wxWindow*>(nullptr)));
    // The third button of the group lies after an edit.
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1004))->GetValue());
    // Checking one button clears the others of its group, so 1004 goes off here without a separate
    // call.
    dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1002))->SetValue(true);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nMode, 1);
    dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1004))->SetValue(true);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nMode, 2);
    dlg.DestroyWindow();
}

} // namespace
