#pragma once
// Reads frames of a source at any position, also before its start or past
// its end: what lies outside the source reads as zeros. One block array is
// reused for every read. Used by one thread (the task's worker).
#include <cstdint>

#include "com/unknown.h"
#include "engine/audio_stream.h"

class CFrameReader {
public:
    CFrameReader() = default;
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;
    ~CFrameReader();

    // Opens a private reader of a source of `channels` and `length` frames.
    bool Open(IAudioSource* source, int channels, std::int64_t length);
    void Close();

    // `frames` frames from `position` into dst (frames x channels floats,
    // interleaved). False when the source failed a seek or read that was
    // needed; dst then holds zeros where nothing was read.
    bool ReadFrames(std::int64_t position, int frames, float* dst);
    // Up to `frames` frames from `position` (inside the source) into dst, as
    // the source hands them out: the frames read (0 at its end), -1 when a
    // seek or read failed.
    std::int64_t ReadAvailable(std::int64_t position, std::int64_t frames, float* dst);

private:
    bool ReadInto(std::int64_t position, std::int64_t frames, float* dst);

    CComPtr<IAudioSource> m_pSource;
    AUDIOREADER m_reader = 0;
    int m_nChannels = 0;
    std::int64_t m_nLength = 0;
    std::int64_t m_nNext = -1; // where the reader stands, -1 unknown
    SAFEARRAY* m_pBlock = nullptr;
};
