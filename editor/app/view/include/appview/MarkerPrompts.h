#pragma once
// The questions the wave view's marker commands ask: the name of a new label
// or region (dialog 359) and the settings of a new sampler loop (dialog
// 360). Each is replaceable so tests answer without a person; a setter
// answers the previous function, and an empty one restores the dialog.
//
// The loop's ends may be cross-faded inside the marker's undo step. The
// cross-fade belongs to the document's commands; until the program installs
// it (SetLoopCrossfade) a loop is added without one, whatever the dialog
// says.
#include <functional>

#include "appcore/Section.h"
#include "framework/types.h"
#include "win32/types.h"

class CWaveViewDocument;

// True when confirmed; `name` then holds the typed name (may be empty).
using MarkerNamePrompt = std::function<bool(bool bRegion, CString& name)>;
MarkerNamePrompt SetMarkerNamePrompt(MarkerNamePrompt prompt);
bool PromptMarkerName(bool bRegion, CString& name);

struct CSamplerLoopChoice {
    int nNote = 60;        // MIDI unity note, 0 .. 127
    int nFineTune = 0;     // cents up from the note, 0 .. 99
    bool bInfinite = true; // sustained until the key is released
    int nLoopCount = 1;    // plays when not infinite, 1 .. 999
    bool bCrossfade = false;
    int nCrossfadePercent = 10; // 0 .. 100
    int nCrossfadeType = 1;     // 0 constant amplitude, 1 constant power
};
// The choice comes in with the document's note and tuning; true when
// confirmed.
using SamplerLoopPrompt = std::function<bool(CSamplerLoopChoice& choice)>;
SamplerLoopPrompt SetSamplerLoopPrompt(SamplerLoopPrompt prompt);
bool PromptSamplerLoop(CSamplerLoopChoice& choice);

// Cross-fades the loop `range` of the document's audio inside the open edit
// step (percent of the loop, type as above); false when it could not.
using LoopCrossfade = std::function<bool(CWaveViewDocument& doc, int percent, int type, const CSection& range)>;
LoopCrossfade SetLoopCrossfade(LoopCrossfade crossfade);
// Whether a cross-fade is installed.
bool HasLoopCrossfade();
bool CrossfadeLoop(CWaveViewDocument& doc, int percent, int type, const CSection& range);

// Sampler tuning: the pitch fraction of the sampler chunk (a fraction of a
// semitone in 1/2^32 steps) as whole cents and back, rounded to nearest in
// 64-bit integer arithmetic (2147483648 is 50 cents; 50 cents is 2147483647).
int CentsFromPitchFraction(DWORD fraction);
DWORD PitchFractionFromCents(int cents);
