// Fader, buttons, switch and the wizard step header as the window bases use
// them: values set from the program raise nothing, the user's clicks raise
// event 1 with the documented argument.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "controls_test_support.h"
#include "simple_controls.h"
#include "value_axis_ctrl.h"
#include "win32/stream.h"

using namespace sv::controls;

namespace {
// Builds the event without posting it; the tests hand it straight to a control's Mouse method,
// with coordinates relative to that control. A release reports the left button as no longer held.
wxMouseEvent Click(wxEventType type, int x, int y)
{
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.SetLeftDown(type != wxEVT_LEFT_UP);
    return e;
}
} // namespace

TEST(Fader, UserMovesRaiseTheNewValueAndProgramSetsRaiseNothing)
{
    HostFrame host;
    wxWindow* w = host.Create(CLSID_FaderCtrl, 1223, wxRect(0, 0, 40, 210));
    auto fader = host.Control<IFaderCtrl>(w);
    auto style = host.Control<IFaderStyle>(w);
    ASSERT_TRUE(fader && style);
    // The range is set through two interfaces of the same control, the minimum by IFaderStyle and
    // the maximum by IFaderCtrl. Both come before SetValue, which clamps to them.
    ASSERT_EQ(style->SetMinimum(-601), S_OK);
    ASSERT_EQ(fader->SetMaximum(0), S_OK);
    ASSERT_EQ(fader->SetValue(-200), S_OK);
    LONG v = 0;
    fader->GetValue(&v);
    EXPECT_EQ(v, -200);
    fader->SetValue(50); // clamped into the range
    fader->GetValue(&v);
    EXPECT_EQ(v, 0);
    // None of the calls so far may raise an event, the clamped one included; otherwise a program
    // that sets the fader in reply to its event would trigger itself.
    EXPECT_TRUE(host.events.empty());

    // Mouse and Key are called on the class itself, so the tests need the control behind the
    // interface.
    auto* ctrl = dynamic_cast<CFaderCtrl*>(fader.Get());
    ASSERT_NE(ctrl, nullptr);
    // Vertical: the top is the maximum, the bottom the minimum.
    auto down = Click(wxEVT_LEFT_DOWN, 20, 205);
    ctrl->Mouse(down);
    auto up = Click(wxEVT_LEFT_UP, 20, 205);
    ctrl->Mouse(up);
    auto moved = host.Of(1);
    // Counted after both press and release: the press alone raises event 1, and the release adds
    // event 2 but no second event 1.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].id, 1223);
    ASSERT_EQ(moved[0].args.size(), 1u);
    EXPECT_EQ(moved[0].args[0].vt, VT_I4);
    // The press at y 205 is 5 pixels above the lower edge of the 210-pixel control and still gives
    // the exact minimum, so the end of the range can be reached without hitting the last pixel.
    EXPECT_EQ(moved[0].args[0].lVal, -601);
    EXPECT_EQ(host.Of(2).size(), 1u) << "letting go reports the final value";
    // Keys step it.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_UP;
    // One key press adds one step: -601 + 10 = -591.
    style->SetStep(10);
    ctrl->Key(key);
    fader->GetValue(&v);
    EXPECT_EQ(v, -591);
    EXPECT_EQ(host.Of(1).back().args[0].lVal, -591);
}

