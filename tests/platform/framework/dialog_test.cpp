// Dialogs built from template tables: parsing, layout in dialog units, the
// application name put into texts, data exchange and validation.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include "appui/base_dialog.h"
#include "fw_test_support.h"

namespace {
// Takes the dialog base through its whole cycle with real toolkit windows. Template text is parsed
// and registered, Create or DoModal builds the controls, OnInitDialog fills them, and
// DoDataExchange moves values in both directions. CFieldsDlg supplies the fields that most of the
// dialog tests share. Modal tests queue their input with CallAfter before DoModal, because that
// call returns only when the dialog has ended. A recorder catches message boxes, so refusals can
// be compared as text.
const char kTemplates[] =
    "# two dialogs used by the tests below\n"
    "dialog\t9100\t0\t0\t200\t120\tcaption\t\xC2\xA7" "APPNAME\xC2\xA7 Warning\n"
    "static\t1001\t7\t7\t186\t8\t-\tRun \xC2\xA7" "APPNAME\xC2\xA7 twice: \xC2\xA7" "APPNAME\xC2\xA7\n"
    "edit\t1002\t7\t20\t50\t12\t-\t\n"
    "edit\t1003\t60\t20\t50\t12\t-\t\n"
    "edit\t1004\t113\t20\t80\t12\t-\t\n"
    "check\t1005\t7\t36\t80\t10\t-\tLoop\n"
    "radio\t1006\t7\t50\t40\t10\tgroup\tOne\n"
    "radio\t1007\t50\t50\t40\t10\t-\tTwo\n"
    "radio\t1008\t93\t50\t40\t10\t-\tThree\n"
    "check\t1009\t140\t50\t40\t10\t-\tAfter\n"
    "combo\t1010\t7\t66\t80\t60\tdropdownlist\t\n"
    "custom\t1011\t100\t66\t90\t20\tborder\t\n"
    "button\t1\t90\t100\t50\t14\tdefault\tOK\n"
    "button\t2\t143\t100\t50\t14\t-\tCancel\n";

// The work sits in a constructor so that a static object can run it once per process. It uses
// EXPECT because the ASSERT macros cannot be used in a constructor.
struct TemplatesOnce {
    TemplatesOnce()
    {
        std::string error;
        EXPECT_TRUE(RegisterDialogTemplates(kTemplates, &error)) << error;
    }
};

// The members start with values that their own checks accept, so a refusal in a test comes from
// the text it typed.
class CFieldsDlg : public CBaseDialog {
public:
    CFieldsDlg() : CBaseDialog(9100, static_cast<wxWindow*>(nullptr)) {}
    int m_nCount = 5;
    double m_dGain = 0.5;
    wxString m_strName = "take";
    int m_nLoop = 1;
    int m_nChoice = 2;
    int m_nFormat = 1;
    wxWindow* m_nested = nullptr;

    BOOL OnInitDialog() override
    {
        // A window inside a child window: its text is not the dialog's to change.
        m_nested = new wxStaticText(GetDlgItem(1011), wxID_ANY, wxString::FromUTF8("\xC2\xA7" "APPNAME\xC2\xA7"));
        // The entries have to exist before the base class runs the first exchange, or m_nFormat =
        // 1 would have no "16 bit" to select.
        auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(1010));
        combo->Append("8 bit");
        combo->Append("16 bit");
        combo->Append("32 bit");
        return CBaseDialog::OnInitDialog();
    }
    // Serves both directions, with pDX deciding which. Each range or length check directly follows
    // the exchange of its field, so a refusal concerns the field just read. A failure ends the
    // exchange there: fields above it have already been stored, those below keep their old values.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 1002, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 1, 10);
        DDX_Text(pDX, 1003, m_dGain);
        DDV_MinMaxDouble(pDX, m_dGain, 0.0, 2.0);
        DDX_Text(pDX, 1004, m_strName);
        DDV_MaxChars(pDX, m_strName, 8);
        DDX_Check(pDX, 1005, m_nLoop);
        // Only the first button of the group is named. The value is a position counted from zero,
        // so 2 means control 1008.
        DDX_Radio(pDX, 1006, m_nChoice);
        DDX_CBIndex(pDX, 1010, m_nFormat);
    }
};

// ChangeValue sets the text without sending a change event. The id must belong to a text control,
// since the cast result is used unchecked.
void SetText(CWnd& dlg, int id, const char* text) { dynamic_cast<wxTextCtrl*>(dlg.GetDlgItem(id))->ChangeValue(text); }
} // namespace

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { static TemplatesOnce once; }
};

