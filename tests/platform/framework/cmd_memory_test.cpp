// A command whose allocation fails ends with one message; the command is
// counted as handled and the program goes on (nothing escapes the handler).
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "framework/cmdtarget.h"
#include "framework/msgbox.h"

namespace {

class CHungryTarget : public CCmdTarget {
public:
    CHungryTarget()
    {
        AddCommand(100, [] { throw std::bad_alloc(); });
        AddCommandRange(200, 210, [](UINT) { throw std::bad_alloc(); });
        AddCommand(300, [this] { ++m_nRuns; });
    }
    int m_nRuns = 0;
};

} // namespace

TEST(CommandMemory, AFailedAllocationInAHandlerGivesOneMessage)
{
    std::vector<wxString> shown;
    auto previous = SetMessageBoxPresenter([&](const wxString& text, const wxString&, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    CHungryTarget target;
    for (UINT id : {100u, 205u}) {
        SCOPED_TRACE(id);
        shown.clear();
        bool handled = false;
        EXPECT_NO_THROW(handled = target.OnCmdMsg(id, nullptr));
        EXPECT_TRUE(handled);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].Find("not enough memory"), wxNOT_FOUND) << shown[0];
    }
    shown.clear();
    EXPECT_TRUE(target.OnCmdMsg(300, nullptr));
    EXPECT_EQ(target.m_nRuns, 1);
    EXPECT_TRUE(shown.empty());
    SetMessageBoxPresenter(previous);
}
