#pragma once
// What engine objects know of each other: their content as a shared sequence.
#include "com/unknown.h"
#include "engine/audio_format.h"
#include "sequence.h"

namespace sv::engine {

// Answered by every engine object that holds frames (document audio, storage
// sources, silence). Lets another engine object take the content by
// reference instead of reading it. In-process only.
struct IEngineData : IUnknown {
    static constexpr IID iid = MakeGuid("{377F8C83-5311-4339-8260-4BD6A341D833}");
    // The content as it is now, and its format.
    virtual SequenceRef GetSequence(AUDIOFORMAT* format) = 0;
};

// Frames [start, start + length) of any source as pieces for a sequence with
// `channels` channels at `bits`: pieces of engine objects with the same
// layout are shared, anything else is read and stored anew in `store`.
// On success *sourceFormat receives the source's format.
HRESULT PiecesFromSource(IUnknown* source, LONGLONG start, LONGLONG length, int channels, int bits,
                         const std::shared_ptr<class BlockStore>& store, std::vector<Segment>& pieces,
                         AUDIOFORMAT* sourceFormat);

} // namespace sv::engine
