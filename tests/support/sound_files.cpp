/*
 * Writes and reads test sound files through libsndfile. The 16-bit writer builds on CreateWavFile,
 * while ReadSoundFile loads a whole file as floats whatever its sample format.
 */
#include "testsupport/sound_files.h"

#include <gtest/gtest.h>

SNDFILE* CreateWavFile(const std::string& path, int rateHz, int channels, int subtype, const std::string& title,
                       const std::string& artist)
{
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // Tags are set before any audio is written, which lets libsndfile place them ahead of the
    // samples.
    if (f && !title.empty())
        sf_set_string(f, SF_STR_TITLE, title.c_str());
    if (f && !artist.empty())
        sf_set_string(f, SF_STR_ARTIST, artist.c_str());
    return f;
}

void WritePcm16Wav(const std::string& path, int rateHz, int channels, const std::vector<float>& samples,
                   const std::string& title, const std::string& artist)
{
    SNDFILE* f = CreateWavFile(path, rateHz, channels, SF_FORMAT_PCM_16, title, artist);
    ASSERT_NE(f, nullptr) << path;
    // A frame holds one sample per channel, so 6 stereo floats make 3 frames. An incomplete last
    // frame is dropped, and channels must not be 0.
    const auto frames = sf_count_t(samples.size() / std::size_t(channels));
    EXPECT_EQ(sf_writef_float(f, samples.data(), frames), frames) << path;
    sf_close(f);
}

SoundFileFacts ReadSoundFile(const std::string& path)
{
    SoundFileFacts facts;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return facts;
    facts.ok = true;
    facts.rate = info.samplerate;
    facts.channels = info.channels;
    facts.frames = info.frames;
    facts.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, facts.samples.data(), info.frames);
    // A missing tag gives null and leaves the field empty. The text is copied before sf_close
    // because it belongs to the open file.
    if (const char* t = sf_get_string(f, SF_STR_TITLE))
        facts.title = t;
    if (const char* a = sf_get_string(f, SF_STR_ARTIST))
        facts.artist = a;
    sf_close(f);
    return facts;
}
