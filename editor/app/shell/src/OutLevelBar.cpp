/*
 * Shows the output volume fader in a dockable pane and passes its movements to the playback
 * device. The fader counts in tenths of a decibel, which OutputGainOfLevel turns into a linear
 * gain. CreatePane binds the events, and OnInitDialog sets the fader's range and start value.
 */
#include "appshell/OutLevelBar.h"

#include <cmath>

#include <wx/dcclient.h>

#include "appshell/SonavelleApp.h"
#include "appui/window_control.h"
#include "controls/buttons.h"

// A value of 60 is 6 dB and gives 10^(6/20), about 2.0; 0 gives 1.0. The bottom position is true
// silence, which the formula alone would never reach.
float OutputGainOfLevel(int tenthsDb)
{
    if (tenthsDb <= COutLevelBar::kMute)
        return 0.0f;
    return float(std::pow(10.0, double(tenthsDb) * 0.1 * 0.05));
}

COutLevelBar::COutLevelBar() : CDialog(IDD, static_cast<wxWindow*>(nullptr)) {}

BOOL COutLevelBar::CreatePane(wxWindow* parent, int nID)
{
    if (!CreateAsChild(IDD, parent))
        return FALSE;
    m_hWnd->SetId(nID);
    // With this style the system does not erase the background, so the paint handler has to fill
    // the whole area.
    m_hWnd->SetBackgroundStyle(wxBG_STYLE_PAINT);
    BindWnd(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_hWnd);
        // The colour holds red in its lowest byte, then green, then blue.
        dc.SetBrush(wxBrush(wxColour(kBackColour & 0xFF, (kBackColour >> 8) & 0xFF, (kBackColour >> 16) & 0xFF)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), m_hWnd->GetClientSize());
    });
    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        if (e.GetId() == int(IDC_FADER) && e.m_dispid == 1 && !e.m_args.empty())
            OnFaderMoved(e.m_args[0].lVal);
        else
            e.Skip();
    });
    m_hWnd->Show();
    return TRUE;
}

BOOL COutLevelBar::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The range and the start position belong to the pane: mute at the
    // bottom, +6 dB at the top, 0 dB to begin with.
    if (wxWindow* w = GetDlgItem(IDC_FADER)) {
        CComPtr<IUnknown> control = GetHostedControl(w);
        if (auto style = control.As<IFaderStyle>()) {
            style->SetOrientation(FADER_VERTICAL);
            style->SetMinimum(kMute);
            style->SetStep(10);
        }
        if (auto fader = control.As<IFaderCtrl>()) {
            fader->SetMaximum(kMaximum);
            fader->SetValue(0);
            fader->SetBackColor(kBackColour);
        }
    }
    return TRUE;
}

void COutLevelBar::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // The control may not exist yet when a size arrives. In a very low pane the height stops at 0.
    if (wxWindow* w = GetDlgItem(IDC_FADER))
        w->SetSize((cx - 40) / 2, 10, 80, std::max(cy - 20, 0));
}

// Without a playback device, or with one that has no volume interface, the movement has no effect.
void COutLevelBar::OnFaderMoved(long value)
{
    CSonavelleApp* app = GetSonavelleApp();
    if (!app || !app->m_pPlaybackDevice)
        return;
    if (auto volume = app->m_pPlaybackDevice.As<IOutputVolume>())
        volume->SetVolume(OutputGainOfLevel(int(value)));
}

// Returns 0, the same as 0 dB, when there is no fader.
long COutLevelBar::GetFaderValue() const
{
    LONG value = 0;
    if (wxWindow* w = GetDlgItem(IDC_FADER))
        if (auto fader = GetHostedControl(w).As<IFaderCtrl>())
            fader->GetValue(&value);
    return value;
}