TEST(Buttons, ClicksRaiseEventOneWithTheirArguments)
{
    HostFrame host;
    wxWindow* skin = host.Create(CLSID_SkinButtonCtrl, 101, wxRect(0, 0, 80, 30));
    wxWindow* option = host.Create(CLSID_OptionButtonCtrl, 1276, wxRect(0, 40, 80, 20));
    wxWindow* toggle = host.Create(CLSID_ToggleButtonCtrl, 1145, wxRect(0, 70, 80, 20));
    auto skinCtrl = dynamic_cast<CSkinButtonCtrl*>(host.Control<ISkinButtonCtrl>(skin).Get());
    auto optionCtrl = dynamic_cast<COptionButtonCtrl*>(host.Control<IOptionButtonCtrl>(option).Get());
    auto toggleCtrl = dynamic_cast<CToggleButtonCtrl*>(host.Control<IToggleButtonCtrl>(toggle).Get());
    ASSERT_TRUE(skinCtrl && optionCtrl && toggleCtrl);

    // The same two events serve all three buttons, since (10, 10) is inside each of them in its
    // own coordinates.
    auto down = Click(wxEVT_LEFT_DOWN, 10, 10);
    auto up = Click(wxEVT_LEFT_UP, 10, 10);
    skinCtrl->Mouse(down);
    skinCtrl->Mouse(up);
    ASSERT_EQ(host.Of(1).size(), 1u);
    EXPECT_EQ(host.Of(1)[0].id, 101);
    // Disabled: no click.
    host.Control<ISkinButtonCtrl>(skin)->SetEnabled(VARIANT_FALSE);
    // The event list is not cleared here, so the count staying at 1 shows that nothing was added.
    skinCtrl->Mouse(down);
    skinCtrl->Mouse(up);
    EXPECT_EQ(host.Of(1).size(), 1u);
    // Released outside the button: no click either.
    host.Control<ISkinButtonCtrl>(skin)->SetEnabled(VARIANT_TRUE);
    skinCtrl->Mouse(down);
    // x 500 is far beyond the button's width of 80.
    auto away = Click(wxEVT_LEFT_UP, 500, 10);
    skinCtrl->Mouse(away);
    EXPECT_EQ(host.Of(1).size(), 1u);

    host.events.clear();
    // Sets the toggle on from the program, which stays silent and gives the press below a known
    // state to flip.
    host.Control<IToggleButtonCtrl>(toggle)->SetValue(VARIANT_TRUE);
    EXPECT_TRUE(host.events.empty());
    // The toggle and the option button react to the press alone, so no release is sent to either.
    toggleCtrl->Mouse(down);
    auto events = host.Of(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1145);
    EXPECT_EQ(events[0].args[0].vt, VT_I2);
    EXPECT_EQ(events[0].args[0].iVal, VARIANT_FALSE) << "switched off";
    // Starts as the opposite of the expected answer, so a GetValue that wrote nothing would be
    // noticed.
    VARIANT_BOOL on = VARIANT_TRUE;
    host.Control<IToggleButtonState>(toggle)->GetValue(&on);
    EXPECT_EQ(on, VARIANT_FALSE);

    host.events.clear();
    // Nothing has set the option button before, so one press takes it from unchecked to checked.
    optionCtrl->Mouse(down);
    ASSERT_EQ(host.Of(1).size(), 1u);
    VARIANT_BOOL checked = VARIANT_FALSE;
    host.Control<IOptionButtonState>(option)->GetChecked(&checked);
    EXPECT_EQ(checked, VARIANT_TRUE);
}

TEST(Buttons, SkinnedButtonTakesItsPictureFromABmpStream)
{
    HostFrame host;
    wxWindow* skin = host.Create(CLSID_SkinButtonCtrl, 1279, wxRect(0, 0, 80, 80));
    auto button = host.Control<ISkinButtonCtrl>(skin);
    wxImage image(24, 16);
    // Width and height differ, so swapped values in GetPictureSize would show.
    image.SetRGB(wxRect(0, 0, 24, 16), 200, 30, 30);
    wxMemoryOutputStream out;
    ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_BMP));
    // The encoded file is copied out of the wx stream into plain bytes, from which the IStream for
    // the control is made.
    std::vector<char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(bytes.data(), bytes.size(), &stream), S_OK);
    ASSERT_EQ(button->SetPicture(stream), S_OK);
    LONG cx = 0, cy = 0;
    host.Control<ISkinButtonState>(skin)->GetPictureSize(&cx, &cy);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 16);
    // A stream that holds no image is refused and keeps the picture.
    CComPtr<IStream> junk;
    ASSERT_EQ(CreateMemoryStream("not a bitmap", 12, &junk), S_OK);
    // A failed SetPicture must leave the old picture in place, which the width of 24 confirms
    // below.
    EXPECT_EQ(button->SetPicture(junk), E_INVALIDARG);
    host.Control<ISkinButtonState>(skin)->GetPictureSize(&cx, &cy);
    EXPECT_EQ(cx, 24);
    // A null stream has its own error code, apart from the one for unreadable data.
    EXPECT_EQ(button->SetPicture(nullptr), E_POINTER);
}

