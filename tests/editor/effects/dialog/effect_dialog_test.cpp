// The effect dialog as a user meets it, over the engine's own effects and
// pages: keys go through the window system (a synthesized key press on the
// focused control), not to a handler. Enter in a page's typed value applies
// the value and leaves the dialog open for a preview; Enter anywhere else
// presses OK. The dialog names its effect and fits a 1280 x 800 screen.
#include <gtest/gtest.h>

#include <functional>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "effectpages/effect_pages.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/registration.h"
#include "engineeffects/time_space_params.h"
#include "testsupport/toolkit.h"
#include "win32/bstr.h"

namespace {

namespace fx = sv::fx;

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_effects_dialog", {}, {.afterStart = [] {
        EngineEffectsRegisterClasses();
        EngineEffectPagesRegisterClasses();
    }}));

// Stands for a document's audio: the dialog is the apply dialog (OK,
// Cancel, Preview, Bypass) without a preview graph.
struct NoAudio final : CComObject<NoAudio, IUnknown> {};

CComPtr<IAudioTransform> Effect(REFCLSID clsid)
{
    CComPtr<IAudioTransform> e;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, e));
    return e;
}

float Param(IAudioTransform* e, int index)
{
    float v = -1.0f;
    CComPtr<IAudioTransform>(e).As<IEffectParameters>()->GetParameter(index, &v);
    return v;
}

// Runs the dialog modally while `step` is called every 20 ms from inside its
// loop (step answers false when it is done); a step that has not finished
// after 20 s cancels the dialog. Answers what DoModal returned.
INT_PTR RunWithSteps(CApplyTransformDlg& dlg, const std::function<bool()>& step)
{
    wxTimer timer;
    int ticks = 0;
    bool done = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done || !dlg.m_hWnd || !dlg.m_hWnd->IsShown()) return;
        if (++ticks > 1000) {
            done = true;
            ADD_FAILURE() << "the steps did not finish";
            dlg.EndDialog(IDCANCEL);
            return;
        }
        done = !step();
    });
    timer.Start(20);
    const INT_PTR result = dlg.DoModal();
    timer.Stop();
    return result;
}

// Puts the pointer over the window and the keyboard focus in it, so that
// synthesized keys land there whether or not a window manager runs.
void FocusForKeys(wxWindow* w)
{
    wxUIActionSimulator sim;
    sim.MouseMove(w->GetScreenRect().GetPosition() + wxPoint(4, 4));
    w->SetFocus();
}

class EffectDialogKeys : public ::testing::TestWithParam<int> {};

TEST_P(EffectDialogKeys, EnterInATypedValueAppliesItAndKeepsTheDialogOpenElsewhereItPressesOk)
{
    const int enterKey = GetParam();
    auto echo = Effect(CLSID_Echo);
    auto audio = NoAudio::Create();
    CSection range;
    CApplyTransformDlg dlg(audio.Get(), &range, 0x3, echo.Get(), FALSE, CLSID_Echo);
    enum { kType, kApplied, kToOk } phase = kType;
    bool openAfterEnter = false;
    wxTextCtrl* field = nullptr;
    const INT_PTR result = RunWithSteps(dlg, [&] {
        wxUIActionSimulator sim;
        switch (phase) {
        case kType:
            field = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(fx::kValueId + fx::echo::kDelayMs, dlg.m_hWnd));
            if (!field || !field->IsShownOnScreen()) return true;
            FocusForKeys(field);
            if (wxWindow::FindFocus() != field) return true;
            field->SelectAll();
            sim.Text("250");
            sim.Char(enterKey);
            phase = kApplied;
            return true;
        case kApplied:
            if (Param(echo, fx::echo::kDelayMs) != 250.0f) return true;
            openAfterEnter = dlg.m_hWnd && dlg.m_hWnd->IsShown();
            // Enter on a control that does not take it itself.
            if (wxWindow* bypass = dlg.GetDlgItem(CApplyTransformDlg::IDC_BYPASS)) {
                FocusForKeys(bypass);
                sim.Char(enterKey);
            }
            phase = kToOk;
            return true;
        case kToOk: return true; // until OK ends the dialog
        }
        return false;
    });
    EXPECT_EQ(250.0f, Param(echo, fx::echo::kDelayMs)) << "the typed value reached the effect";
    EXPECT_TRUE(openAfterEnter) << "Enter in the value field left the dialog open";
    EXPECT_EQ(phase, kToOk);
    EXPECT_EQ(IDOK, result) << "Enter on the check box pressed OK";
}

INSTANTIATE_TEST_SUITE_P(MainAndKeypad, EffectDialogKeys, ::testing::Values(int(WXK_RETURN), int(WXK_NUMPAD_ENTER)));

// Every built-in effect's dialog: titled with the effect's name, every text
// of its page at full length, and small enough for a 1280 x 800 screen.
TEST(EffectDialogLayout, EveryEffectsDialogIsTitledByItsEffectShowsWholeTextsAndFitsTheScreen)
{
    for (const fx::EffectInfo* info : fx::AllEffectInfos()) {
        SCOPED_TRACE(info->name);
        auto effect = Effect(*info->clsid);
        auto audio = NoAudio::Create();
        CSection range;
        CApplyTransformDlg dlg(audio.Get(), &range, 0x3, effect.Get(), FALSE, *info->clsid);
        std::vector<std::string> cut;
        wxString title;
        wxSize size;
        bool onScreen = false;
        RunWithSteps(dlg, [&] {
            title = dlg.m_hWnd->GetLabel();
            size = dlg.m_hWnd->GetSize();
            const int display = wxDisplay::GetFromWindow(dlg.m_hWnd);
            onScreen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().Contains(dlg.m_hWnd->GetScreenRect());
            std::function<void(wxWindow*)> visit = [&](wxWindow* w) {
                if (auto* label = dynamic_cast<wxStaticText*>(w)) {
                    const wxString text = label->GetLabel();
                    if (!text.empty() && label->GetSize().x < label->GetTextExtent(text).x)
                        cut.push_back(text.utf8_string());
                }
                if (auto* list = dynamic_cast<wxChoice*>(w); list && list->GetSize().x < list->GetBestSize().x)
                    cut.push_back(list->GetStringSelection().utf8_string());
                for (wxWindow* child : w->GetChildren()) visit(child);
            };
            visit(dlg.m_hWnd);
            dlg.EndDialog(IDCANCEL);
            return false;
        });
        EXPECT_EQ(wxString::FromUTF8(info->name), title);
        EXPECT_TRUE(cut.empty()) << "cut off: " << (cut.empty() ? "" : cut.front());
        EXPECT_LE(size.x, 1280);
        EXPECT_LE(size.y, 800);
        EXPECT_TRUE(onScreen) << "the dialog lies within the screen's work area";
    }
}

} // namespace
