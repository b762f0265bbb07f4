#pragma once
// The effect interface: a COM object that takes interleaved float audio in
// blocks and gives processed audio back. It is the one contract between the
// editor, the VST host, the graph filters and the engine's own effects.
//
// Sample blocks are one-dimensional SAFEARRAYs of VT_R4 holding whole frames,
// channels interleaved (frame k at elements k*C .. k*C+C-1, C from SetFormat).
// Full scale is -1.0 .. +1.0; values outside are carried, not clipped.
//  - An [in] block may have any lower bound; the callee counts its elements as
//    upper - lower + 1 and never destroys it.
//  - An [out] block is made by the callee with lower bound 0 and destroyed by
//    the caller with SafeArrayDestroy. 0 elements means "nothing yet".
//  - The caller sets every [out] pointer to null before the call; null after
//    the call means no block. A failing callee leaves it null.
// Positions and sections are 64-bit signed frame counts from the start of the
// document's audio. Texts are BSTRs allocated by the callee.
//
// Results: S_OK; E_NOTIMPL where the effect has no such facility; E_FAIL when
// it cannot act in its present state (nothing loaded); the error of a failed
// system call (stream read or write) where one occurs.
//
// One run: SetFormat (once per format), [SetSection], Reset, Process for each
// consecutive block, then Flush once. Save, Load, GetPages and GetName may
// come at any time outside Process.
#include "com/property_pages.h"
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/safearray.h"
#include "win32/stream.h"
#include "win32/types.h"

struct IAudioTransform : IUnknown {
    static constexpr IID iid = MakeGuid("{EA2229B5-3219-4A43-9B86-13974425CC02}");

    // Runs one input block through the effect and hands out what it can give
    // back now; an effect may hold samples back, so the output may be shorter
    // than the input or empty. Callers look only at *output: null means the
    // input passes on unchanged.
    virtual HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) = 0;
    // At the end of a run: the samples still held (possibly 0 elements); the
    // store is emptied. Null means nothing is left.
    virtual HRESULT Flush(SAFEARRAY** remainder) = 0;
    // CLSIDs of the property pages in display order. The caller sets the count
    // to 0 and the array to null first and ignores the result.
    virtual HRESULT GetPages(CAUUID* pages) = 0;
    // Drops held-back samples and re-primes the effect before a run.
    virtual HRESULT Reset() = 0;
    // The stream format; before Reset and the first Process of a run.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels) = 0;
    // Writes the settings state at the stream's current position.
    virtual HRESULT Save(IStream* stream) = 0;
    // Reads a state written by Save from the stream's current position.
    virtual HRESULT Load(IStream* stream) = 0;
    // Bytes Save would write.
    virtual HRESULT GetSizeMax(DWORD* bytes) = 0;
    // No caller in the suite; the suite's own effects answer E_NOTIMPL.
    virtual HRESULT Reserved1(LONG_PTR value) = 0;
    virtual HRESULT Reserved2(LONG_PTR value) = 0;
    // Display name, allocated for the caller.
    virtual HRESULT GetName(BSTR* name) = 0;
    // The document section [start, end) in frames that the next run processes;
    // callers ignore the result (E_NOTIMPL when the effect does not use it).
    virtual HRESULT SetSection(LONGLONG start, LONGLONG end) = 0;
    // No caller in the suite; the suite's own effects answer E_NOTIMPL.
    virtual HRESULT Reserved3(LONG first, LONG second) = 0;
};
inline constexpr IID IID_IAudioTransform = IAudioTransform::iid;
