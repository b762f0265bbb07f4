#pragma once
// A three-hour stereo recording made of material nobody on the project made:
// every MIDI piece of a Debian package rendered by fluidsynth, and speech from
// espeak-ng, played one after another, round after round, each round at
// another speed and level until three hours are filled. Every block of the
// result holds different samples, so the wave display meets summaries as
// scattered as a real recording's.
//
// The rendered pieces are kept in a folder of the user's own (under
// $XDG_CACHE_HOME, else ~/.cache) so later runs skip the rendering; the
// recording itself is built into the engine's temporary storage at 16 bits
// (about 1.9 GB of temporary disk while it lives).
#include <cstdint>
#include <string>

#include "com/com.h"
#include "engine/engine.h"

namespace bench {

// The recording (one per process, made on first use); null with a message
// on stderr when a tool or the material is missing.
IAudioData* RealRecording(std::int64_t seconds);

} // namespace bench