TEST(WizardSteps, ClickingAStepRaisesItsIndexAsAShort)
{
    HostFrame host;
    wxWindow* w = host.Create(CLSID_WizardStepsCtrl, 100, wxRect(0, 0, 600, 30));
    auto steps = host.Control<IWizardStepsCtrl>(w);
    for (const char* t : {"Source", "Restore", "Export"}) {
        BSTR title = SysAllocString(t);
        ASSERT_EQ(steps->AddStep(title), S_OK);
        SysFreeString(title);
    }
    ASSERT_EQ(steps->SetCurrentStep(1), S_OK);
    // Three steps have indexes 0 to 2, so 3 is the first one refused, and the current step stays
    // at 1.
    EXPECT_EQ(steps->SetCurrentStep(3), E_INVALIDARG);
    SHORT current = -1, count = 0;
    auto state = host.Control<IWizardStepsState>(w);
    state->GetCurrentStep(&current);
    state->GetStepCount(&count);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(count, 3);
    auto* ctrl = dynamic_cast<CWizardStepsCtrl*>(steps.Get());
    // x 590 of 600 falls in the last step, index 2, which differs from the current step 1, so the
    // event must carry the clicked index and not the current one.
    auto down = Click(wxEVT_LEFT_DOWN, 590, 15);
    ctrl->Mouse(down);
    auto events = host.Of(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args[0].vt, VT_I2);
    EXPECT_EQ(events[0].args[0].iVal, 2);
    // StepAt takes the size as an argument, so it can be checked without laying out the window.
    // The left edge belongs to step 0, and a point right of the header gives -1.
    EXPECT_EQ(ctrl->StepAt(wxPoint(0, 5), wxSize(600, 30)), 0);
    EXPECT_EQ(ctrl->StepAt(wxPoint(650, 5), wxSize(600, 30)), -1);
}

TEST(WizardSteps, StepsAreDrawnInTheBandThePageLeavesFree)
{
    // The wizard view puts its page over the header 32 pixels below its top;
    // a tall header still shows its steps above that.
    HostFrame host;
    wxWindow* w = host.Create(CLSID_WizardStepsCtrl, 100, wxRect(0, 0, 600, 400));
    auto steps = host.Control<IWizardStepsCtrl>(w);
    for (const char* t : {"Source", "Restore", "Export"}) {
        BSTR title = SysAllocString(t);
        steps->AddStep(title);
        SysFreeString(title);
    }
    steps->SetCurrentStep(1);
    auto* ctrl = dynamic_cast<CWizardStepsCtrl*>(steps.Get());
    wxBitmap bitmap(600, 400);
    {
        // The inner scope destroys the memory DC, which releases the bitmap; it should not be read
        // through ConvertToImage while still selected into a DC.
        wxMemoryDC dc(bitmap);
        ctrl->Paint(dc, wxSize(600, 400));
    }
    const wxImage image = bitmap.ConvertToImage();
    // Compares with the exact fill colour of the current step, so a change of that colour in the
    // control has to be made here as well.
    const auto isCurrentFill = [&](int x, int y) {
        return image.GetRed(x, y) == 60 && image.GetGreen(x, y) == 100 && image.GetBlue(x, y) == 170;
    };
    // The current step's chevron is in the band, and nothing of it below.
    EXPECT_TRUE(isCurrentFill(230, 4));
    // Same column as the hit above, 4 pixels below the band; the next check looks halfway down the
    // header, where a chevron as tall as the window would show.
    EXPECT_FALSE(isCurrentFill(230, kWizardStepsBand + 4));
    EXPECT_FALSE(isCurrentFill(300, 200));
    // Its caption (white) lies inside the band too.
    int white = 0;
    // Searches the middle third of the width, where the second of three steps lies. Only pure
    // white counts, so blended edge pixels of the letters are ignored.
    for (int y = 0; y < kWizardStepsBand; ++y)
        for (int x = 200; x < 400; ++x)
            white += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
    EXPECT_GT(white, 20);
}

