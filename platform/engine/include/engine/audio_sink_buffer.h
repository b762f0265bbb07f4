#pragma once
// A sink that lends room in its own memory.
#include "engine/audio_stream.h"

// Lets a decoder write frames where the sink keeps them instead of handing
// over a block to be copied. The temporary storage answers it; in-process
// only. Calls follow the sink's SetFormat and Begin, from one writer at a
// time; a Begin, Write, End or GetSource of the sink takes back room that is
// lent, and its pointer must not be used after that.
struct IAudioSinkBuffer : IUnknown {
    static constexpr IID iid = MakeGuid("{4E25863C-9358-4C98-A3A7-742139B8A2EE}");

    // Room for up to `frames` interleaved frames at *buffer, *room frames of
    // it (at least 1, fewer than asked when less is left before the sink's
    // next internal edge). The room stays lent until CommitBuffer.
    // E_NOTIMPL when the sink cannot lend (the writer then uses Write).
    virtual HRESULT LendBuffer(LONGLONG frames, float** buffer, LONGLONG* room) = 0;
    // The first `frames` frames of the lent room hold samples (0 gives the
    // room back unused); they are appended as Write would.
    virtual HRESULT CommitBuffer(LONGLONG frames) = 0;
};
inline constexpr IID IID_IAudioSinkBuffer = IAudioSinkBuffer::iid;
