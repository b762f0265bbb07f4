// Property sheets: validation when leaving a page, Apply for modified pages,
// OK applying every page.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>

#include "framework/propsheet.h"
#include "fw_test_support.h"

namespace {
// Runs a two-page property sheet modally and drives it from a callback queued beforehand, because
// DoModal does not return until the sheet closes. Each page moves its edit's text to and from a
// member in DoDataExchange, and bad input there leads to a message box whose text the recorder
// keeps. Part of what the callback sees goes into a local struct, which is compared after the
// sheet has closed, together with the counts of OnApply calls.
const char kPages[] =
    "dialog\t9601\t0\t0\t150\t60\tchild\tGeneral\n"
    "edit\t1701\t5\t5\t60\t12\t-\t\n"
    "dialog\t9602\t0\t0\t150\t60\tchild\tFolders\n"
    "edit\t1702\t5\t5\t120\t12\t-\t\n";

class CCountPage : public CPropertyPage {
public:
    CCountPage() : CPropertyPage(9601) {}
    int m_nCount = 2;
    int applied = 0;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 1701, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 1, 10);
    }
    BOOL OnApply() override
    {
        ++applied;
        return CPropertyPage::OnApply();
    }
};

class CFolderPage : public CPropertyPage {
public:
    CFolderPage() : CPropertyPage(9602) {}
    wxString m_strFolder = "/tmp";
    int applied = 0;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1702, m_strFolder); }
    BOOL OnApply() override
    {
        ++applied;
        return CPropertyPage::OnApply();
    }
};

void Type(CWnd& page, int id, const char* text) { dynamic_cast<wxTextCtrl*>(page.GetDlgItem(id))->ChangeValue(text); }
} // namespace

TEST(PropertySheet, ValidatesPagesAndAppliesWhatChanged)
{
    static bool once = RegisterDialogTemplates(kPages);
    ASSERT_TRUE(once);
    MessageBoxRecorder boxes;
    CCountPage count;
    CFolderPage folder;
    CPropertySheet sheet(wxString("Preferences"));
    sheet.AddPage(&count);
    sheet.AddPage(&folder);
    struct Seen {
        // Each flag checked below starts at the opposite of its expected value, and the index at
        // -1, so a callback that did not run would fail the test.
        bool applyAtStart = true, applyAfterModify = false, leftInvalid = true, applyAfterApply = true;
        int activeAfterRefusal = -1;
        wxString tab;
    } seen;
    wxTheApp->CallAfter([&] {
        seen.applyAtStart = sheet.IsApplyEnabled();
        EXPECT_EQ(count.GetDlgItemText(1701), "2");
        count.SetModified();
        seen.applyAfterModify = sheet.IsApplyEnabled();
        // 50 is a number but lies outside 1 to 10, so the range check refuses it, while "x" below
        // already fails as an integer. That gives the two different messages. The refused Apply
        // does not reach OnApply, which is why the count ends at 2.
        Type(count, 1701, "50");
        EXPECT_FALSE(sheet.PressApply());
        Type(count, 1701, "x");
        seen.leftInvalid = sheet.SetActivePage(1);
        seen.activeAfterRefusal = sheet.GetActiveIndex();
        Type(count, 1701, "7");
        EXPECT_TRUE(sheet.PressApply());
        seen.applyAfterApply = sheet.IsApplyEnabled();
        EXPECT_TRUE(sheet.SetActivePage(1));
        Type(folder, 1702, "/music");
        sheet.PressOK();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(seen.applyAtStart);
    EXPECT_TRUE(seen.applyAfterModify);
    EXPECT_FALSE(seen.leftInvalid);
    EXPECT_EQ(seen.activeAfterRefusal, 0);
    EXPECT_FALSE(seen.applyAfterApply);
    EXPECT_EQ(boxes.texts, (std::vector<wxString>{"Please enter an integer between 1 and 10.", "Please enter an integer."}));
    EXPECT_EQ(count.m_nCount, 7);
    EXPECT_EQ(count.applied, 2);  // Apply, then OK
    EXPECT_EQ(folder.applied, 1); // OK only
    EXPECT_EQ(folder.m_strFolder, "/music");
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}
