#pragma once
// COutLevelBar: the docking pane "Volume (Output)" of the main frame, one
// vertical fader (control 1223 of dialog 406) that sets the gain of
// everything the program plays. The fader runs from -601 (mute) to +60 in
// tenths of a decibel and starts at 0; each move goes at once to the
// application's playback device as a linear gain. The pane keeps no value
// of its own: the fader holds the position, the device the gain.
//
// User-interface thread; the device applies the gain on its playing thread.
#include "framework/dialog.h"

// Linear gain of a fader value in tenths of a decibel: 10^(v / 200), and
// exactly 0 for the mute value -601 (and anything below).
float OutputGainOfLevel(int tenthsDb);

class COutLevelBar : public CDialog {
public:
    static constexpr UINT IDD = 406;
    static constexpr UINT IDC_FADER = 1223;
    static constexpr int kMute = -601;
    static constexpr int kMaximum = 60;
    static constexpr DWORD kBackColour = 0x006A4834; // 0x00BBGGRR

    COutLevelBar();
    // Creates the pane's window as a child of parent with id nID.
    BOOL CreatePane(wxWindow* parent, int nID);
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;

    // Fader event 1: the new value. Sets the device's gain when there is a
    // device that answers IOutputVolume; otherwise nothing.
    void OnFaderMoved(long value);
    // The fader's position (0 without a fader).
    long GetFaderValue() const;
};
