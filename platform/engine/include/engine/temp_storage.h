#pragma once
// A document's scratch store on disk: decoded files and task results land here.
#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "engine/engine_guids.h"
#include "win32/types.h"

// Dither modes of ITempStorage::SetSampleFormat.
inline constexpr LONG DITHER_NONE = 0;
inline constexpr LONG DITHER_SHAPE = 1;        // first-order noise shaping of the rounding error
inline constexpr LONG DITHER_SHAPE_TPDF = 2;   // noise shaping plus triangular dither of one step

// CLSID_TempStorage answers ITempStorage and IAudioSink. Its content lives
// in the temporary folder named by the profile entry "Directories"/"Temporary"
// (the per-user temporary folder when unset); creating the object fails when
// that folder cannot hold files.
struct ITempStorage : IUnknown {
    static constexpr IID iid = IID_ITempStorage;

    // A source over what was written since the last IAudioSink::Begin (a
    // pending End is implied). S_FALSE and *source null when nothing was
    // written. The source is a snapshot: later writes do not change it.
    virtual HRESULT GetSource(IAudioSource** source) = 0;
    // Resolution that written frames are kept at: 8, 16, 24 (integer steps
    // of 1/127, 1/32767, 1/8388607, clipped to full scale) or 32 (float as
    // written), with a dither mode for the integer ones. Applies from the
    // next Begin on; reading back gives the quantised values. E_INVALIDARG
    // for other bits or modes.
    virtual HRESULT SetSampleFormat(SHORT bitsPerSample, LONG ditherMode) = 0;
    // Same as IAudioSink::SetFormat.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels) = 0;
    // Appends an effect (IAudioTransform) that everything written from the
    // next Begin on runs through, in the order added, before it is kept:
    // Begin gives each effect the content's format and resets it, End
    // flushes their tails through the effects after them into the content.
    // What is kept is the effects' output; its length may differ from what
    // was written. E_NOINTERFACE for an object that is no effect; an effect
    // failing fails the Write or End that ran it.
    virtual HRESULT AddTransform(IUnknown* transform) = 0;
};
