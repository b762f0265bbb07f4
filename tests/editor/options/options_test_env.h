#pragma once
// The toolkit and the engine set up once for the options tests, with the
// event pump, folders and files of testsupport/engine_env.h.
#include <string>

#include "testsupport/engine_env.h"

// A 16-bit WAV file of `frames` frames of a quiet tone.
inline bool WriteWav(const std::string& path, int rate, int channels, long frames)
{
    return WriteToneWav(path, rate, channels, frames, 2000.0);
}
