#pragma once
// What the restoration page switches on, and at which levels, the first time
// it is shown, by how the source is connected (CCleaningWizSettings::
// m_nConnection). Header only and free of window code, so that the
// restoration bench measures the very defaults the page sets.
//
// Levels are the faders' 0..1. The click filter takes the declicker and
// decrackler levels as its parameters 0 and 1, the declipper and the noise
// reduction their level as parameter 0.

// The connection values of CCleaningWizSettings::m_nConnection.
inline constexpr int kConnectionDirect = 0;
inline constexpr int kConnectionPreamp = 1;
inline constexpr int kConnectionTape = 2;

struct CRestorationDefaults {
    bool declicker = true;
    bool decrackler = true;
    bool declipper = false;
    bool denoiser = true;
    float declickerLevel = 0.3f;
    float decracklerLevel = 0.2f;
    float declipperLevel = 0.0f;
    float denoiserLevel = 0.5f;
};

// A tape has no clicks or crackle to remove: its click filter starts off
// (the levels stay, for a user who switches it on).
constexpr CRestorationDefaults RestorationDefaults(int connection)
{
    CRestorationDefaults d;
    if (connection == kConnectionTape) d.declicker = d.decrackler = false;
    return d;
}
