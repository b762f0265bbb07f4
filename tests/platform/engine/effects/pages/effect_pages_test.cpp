// Every built-in effect's page on a display (Xvfb in CI): it opens for its
// effect, typed values and faders reach the effect, presets loaded behind
// its back show, and the curves can be dragged where the page offers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "appui/window_control.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "common/IStaticFilterPreset.h"
#include "controls/controls.h"
#include "effectpages/effect_pages.h"
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/effect_params.h"
#include "testsupport/toolkit.h"

namespace {

namespace fx = sv::fx;

// Drives each page as a user would, with synthetic events, and checks the result in the effect
// rather than in the page. OpenPage ties an effect, its page and a frame together for one scope;
// its helpers send input to a control found by id and pump events before returning. Input thus
// runs from control to page to effect, where Value reads it. A preset takes the opposite way, from
// the effect to the page's controls. The environment here has to start first, since it brings up
// the toolkit and registers the classes that OpenPage creates.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_platform_engine_effect_pages", {.imageHandlers = true}, {.afterStart = [] {
        EngineEffectsRegisterClasses();
        EngineEffectPagesRegisterClasses();
    }}));

void Pump()
{
    // A fixed number of rounds lets events queued by other events run, yet cannot hang on a
    // handler that keeps posting new ones.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// An effect with its page active in a shown frame.
class OpenPage {
public:
    explicit OpenPage(REFCLSID effect)
    {
        EXPECT_EQ(S_OK, CoCreateInstance(effect, transform));
        // The format is set before the page sees the effect. Its two channels are what the mixer
        // test counts on when it splits the plot into two inputs.
        transform->SetFormat(48000, 2);
        CAUUID pages;
        EXPECT_EQ(S_OK, transform->GetPages(&pages));
        EXPECT_EQ(1u, pages.cElems);
        EXPECT_EQ(S_OK, CoCreateInstance(pages.pElems[0], page));
        CoTaskMemFree(pages.pElems);
        IUnknown* objects[] = {transform.Get()};
        // The page gets its effect before Activate, so the window is built with an effect to show.
        EXPECT_EQ(S_OK, page->SetObjects(1, objects));
        PROPPAGEINFO info;
        EXPECT_EQ(S_OK, page->GetPageInfo(&info));
        // The title is copied out by its stored length before the string is freed on the next
        // line.
        title = Utf16ToUtf8(std::u16string_view(info.pszTitle, SysStringLen(info.pszTitle)));
        SysFreeString(info.pszTitle);
        frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition,
                            wxSize(info.size.cx + 20, info.size.cy + 40));
        frame->Show();
        RECT rect{0, 0, info.size.cx, info.size.cy};
        EXPECT_EQ(S_OK, page->Activate(frame, &rect, TRUE));
        EXPECT_EQ(S_OK, page->Show(SW_SHOW));
        Pump();
        params = transform.As<IEffectParameters>();
    }
    ~OpenPage()
    {
        // The page leaves the window and releases the effect before the frame that holds it is
        // destroyed; the last Pump lets wx finish the deletion within this test.
        page->Deactivate();
        page->SetObjects(0, nullptr);
        frame->Destroy();
        Pump();
    }
    wxWindow* Find(int id) const { return fx::EffectPageWindow(page)->FindWindow(id); }
    float Value(int index) const
    {
        float v = 0;
        params->GetParameter(index, &v);
        return v;
    }
    void Type(int index, const char* text)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(Find(fx::kValueId + index));
        ASSERT_NE(nullptr, edit) << "no typed value for parameter " << index;
        // ChangeValue sends no text event, unlike SetValue, so the value is committed by the Enter
        // event alone.
        edit->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
        enter.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(enter);
        Pump();
    }
    // The control library's fader of parameter `index`, or null.
    CComPtr<IFaderCtrl> Fader(int index) const
    {
        wxWindow* w = Find(fx::kFaderId + index);
        CComPtr<IUnknown> control = w ? GetHostedControl(w) : nullptr;
        return control ? control.As<IFaderCtrl>() : nullptr;
    }
    // The user drags the fader to `position` and lets go there.
    void Slide(int index, int position)
    {
        wxWindow* w = Find(fx::kFaderId + index);
        ASSERT_NE(nullptr, Fader(index));
        // The control is moved before the events go out, so a handler finds the same position in
        // the control as in the event. Positions run from 0 at the minimum to 1000 at the maximum.
        Fader(index)->SetValue(position);
        FireControlEvent(w, 1, {CComVariant(static_cast<LONG>(position))});
        FireControlEvent(w, 2, {CComVariant(static_cast<LONG>(position))});
        Pump();
    }
    // Coordinates are pixels within the plot. A synthetic event carries no button state of its
    // own, so the caller says whether the left button is held; without it a motion would not count
    // as dragging.
    void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxWindow* plot = Find(fx::kPlotId);
        ASSERT_NE(nullptr, plot);
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.m_leftDown = leftDown;
        e.SetEventObject(plot);
        plot->GetEventHandler()->ProcessEvent(e);
        Pump();
    }
    void Shot(const std::string& name)
    {
        const char* dir = std::getenv("SV_SHOTS_DIR");
        // Without the environment variable no picture is taken, and the tests run the same.
        if (!dir || !*dir) return;
        // The picture is copied from the screen, so the frame has to be in front and painted
        // first.
        frame->Raise();
        frame->Update();
        Pump();
        wxWindow* w = fx::EffectPageWindow(page);
        wxClientDC screen(w);
        const wxSize size = w->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        // The bitmap has to be released from the device context before it is saved.
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString::FromUTF8(std::string(dir) + "/fxeng-" + name + ".png"), wxBITMAP_TYPE_PNG);
    }

    CComPtr<IAudioTransform> transform;
    CComPtr<IPropertyPage> page;
    CComPtr<IEffectParameters> params;
    // A plain pointer, because wx deletes the frame after Destroy.
    wxFrame* frame = nullptr;
    std::string title;
};

