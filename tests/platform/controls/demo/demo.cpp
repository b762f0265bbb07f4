// Shows the control library at work: a generated stereo recording in a wave
// display with its time ruler and value axis laid out as the editor's view
// does, a selection, a zoom step, playback on the null output device with
// the cursor moving, and the analyzers fed by that device.
#include <cmath>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "appui/window_control.h"
#include "com/com.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "testsupport/audio_markers.h"
#include "testsupport/audio_samples.h"
#include "testsupport/demo_app.h"

namespace {

constexpr LONG kRate = 44100;

// Calls f with a string that lives for the call.
template <class F>
void WithBstr(const char* text, F f)
{
    BSTR b = SysAllocString(text);
    f(b);
    SysFreeString(b);
}

// Twenty seconds of something that looks like music.
CComPtr<IAudioData> MakeRecording()
{
    // 20 * 44100 = 882000 frames, in stereo at 16 bits.
    return AudioDataWith(StorageWith(kRate, 2, kRate * 20, NotesOverNoise(kRate, 7)), kRate, 2, 16);
}

// Builds all controls in the constructor, wires them to one output device and then lets a timer
// run a short script. Size events drive the layout, and control events from the button and the
// fader reach the wave display and the device.
class DemoFrame : public wxFrame {
public:
    // The timer is given this frame as its owner, so its ticks arrive at the handler bound below.
    DemoFrame() : wxFrame(nullptr, wxID_ANY, "Sonavelle controls", wxPoint(0, 0), wxSize(1200, 720)), timer_(this)
    {
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(wxColour(232, 238, 255));
        view_ = new wxPanel(panel, wxID_ANY, wxPoint(0, 0), wxSize(900, 680));
        view_->SetBackgroundColour(wxColour(232, 238, 255));
        // These three get a token size; the size handler of their panel gives them their real
        // places.
        wave_ = CreateHostedControl(CLSID_WaveDisplayCtrl, view_, 1027, wxRect(0, 0, 10, 10));
        ruler_ = CreateHostedControl(CLSID_TimeRulerCtrl, view_, 0, wxRect(0, 0, 10, 10));
        axis_ = CreateHostedControl(CLSID_ValueAxisCtrl, view_, 0, wxRect(0, 0, 10, 10));
        side_ = new wxPanel(panel, wxID_ANY, wxPoint(900, 0), wxSize(300, 680));
        side_->SetBackgroundColour(wxColour(52, 72, 106));
        meter_ = CreateHostedControl(CLSID_LevelMeterCtrl, side_, 1, wxRect(10, 10, 90, 260));
        fader_ = CreateHostedControl(CLSID_FaderCtrl, side_, 1223, wxRect(110, 10, 40, 260));
        time_ = CreateHostedControl(CLSID_TimeDisplayCtrl, side_, 2, wxRect(10, 280, 280, 50));
        fft_ = CreateHostedControl(CLSID_FFTAnalyzerCtrl, side_, 3, wxRect(10, 340, 280, 150));
        phase_ = CreateHostedControl(CLSID_PhaseCorrelationCtrl, side_, 4, wxRect(160, 10, 130, 150));
        steps_ = CreateHostedControl(CLSID_WizardStepsCtrl, side_, 100, wxRect(10, 500, 280, 28));
        play_ = CreateHostedControl(CLSID_SkinButtonCtrl, side_, 101, wxRect(10, 540, 130, 30));
        toggle_ = CreateHostedControl(CLSID_ToggleButtonCtrl, side_, 102, wxRect(160, 545, 130, 22));

        auto wave = GetHostedControl(wave_).As<IWaveDisplayCtrl>();
        auto ruler = GetHostedControl(ruler_).As<ITimeRulerCtrl>();
        auto axis = GetHostedControl(axis_).As<IValueAxisCtrl>();
        // Colours for the controls are written as blue, green, red: 0xFFEEE8 is red 232, green
        // 238, blue 255, the same as the panel behind them.
        ruler->SetBackColor(0xFFEEE8);
        ruler->SetForeColor(0xB49678);
        ruler->SetRulerOption(0);
        ruler->LinkWaveDisplay(GetHostedControl(wave_));
        // The margins line the scale up with the display beside it, which runs from 35 to 4 pixels
        // above the bottom. With 37 and 7 the scale stays 2 and 3 pixels inside those edges.
        axis->SetTopMargin(37);
        axis->SetAxisStyle(2);
        axis->SetBottomMargin(7);
        axis->SetMinimum(-100);
        axis->SetMaximum(100);
        axis->SetLabelStyle(8);
        axis->SetBackColor(0xFFEEE8);
        axis->SetForeColor(0xB49678);
        axis->SetDecibelScale(VARIANT_TRUE);
        axis->SetChannelCount(2);
        wave->SetGridLineCount(4);

        data_ = MakeRecording();
        // Two markers for the ruler.
        AddMarker(data_, CLSID_LabelAnchor, "Label 1", kRate * 3);
        // A region that starts at 6 s and lasts 3 s.
        AddMarker(data_, CLSID_RegionAnchor, "Chorus", kRate * 6, kRate * 3);
        // The markers are kept by the audio object itself, so the ruler is handed another
        // interface of the same data the display shows.
        auto anchors = data_.As<IAnchorCollection>();
        wave->SetData(data_);
        ruler->SetSampleRate(kRate);
        ruler->SetAnchors(anchors);

        CoCreateInstance(CLSID_NullOutputDriver, device_);
        // The analyzers are attached to the same device that the wave display plays through, so
        // playback started from the display also moves the meters.
        for (wxWindow* a : {meter_, time_, fft_, phase_})
            device_->AddAnalyzer(GetHostedControl(a).As<IAnalyzer>());
        wave->SetOutputDevice(device_);

        auto fader = GetHostedControl(fader_).As<IFaderStyle>();
        // One step below -600: the event handler takes this lowest position as silence rather than
        // as a very small gain.
        fader->SetMinimum(-601);
        GetHostedControl(fader_).As<IFaderCtrl>()->SetMaximum(60);
        // The side panel's colour, again with blue first: 52, 72, 106.
        GetHostedControl(fader_).As<IFaderCtrl>()->SetBackColor(0x6A4834);
        fader->SetTickCount(10);
        auto steps = GetHostedControl(steps_).As<IWizardStepsCtrl>();
        for (const char* s : {"Record", "Restore", "Save"})
            WithBstr(s, [&](BSTR b) { steps->AddStep(b); });
        steps->SetCurrentStep(1);
        steps->SetBackColor(0xFFEEE8);
        auto play = GetHostedControl(play_).As<ISkinButtonCtrl>();
        WithBstr("Play selection", [&](BSTR b) { play->SetCaption(b); });
        play->SetBackColor(0xFFEEE8);
        GetHostedControl(toggle_).As<IToggleButtonCtrl>()->SetValue(VARIANT_TRUE);
        WithBstr("Loop", [&](BSTR b) { GetHostedControl(toggle_).As<IToggleButtonState>()->SetCaption(b); });

        // Bound to the view and not to the frame, so the layout follows however the view comes to
        // be resized. Skip lets the toolkit's own handling go on.
        view_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            LayOutControls(e.GetSize());
            e.Skip();
        });
        // The side column keeps its 300 pixels and the view takes the rest: a client width of 1200
        // leaves it 900. Resizing the view sets off the handler above.
        Bind(wxEVT_SIZE, [this, panel](wxSizeEvent& e) {
            wxSize s = GetClientSize();
            panel->SetSize(s);
            view_->SetSize(0, 0, s.x - 300, s.y);
            side_->SetSize(s.x - 300, 0, 300, s.y);
            e.Skip();
        });
        Bind(SV_EVT_CONTROL, [this](CControlEvent& e) {
            if (e.GetId() == 101 && e.m_dispid == 1)
                GetHostedControl(wave_).As<IWaveDisplayCtrl>()->Play(1, 1);
            if (e.GetId() == 1223 && e.m_dispid == 1) {
                // Fader positions are tenths of a decibel, so the gain is 10^(v/200): 0 gives 1,
                // 60 gives about 2 and -60 about 0.5.
                float gain = e.m_args[0].lVal <= -601 ? 0.0f : std::pow(10.0f, e.m_args[0].lVal / 200.0f);
                device_.As<IOutputVolume>()->SetVolume(gain);
            }
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Script(); });
        // Ticks every 300 ms, and each tick runs one step of the script.
        timer_.Start(300);
    }

    ~DemoFrame() override
    {
        // The timer stops first so that no further step can start playback once the device has
        // been stopped.
        timer_.Stop();
        if (device_)
            device_->Stop();
    }

