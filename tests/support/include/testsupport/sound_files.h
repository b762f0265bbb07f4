#pragma once
// Sound files as tests make and check them, through libsndfile: a WAV file
// of given samples (with tags), and what a file holds as libsndfile reads it.
#include <sndfile.h>

#include <string>
#include <vector>

// A new WAV file at `path` open for writing `channels` channels at `rateHz`
// in the sample format `subtype` (SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, ...),
// tagged with the title and artist when they are not empty; null when it
// cannot be made. The caller closes it with sf_close.
SNDFILE* CreateWavFile(const std::string& path, int rateHz, int channels, int subtype,
                       const std::string& title = {}, const std::string& artist = {});

// Writes `samples` (interleaved floats, full scale 1) as a 16-bit WAV file
// with the tags when given; fails the current test when the file cannot be
// made.
void WritePcm16Wav(const std::string& path, int rateHz, int channels, const std::vector<float>& samples,
                   const std::string& title = {}, const std::string& artist = {});

// What libsndfile reads from a file: its format, its samples (interleaved
// floats) and its title and artist; ok false when it cannot read the file.
struct SoundFileFacts {
    bool ok = false;
    int rate = 0, channels = 0;
    long long frames = 0;
    std::vector<float> samples;
    std::string title, artist;
};
SoundFileFacts ReadSoundFile(const std::string& path);