TEST(DialogTemplateParse, ReportsTheLineOfAnError)
{
    struct Case {
        const char* text;
        const char* error; // empty: parses
    };
    const Case cases[] = {
        {"dialog\t1\t0\t0\t10\t10\t-\tA\nstatic\t5\t1\t1\t8\t8\t-\tx\n", ""},
        {"static\t5\t1\t1\t8\t8\t-\tx\n", "line 1: control before any dialog line"},
        {"dialog\t1\t0\t0\t10\t10\t-\tA\n# note\nedit\t5\t1\t1\t-8\t8\t-\tx\n", "line 3: control needs: kind id x y cx cy styles text"},
        {"dialog\tx\t0\t0\t10\t10\t-\tA\n", "line 1: dialog needs: id x y cx cy styles caption"},
        {"dialog\t1\t0\t0\t10\t10\t-\n", "line 1: dialog needs: id x y cx cy styles caption"},
    };
    for (const Case& c : cases) {
        std::vector<DialogTemplate> out;
        std::string error;
        bool ok = ParseDialogTemplates(c.text, out, &error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::vector<DialogTemplate> out;
    // The doubled backslashes put a backslash and a letter into the table, which the parser turns
    // into a tab or a line end, while real tabs separate the columns. A null error pointer is
    // accepted.
    ASSERT_TRUE(ParseDialogTemplates("dialog\t7\t0\t0\t10\t10\tchild,visible\tA\\tB\\n\nedit\t3\t1\t2\t3\t4\tmultiline,readonly\tx\\\\y\n", out, nullptr));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].Has("child") && out[0].Has("visible"));
    EXPECT_EQ(out[0].caption, "A\tB\n");
    ASSERT_EQ(out[0].items.size(), 1u);
    EXPECT_EQ(out[0].items[0].text, "x\\y");
    EXPECT_EQ(out[0].items[0].rect, wxRect(1, 2, 3, 4));
    EXPECT_TRUE(out[0].items[0].Has("readonly"));
}

TEST(DialogTemplateParse, DialogUnitsScaleByQuartersAndEighths)
{
    // A unit is a quarter of the base width across and an eighth of the base height down. With 7
    // and 15, 200 across gives 200 * 7 / 4 = 350 and 120 down gives 120 * 15 / 8 = 225.
    CDialogUnits u{7, 15};
    EXPECT_EQ(MapDialogRect(u, wxRect(4, 8, 4, 8)), wxRect(7, 15, 7, 15));
    EXPECT_EQ(MapDialogRect(u, wxRect(0, 0, 200, 120)), wxRect(0, 0, 350, 225));
    // Edges are converted, not sizes, so neighbours stay adjacent after rounding.
    wxRect a = MapDialogRect(u, wxRect(3, 5, 5, 3));
    // The first rectangle ends at 3 + 5 = 8 units across and this one starts at 8, so both edges
    // map to 14 pixels; downwards both map to 15. GetRight and GetBottom name the last pixel
    // inside, hence the + 1.
    wxRect b = MapDialogRect(u, wxRect(8, 8, 5, 3));
    EXPECT_EQ(a.GetRight() + 1, b.x);
    EXPECT_EQ(a.GetBottom() + 1, b.y);
}

TEST_F(DialogTest, PutsTheApplicationNameIntoCaptionAndDirectChildrenOnly)
{
    // The name is put into the texts while the dialog is created, so it has to be set first.
    AfxSetAppName("Sonavelle");
    CFieldsDlg dlg;
    ASSERT_TRUE(dlg.Create(9100, static_cast<wxWindow*>(nullptr)));
    EXPECT_EQ(dlg.GetWindowText(), "Sonavelle Warning");
    EXPECT_EQ(dlg.GetDlgItemText(1001), "Run Sonavelle twice: Sonavelle");
    EXPECT_EQ(dlg.m_nested->GetLabel(), wxString::FromUTF8("\xC2\xA7" "APPNAME\xC2\xA7"));
    dlg.DestroyWindow();
}

