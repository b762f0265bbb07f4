/*
 * Gets marker names and sampler loop settings from an installed callback or else a dialog, and
 * passes loop crossfades on to an installed function. It also converts pitch between cents and a
 * 32-bit fraction of a semitone.
 */
#include "appview/MarkerPrompts.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "appview/MarkerDialogs.h"

namespace {

// Installed and read on the user-interface thread only.
MarkerNamePrompt g_name;
SamplerLoopPrompt g_loop;
LoopCrossfade g_crossfade;

} // namespace

MarkerNamePrompt SetMarkerNamePrompt(MarkerNamePrompt prompt) { return std::exchange(g_name, std::move(prompt)); }

bool PromptMarkerName(bool bRegion, CString& name)
{
    if (g_name)
        return g_name(bRegion, name);
    CAddAnchorDlg dlg(bRegion);
    dlg.m_strName = name;
    if (dlg.DoModal() != IDOK)
        return false;
    name = dlg.m_strName;
    return true;
}

SamplerLoopPrompt SetSamplerLoopPrompt(SamplerLoopPrompt prompt) { return std::exchange(g_loop, std::move(prompt)); }

bool PromptSamplerLoop(CSamplerLoopChoice& choice)
{
    if (g_loop)
        return g_loop(choice);
    CAddLoopDlg dlg;
    // Only the note and fine tune are taken from the caller; the clamps keep them within the
    // ranges the dialog accepts.
    dlg.m_nNote = std::clamp(choice.nNote, 0, 127);
    dlg.m_nFineTune = std::clamp(choice.nFineTune, 0, 99);
    if (dlg.DoModal() != IDOK)
        return false;
    choice.nNote = dlg.m_nNote;
    choice.nFineTune = dlg.m_nFineTune;
    choice.bInfinite = dlg.m_nLoopMode == 0;
    choice.nLoopCount = dlg.m_nLoopCount;
    choice.bCrossfade = dlg.m_bCrossfade != FALSE;
    choice.nCrossfadePercent = dlg.m_nCrossfadePercent;
    choice.nCrossfadeType = dlg.m_nCrossfadeType;
    return true;
}

LoopCrossfade SetLoopCrossfade(LoopCrossfade crossfade) { return std::exchange(g_crossfade, std::move(crossfade)); }

bool HasLoopCrossfade() { return bool(g_crossfade); }

bool CrossfadeLoop(CWaveViewDocument& doc, int percent, int type, const CSection& range)
{
    // With no function installed the result is false and the document is untouched.
    return g_crossfade && g_crossfade(doc, percent, type, range);
}

int CentsFromPitchFraction(DWORD fraction)
{
    // Adding half the divisor rounds to nearest: 50 cents is stored as 2147483647 and still reads
    // back as 50.
    return int((std::uint64_t(fraction) * 100 + 2147483647u) / 4294967295u);
}

DWORD PitchFractionFromCents(int cents)
{
    // The product needs 64 bits: 100 * 4294967295 does not fit in a DWORD.
    const std::uint64_t c = std::uint64_t(std::clamp(cents, 0, 100));
    return DWORD(std::min<std::uint64_t>(c * 4294967295u / 100, 0xFFFFFFFFu));
}
