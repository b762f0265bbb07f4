// Every dialog template of the suite, built at the toolkit's default font:
// no static text, check box, radio button or button label may need more
// room than its control has (what a user sees cut off).
#include <gtest/gtest.h>

#include <numeric>

#include <wx/frame.h>

#include "appui/base_dialog.h"
#include "framework/dialog_template_ids.h"
#include "fw_test_support.h"
#include "testsupport/text_fit.h"

TEST(EveryDialogTemplate, ItsTextsFitTheirControlsAtTheDefaultFont)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(900, 700));
    frame->Show();
    const std::vector<UINT> ids = GetDialogTemplateIds();
    ASSERT_GT(ids.size(), 50u) << "the embedded templates are there";
    std::vector<std::string> cut;
    for (UINT id : ids) {
        CBaseDialog dlg(id, static_cast<wxWindow*>(nullptr));
        if (!dlg.Create(id, frame)) {
            ADD_FAILURE() << "template " << id << " cannot be built";
            continue;
        }
        for (const std::string& line : FindCutOffTexts(dlg.GetSafeHwnd()))
            cut.push_back("template " + std::to_string(id) + ": " + line);
        dlg.DestroyWindow();
    }
    frame->Destroy();
    EXPECT_TRUE(cut.empty()) << cut.size() << " cut off:\n"
                             << std::accumulate(cut.begin(), cut.end(), std::string(),
                                                [](std::string a, const std::string& b) { return a + b + "\n"; });
}