private:
    void LayOutControls(wxSize s)
    {
        // The editor's view layout: display, ruler above, axis to the left.
        wave_->SetSize(55, 35, s.x - 55, s.y - 39);
        // The ruler ends at 35, where the display begins. For a view of 900 by 680 the display is
        // 845 by 641 at (55, 35), the ruler 844 wide from 56, and the axis reaches from 20 to 57,
        // just over the display's left edge.
        ruler_->SetSize(56, 0, s.x - 56, 35);
        axis_->SetSize(20, 0, 37, s.y);
    }

    // Select, zoom in once, play the selection looped.
    void Script()
    {
        auto wave = GetHostedControl(wave_).As<IWaveDisplayCtrl>();
        // The counter moves on with each tick, so the three cases run about 300, 600 and 900 ms
        // after the start.
        switch (step_++) {
        case 0:
            // Positions are in frames, so the selection runs from 220500 to 352800.
            wave->SetSelectionStart(kRate * 5);
            wave->SetSelectionEnd(kRate * 8);
            wave->SetCursor(kRate * 5);
            break;
        case 1:
            wave->SetCursor(kRate * 6);
            wave->ZoomIn();
            break;
        case 2:
            wave->Play(1, 1);
            // The script is done; stopping the timer leaves the playback running.
            timer_.Stop();
            break;
        default:
            break;
        }
    }

    wxPanel* view_ = nullptr;
    wxPanel* side_ = nullptr;
    // Set in the constructor before the handlers that use them are bound. The windows belong to
    // their parent panels, which delete them.
    wxWindow *wave_, *ruler_, *axis_, *meter_, *fader_, *time_, *fft_, *phase_, *steps_, *play_, *toggle_;
    CComPtr<IAudioData> data_;
    CComPtr<IAudioOutputDevice> device_;
    wxTimer timer_;
    int step_ = 0;
};

} // namespace

// Outside the unnamed namespace: the toolkit's app macro gives it wxGetApp(),
// which would otherwise be an unused function of this file only.
class DemoApp : public CDemoApp {
    bool OnStart() override
    {
        // Not deleted here: the toolkit destroys a top-level window once it is closed.
        auto* f = new DemoFrame;
        f->Show();
        return true;
    }
};

wxIMPLEMENT_APP(DemoApp);
