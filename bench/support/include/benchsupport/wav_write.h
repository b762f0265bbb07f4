#pragma once
// A WAV file a bench writes its material into, through libsndfile (a bench
// that includes this links it).
#include <string>

#include <sndfile.h>

// A new WAV file at `path` open for writing `channels` channels at `rateHz`
// in the sample format `subtype` (SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, ...);
// null when it cannot be created. The caller closes it with sf_close.
inline SNDFILE* CreateWav(const std::string& path, int rateHz, int channels, int subtype)
{
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    return sf_open(path.c_str(), SFM_WRITE, &info);
}