TEST_F(DialogTest, LaysControlsOutAtTheirConvertedPositions)
{
    CFieldsDlg dlg;
    ASSERT_TRUE(dlg.Create(9100, static_cast<wxWindow*>(nullptr)));
    const CDialogUnits& u = dlg.GetDialogUnits();
    // The base units depend on the font in use, so they are only bounded here, and the expected
    // rectangles are computed from them.
    EXPECT_GT(u.baseX, 2);
    EXPECT_GT(u.baseY, 6);
    EXPECT_EQ(dlg.m_hWnd->GetClientSize(), MapDialogRect(u, wxRect(0, 0, 200, 120)).GetSize());
    const DialogTemplate* t = FindDialogTemplate(9100);
    ASSERT_NE(t, nullptr);
    for (const DialogItem& item : t->items) {
        wxWindow* w = dlg.GetDlgItem(item.id);
        ASSERT_NE(w, nullptr) << item.id;
        wxRect expected = MapDialogRect(u, item.rect);
        if (item.kind == "combo")
            EXPECT_EQ(w->GetPosition(), expected.GetPosition()) << item.id; // keeps its natural height
        else
            EXPECT_EQ(w->GetRect(), expected) << item.id;
    }
    // Tab order is table order.
    auto& kids = dlg.m_hWnd->GetChildren();
    EXPECT_EQ(kids.front()->GetId(), 1001);
    dlg.DestroyWindow();
}

TEST_F(DialogTest, ExchangesFieldsBothWays)
{
    CFieldsDlg dlg;
    ASSERT_TRUE(dlg.Create(9100, static_cast<wxWindow*>(nullptr)));
    // Create has already copied the members to the controls, so the start values of CFieldsDlg
    // show without a call to UpdateData.
    EXPECT_EQ(dlg.GetDlgItemText(1002), "5");
    EXPECT_EQ(dlg.GetDlgItemText(1003), "0.5");
    EXPECT_EQ(dlg.GetDlgItemText(1004), "take");
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(1005))->GetValue());
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1008))->GetValue());
    EXPECT_EQ(dynamic_cast<wxComboBox*>(dlg.GetDlgItem(1010))->GetSelection(), 1);

    // Blanks around a number are allowed.
    SetText(dlg, 1002, " 9 ");
    SetText(dlg, 1003, "1.25");
    SetText(dlg, 1004, "second");
    dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(1005))->SetValue(false);
    dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1006))->SetValue(true);
    dynamic_cast<wxComboBox*>(dlg.GetDlgItem(1010))->SetSelection(2);
    // TRUE means from the controls to the members; the result is false when a check refuses a
    // value.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nCount, 9);
    EXPECT_DOUBLE_EQ(dlg.m_dGain, 1.25);
    EXPECT_EQ(dlg.m_strName, "second");
    EXPECT_EQ(dlg.m_nLoop, 0);
    EXPECT_EQ(dlg.m_nChoice, 0); // the check box after the group is not part of it
    EXPECT_EQ(dlg.m_nFormat, 2);
    dlg.DestroyWindow();
}

TEST_F(DialogTest, FailedValidationKeepsTheDialogOpenWithTheMessage)
{
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // The values lie just past the limits: 0 and 11 for 1 to 10, nine characters for eight.
    // 99999999999 does not fit an int, so it is reported as no integer rather than as out of
    // range. "nan" needs refusing by name, as the standard conversion functions accept it and it
    // compares false with both limits.
    const Case cases[] = {
        {1002, "11", "Please enter an integer between 1 and 10."},
        {1002, "0", "Please enter an integer between 1 and 10."},
        {1002, "abc", "Please enter an integer."},
        {1002, "3.5", "Please enter an integer."},
        {1002, "99999999999", "Please enter an integer."},
        {1003, "2.5", "Please enter a number between 0 and 2."},
        {1003, "nan", "Please enter a number."},
        {1003, "", "Please enter a number."},
        {1004, "ninechars", "Please enter no more than 8 characters."},
    };
    for (const Case& c : cases) {
        // A fresh recorder and dialog for each case keep the message count at exactly one.
        MessageBoxRecorder boxes;
        CFieldsDlg dlg;
        ASSERT_TRUE(dlg.Create(9100, static_cast<wxWindow*>(nullptr)));
        dlg.ShowWindow(true);
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg.GetDlgItem(c.id));
        edit->SetMaxLength(0); // as if the text came in past the edit's own limit
        SetText(dlg, c.id, c.text);
        // This choice would store 0, but the radio group is exchanged after all the text fields,
        // so m_nChoice must still be 2 once one of those has failed.
        dynamic_cast<wxRadioButton*>(dlg.GetDlgItem(1006))->SetValue(true);
        dlg.OnOK();
        ASSERT_EQ(boxes.texts.size(), 1u) << c.text;
        EXPECT_EQ(boxes.texts[0], c.message) << c.text;
        EXPECT_TRUE(dlg.IsWindowVisible()) << c.text;
        EXPECT_EQ(dlg.m_nChoice, 2) << "the exchange stops at the failing field";
        dlg.DestroyWindow();
    }
}