TEST(Scales, RulerFollowsItsLinkedDisplayAndAxisTakesBothMarginNames)
{
    HostFrame host;
    wxWindow* display = host.Create(CLSID_WaveDisplayCtrl, 1027, wxRect(55, 35, 600, 200));
    wxWindow* ruler = host.Create(CLSID_TimeRulerCtrl, 0, wxRect(56, 0, 600, 35));
    wxWindow* axis = host.Create(CLSID_ValueAxisCtrl, 0, wxRect(20, 0, 37, 239));
    auto wave = host.Control<IWaveDisplayCtrl>(display);
    auto r = host.Control<ITimeRulerCtrl>(ruler);
    // Linked before the display has any data, so the ruler has to follow later changes and not
    // just take over the range at the time of linking.
    ASSERT_EQ(r->LinkWaveDisplay(host.Control<IWaveDisplayLink>(display)), S_OK);
    // Ten seconds of mono silence; the view is then set to the second one, frames 44100 to 88200.
    auto data = MakeAudio(44100, 1, 441000, [](std::int64_t, int) { return 0.0f; });
    wave->SetData(data);
    wave->SetViewStart(44100);
    wave->SetViewEnd(88200);
    LONGLONG s = 0, e = 0;
    r->GetViewStart(&s);
    r->GetViewEnd(&e);
    EXPECT_EQ(s, 44100);
    EXPECT_EQ(e, 88200);
    // Unlinked, it keeps its own range.
    r->LinkWaveDisplay(nullptr);
    // Changes the display's range only after the link is cut, so the ruler's end staying at 88200
    // shows that it no longer listens.
    wave->ZoomOut();
    r->GetViewEnd(&e);
    EXPECT_EQ(e, 88200);

    auto a = host.Control<IValueAxisCtrl>(axis);
    auto* axisCtrl = dynamic_cast<CValueAxisCtrl*>(a.Get());
    // SetTopMargin and SetMarginTop set the same margin; the later call with 10 replaces the 37.
    a->SetTopMargin(37);
    a->SetMarginBottom(7);
    a->SetChannelCount(2);
    auto lanes = axisCtrl->Lanes(wxSize(37, 239));
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].first, 37);
    // A lane's second value is its last row, counted inclusively: 239 high minus a margin of 7
    // leaves rows up to 231.
    EXPECT_EQ(lanes[1].second, 239 - 7 - 1);
    a->SetMarginTop(10);
    EXPECT_EQ(axisCtrl->Lanes(wxSize(37, 239))[0].first, 10);
    // The integer range at 200 % vertical zoom: 10000 / 200 = 50 on each side.
    a->SetMinimum(-10000 / 200);
    a->SetMaximum(10000 / 200);
    LONG lo = 0, hi = 0;
    a->GetMinimum(&lo);
    a->GetMaximum(&hi);
    EXPECT_EQ(lo, -50);
    EXPECT_EQ(hi, 50);
    a->SetDecibelScale(VARIANT_TRUE);
    EXPECT_EQ(axisCtrl->Kind(), AxisKind::Decibel);
    // The decibel flag is still set here, so this also checks that logarithmic takes precedence
    // over it.
    a->SetLogarithmic(1);
    EXPECT_EQ(axisCtrl->Kind(), AxisKind::Logarithmic);
    PumpEvents(); // paints every control once
}

TEST(Scales, AxisTakesAFractionalRangeAndTellsWhereItsTicksFall)
{
    HostFrame host;
    wxWindow* axis = host.Create(CLSID_ValueAxisCtrl, 0, wxRect(0, 0, 50, 201));
    auto a = host.Control<IValueAxisCtrl>(axis);
    auto range = host.Control<IValueAxisRange>(axis);
    ASSERT_TRUE(a && range);
    auto* axisCtrl = dynamic_cast<CValueAxisCtrl*>(a.Get());
    ASSERT_EQ(range->SetRange(-1.2, 1.2), S_OK);
    // Ticks fall on round fractional values, here every 0.2 or 0.5 of the scale.
    const auto ticks = axisCtrl->Ticks(200);
    ASSERT_GE(ticks.size(), 3u);
    bool zero = false;
    // The label and the position are checked together, as a "0" anywhere but the middle would be
    // wrong for a symmetric range.
    for (const AxisTick& t : ticks) zero = zero || (std::abs(t.fraction - 0.5) < 1e-9 && t.label == "0");
    EXPECT_TRUE(zero) << "0 sits in the middle of -1.2 .. 1.2";
    LONG count = 0;
    // With no buffer and a capacity of 0 the call only reports how many ticks there are, so a
    // caller can size its buffer and call again.
    ASSERT_EQ(range->GetTickFractions(200, nullptr, 0, &count), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(count), ticks.size());
    // Two spare slots hold -1.0, which is no valid fraction, so a write past the last tick would
    // be seen.
    std::vector<double> fractions(static_cast<std::size_t>(count) + 2, -1.0);
    ASSERT_EQ(range->GetTickFractions(200, fractions.data(), count + 2, &count), S_OK);
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_DOUBLE_EQ(fractions[i], ticks[i].fraction);
    EXPECT_EQ(fractions[ticks.size()], -1.0) << "nothing written past the ticks";
    // The whole-number view of the range rounds outwards.
    LONG lo = 0, hi = 0;
    // The integer getters round away from the middle, -1.2 to -2 and 1.2 to 2, so the whole-number
    // range contains the real one.
    a->GetMinimum(&lo);
    a->GetMaximum(&hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 2);
    // Empty, reversed or endless ranges are refused and change nothing.
    for (auto [from, to] : {std::pair{1.0, 1.0}, std::pair{2.0, -2.0}, std::pair{0.0, std::nan("")},
                            std::pair{-std::numeric_limits<double>::infinity(), 0.0}})
        EXPECT_EQ(range->SetRange(from, to), E_INVALIDARG);
    // The same number of ticks as before shows that the refused ranges left the old one in force.
    EXPECT_EQ(axisCtrl->Ticks(200).size(), ticks.size());
    // The buffer may be null, but the count pointer is required.
    EXPECT_EQ(range->GetTickFractions(200, nullptr, 0, nullptr), E_POINTER);
}