TEST(EffectPages, EveryEffectOpensItsPageAndItsFirstFaderAndTypedValueReachTheEffect)
{
    for (const fx::EffectInfo* info : fx::AllEffectInfos()) {
        // A new effect and page for each entry, closed at the end of the round, also when an
        // ASSERT leaves the test early.
        OpenPage open(*info->clsid);
        SCOPED_TRACE(info->name);
        EXPECT_EQ(info->name, open.title);
        ASSERT_NE(nullptr, fx::EffectPageWindow(open.page));
        // The first row with a fader of this page.
        int k = -1;
        for (int i = 0; i < static_cast<int>(info->params.size()) && k < 0; ++i)
            if (open.Fader(i)) k = i;
        ASSERT_GE(k, 0);
        const fx::ParamInfo& p = info->params[static_cast<std::size_t>(k)];
        open.Slide(k, 1000);
        EXPECT_FLOAT_EQ(p.maxValue, open.Value(k));
        open.Slide(k, 0);
        EXPECT_FLOAT_EQ(p.minValue, open.Value(k));
        // A range of -60 to 12 would give -42 here. The tolerance of a thousandth of the range
        // covers the rounding on the way through text.
        float typed = p.minValue + 0.25f * (p.maxValue - p.minValue);
        if (p.kind == fx::ParamKind::Choice) typed = std::round(typed); // counts are whole
        open.Type(k, std::to_string(typed).c_str());
        EXPECT_NEAR(typed, open.Value(k), 1e-3f * (p.maxValue - p.minValue));
        // A typed value that is no number changes nothing.
        open.Type(k, "loud");
        EXPECT_NEAR(typed, open.Value(k), 1e-3f * (p.maxValue - p.minValue));
        // A preset applied behind the page's back shows in it.
        ASSERT_EQ(S_OK, open.transform.As<IStaticFilterPreset>()->SetPreset(1));
        Pump();
        auto* edit = dynamic_cast<wxTextCtrl*>(open.Find(fx::kValueId + k));
        if (edit) {
            double shown = 0;
            ASSERT_TRUE(edit->GetValue().ToDouble(&shown));
            // Leaves room for a rounded display: 0.01 for values up to 1, and 1 % above that, so
            // 20 for a shown 2000.
            EXPECT_NEAR(open.Value(k), shown, 0.01 * std::max(1.0, std::abs(shown)));
        }
        // ... and on its fader: letting go where it stands keeps the value
        // within half a fader step.
        const float preset = open.Value(k);
        LONG at = -1;
        open.Fader(k)->GetValue(&at);
        open.Slide(k, at);
        // Half of one of the fader's 1000 steps, in the parameter's unit. On a logarithmic fader a
        // step is a ratio: from 20 to 20000, half a step is 1000^0.0005 - 1, about 0.35 %, or 3.5
        // at a preset of 1000. On a linear one with a range of 48 it is 0.024.
        const double step = p.kind == fx::ParamKind::Log && p.minValue > 0.0f
                                ? std::abs(preset) * (std::pow(p.maxValue / p.minValue, 0.5 / 1000.0) - 1.0)
                                : 0.5 * (p.maxValue - p.minValue) / 1000.0;
        // A choice has to come back exactly; the others get a little extra for float rounding.
        EXPECT_NEAR(preset, open.Value(k), p.kind == fx::ParamKind::Choice ? 0.0 : step * 1.01 + 1e-6);
        std::string file = info->name;
        std::replace(file.begin(), file.end(), ' ', '-');
        // The cast matters because tolower is undefined for negative char values.
        for (auto& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        open.Shot(file);
    }
}

TEST(EffectPages, VolumeTakesPercentAsWellAsDecibels)
{
    OpenPage open(CLSID_AdjustVolume);
    // Percent is an amplitude ratio: 20 log10(0.5) is -6.0206 dB.
    open.Type(fx::volume::kGainDb, "50%");
    EXPECT_NEAR(-6.0206, open.Value(fx::volume::kGainDb), 1e-3);
    open.Type(fx::volume::kGainDb, "+3 dB");
    EXPECT_NEAR(3.0, open.Value(fx::volume::kGainDb), 1e-6);
}

TEST(EffectPages, DraggingTheEqualizerCurveMovesTheChosenBand)
{
    OpenPage open(CLSID_Equalizer);
    const float before = open.Value(fx::eq::BandIndex(0, fx::eq::kFreqHz));
    open.Mouse(wxEVT_LEFT_DOWN, 300, 40, true);
    // Pixel rows count downwards, so going from 40 to 30 raises the gain while the move to the
    // right changes the frequency. No band is picked first, so the test relies on band 0 being the
    // chosen one on a new page.
    open.Mouse(wxEVT_MOTION, 320, 30, true);
    open.Mouse(wxEVT_LEFT_UP, 320, 30, false);
    EXPECT_NE(before, open.Value(fx::eq::BandIndex(0, fx::eq::kFreqHz)));
    EXPECT_GT(open.Value(fx::eq::BandIndex(0, fx::eq::kGainDb)), 6.0f) << "dragged up towards +24 dB";
    open.Shot("equalizer-dragged");
}

TEST(EffectPages, ClickingTheVolumeCurveAddsAPointAndARightClickRemovesIt)
{
    OpenPage open(CLSID_VolumeCurve);
    ASSERT_EQ(2.0f, open.Value(fx::curve::kPointCount));
    open.Mouse(wxEVT_LEFT_DOWN, 270, 120, true);
    open.Mouse(wxEVT_LEFT_UP, 270, 120, false);
    ASSERT_EQ(3.0f, open.Value(fx::curve::kPointCount));
    // The new point is read from slot 2, the first after the two the curve starts with, though it
    // lies in the middle of the plot.
    const float pos = open.Value(fx::curve::PositionIndex(2));
    EXPECT_GT(pos, 0.3f);
    EXPECT_LT(pos, 0.7f);
    EXPECT_LT(open.Value(fx::curve::GainIndex(2)), 0.0f);
    open.Shot("volume-curve-point");
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    // The same pixel as the click that added the point, so the right click lands on it.
    right.SetPosition(wxPoint(270, 120));
    open.Find(fx::kPlotId)->GetEventHandler()->ProcessEvent(right);
    Pump();
    EXPECT_EQ(2.0f, open.Value(fx::curve::kPointCount));
}

TEST(EffectPages, DraggingAMixerBarSetsThatInputsGainIntoTheChosenOutput)
{
    OpenPage open(CLSID_ChannelMixer);
    const int leftFromRight = fx::mixer::MatrixIndex(0, 1);
    ASSERT_EQ(0.0f, open.Value(leftFromRight));
    // Stereo: the plot spans inputs 1 and 2; the right half is input 2.
    const wxSize plot = open.Find(fx::kPlotId)->GetClientSize();
    // The middle of the right half: 300 in a plot 400 wide. Taking it from the real size keeps the
    // test independent of the page's layout.
    const int x = plot.x * 3 / 4;
    open.Mouse(wxEVT_LEFT_DOWN, x, plot.y / 2, true);
    open.Mouse(wxEVT_MOTION, x, plot.y / 8, true);
    open.Mouse(wxEVT_LEFT_UP, x, plot.y / 8, false);
    // Only the entry for output 0 and input 1 may change. The two checks after it catch a drag
    // that spills over to the neighbouring bar or to the other output's row.
    EXPECT_GT(open.Value(leftFromRight), 1.0f) << "dragged up towards +2";
    EXPECT_EQ(1.0f, open.Value(fx::mixer::MatrixIndex(0, 0))) << "the other input keeps its gain";
    EXPECT_EQ(1.0f, open.Value(fx::mixer::MatrixIndex(1, 1))) << "the other output keeps its row";
    open.Shot("channel-mixer-dragged");
}

} // namespace
