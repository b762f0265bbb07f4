#pragma once
// What a document that came from a clip of a multitrack session relies on
// to write its audio back into that clip. The multitrack program owns the
// objects; this system holds only these interfaces and no implementation of
// them. The link a document keeps (CAudioDoc::m_pSessionLink) answers
// ISessionClip.
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct ISessionEditHistory : IUnknown {
    static constexpr IID iid = MakeGuid("{6B0E3E6A-3C59-4E0B-9A4E-52D7C1B8A201}");
    // Opens a named step of the session's own undo history.
    virtual HRESULT BeginStep(LONG value, BSTR name) = 0;
    virtual HRESULT EndStep() = 0;
};

struct ISessionTrack : IUnknown {
    static constexpr IID iid = MakeGuid("{6B0E3E6A-3C59-4E0B-9A4E-52D7C1B8A202}");
    virtual HRESULT GetEditHistory(ISessionEditHistory** history) = 0;
    // Walks the track's clips: the head position (0 when empty), the clip at
    // a position, and the position after it (0 past the last).
    virtual HRESULT GetHeadPosition(LONGLONG* position) = 0;
    virtual HRESULT GetAt(LONGLONG position, IUnknown** clip) = 0;
    virtual HRESULT GetNext(LONGLONG* position) = 0;
    // The range a clip covers in the track, by position.
    virtual HRESULT GetClipRange(LONGLONG position, LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetClipRange(LONGLONG position, LONGLONG start, LONGLONG end) = 0;
};

struct ISessionClip : IUnknown {
    static constexpr IID iid = MakeGuid("{6B0E3E6A-3C59-4E0B-9A4E-52D7C1B8A203}");
    virtual HRESULT GetTrack(ISessionTrack** track) = 0;
    // Length of the clip's audio in frames.
    virtual HRESULT GetLength(LONGLONG* frames) = 0;
    // The clip takes this audio object as its content.
    virtual HRESULT SetAudio(IUnknown* audio) = 0;
};