TEST_F(DialogTest, ModalDialogStaysOpenUntilTheInputIsValid)
{
    MessageBoxRecorder boxes;
    CFieldsDlg dlg;
    // -1 means that the queued code never ran, which the check after DoModal tells apart from a
    // dialog that closed (0).
    int shownWhenRefused = -1;
    wxTheApp->CallAfter([&] {
        SetText(dlg, 1002, "42");
        // The low word carries the control id and the high word the notification code, as for a
        // real button click.
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        shownWhenRefused = dlg.m_hWnd && dlg.m_hWnd->IsShown() ? 1 : 0;
        SetText(dlg, 1002, "7");
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownWhenRefused, 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Please enter an integer between 1 and 10.");
    EXPECT_EQ(dlg.m_nCount, 7);
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    CFieldsDlg cancelled;
    wxTheApp->CallAfter([&] {
        SetText(cancelled, 1002, "3");
        MSG esc{cancelled.GetDlgItem(1002), WM_KEYDOWN, VK_ESCAPE, 0};
        cancelled.PreTranslateMessage(&esc);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // The typed 3 is dropped: cancelling ends the dialog without copying the controls back, so the
    // start value 5 remains.
    EXPECT_EQ(cancelled.m_nCount, 5);
}

TEST_F(DialogTest, EnterInAFieldThatTakesEnterItselfLeavesTheDialogOpen)
{
    CFieldsDlg dlg;
    // Starts as TRUE so that the test also fails if the queued code never runs.
    BOOL taken = TRUE;
    bool shownAfter = false;
    wxTheApp->CallAfter([&] {
        // A typed value that Enter applies (as on the effect pages).
        auto* value = new wxTextCtrl(dlg.m_hWnd, wxID_ANY, "-6", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        MSG enter{value, WM_KEYDOWN, VK_RETURN, 0};
        taken = dlg.PreTranslateMessage(&enter);
        shownAfter = dlg.m_hWnd && dlg.m_hWnd->IsShown();
        // Enter in an ordinary field still presses OK.
        SetText(dlg, 1002, "7");
        MSG ok{dlg.GetDlgItem(1002), WM_KEYDOWN, VK_RETURN, 0};
        dlg.PreTranslateMessage(&ok);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(taken) << "the field gets its Enter";
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(dlg.m_nCount, 7);
}

// Ends itself while it initialises, as a dialog does whose set-up failed.
class CEndsAtOnceDlg : public CFieldsDlg {
public:
    // The base class fills the fields first, then the dialog ends before it was ever shown.
    // DoModal has to notice this and return the given code without starting its loop.
    BOOL OnInitDialog() override
    {
        CFieldsDlg::OnInitDialog();
        EndDialog(IDABORT);
        return TRUE;
    }
};

TEST_F(DialogTest, EndingWhileInitialisingAnswersWithoutShowing)
{
    CEndsAtOnceDlg dlg;
    bool loopRan = false;
    // Were the dialog shown anyway, this ends its loop instead of hanging.
    wxTheApp->CallAfter([&] {
        loopRan = true;
        if (auto* d = dynamic_cast<wxDialog*>(dlg.m_hWnd); d && d->IsModal())
            d->EndModal(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // The queued code is still waiting, since no loop ran in DoModal. It runs here, while dlg,
    // which it refers to, is still alive; m_hWnd is null by now, so the cast gives null and
    // nothing is ended.
    PumpEvents();
    EXPECT_TRUE(loopRan);
    // A dialog that does not end itself still runs its loop.
    CFieldsDlg plain;
    wxTheApp->CallAfter([&] { plain.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0); });
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, MissingTemplateFailsCleanly)
{
    // No template is registered under this id. DoModal answers -1, which cannot be mistaken for a
    // button id, and Create returns false.
    CDialog dlg(424242, static_cast<wxWindow*>(nullptr));
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(dlg.Create(424242, static_cast<wxWindow*>(nullptr)));
}

TEST_F(DialogTest, MessageBoxByStringIdGoesThroughThePresenter)
{
    // The recorder answers every box with IDNO, which shows that the presenter's answer is passed
    // back to the caller.
    MessageBoxRecorder boxes(IDNO);
    EXPECT_EQ(AfxMessageBox(wxString::FromUTF8("\xC2\xA7" "APPNAME\xC2\xA7 is busy"), MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The expected text asks for the current name, so the result does not depend on whether an
    // earlier test changed it.
    EXPECT_EQ(boxes.texts[0], AfxGetAppName() + " is busy");
    EXPECT_EQ(boxes.types[0], MB_YESNO | MB_ICONQUESTION);
    // A number instead of a text is looked up as a string id.
    AfxMessageBox(61700u);
    EXPECT_EQ(boxes.texts.back(), "Please enter an integer.");
}
