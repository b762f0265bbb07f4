#pragma once
// The sampler fields a sound carries (the unity note and pitch fraction of
// a WAVE file's "smpl" chunk), as the audio data, the import filter and the
// WAV export filter keep them behind GetSamplerInfo / SetSamplerInfo. Plain
// data: the owner's lock guards it.
#include "win32/types.h"

struct SamplerInfo {
    LONG unityNote = 60;     // MIDI note (0..127) at which the sound plays as recorded
    DWORD pitchFraction = 0; // and the fraction of a semitone above it, in 1/2^32

    bool IsDefault() const { return unityNote == 60 && pitchFraction == 0; }
    // GetSamplerInfo's answer; E_POINTER without both places.
    HRESULT CopyTo(LONG* note, DWORD* fraction) const
    {
        if (!note || !fraction) return E_POINTER;
        *note = unityNote;
        *fraction = pitchFraction;
        return S_OK;
    }
    // SetSamplerInfo; E_INVALIDARG for a note outside 0..127, the fields
    // then stay as they were.
    HRESULT Set(LONG note, DWORD fraction)
    {
        if (note < 0 || note > 127) return E_INVALIDARG;
        unityNote = note;
        pitchFraction = fraction;
        return S_OK;
    }
};
