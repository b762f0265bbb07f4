#pragma once
// CCDTrack: one track of a CD project. Lengths and positions are samples at
// 44,100 Hz (one CD frame), whatever the rate of the source.
#include <array>
#include <cstdint>
#include <string>

#include "cdproject/CDTextInfo.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"

// The rate every length of a project is counted in.
inline constexpr std::int64_t kCDSampleRate = 44100;
// Index positions a track holds at most (the array keeps one more for the
// end mark).
inline constexpr int kMaxTrackIndexes = 98;

class CCDTrack {
public:
    CCDTrack() { m_indexes.fill(-1); }

    // Length of the track's audio.
    std::int32_t m_nLength = 0;
    // Silence before the track; 0 for new tracks.
    std::int32_t m_nPause = 0;
    // Full path of the source file (UTF-8); empty for audio held in memory.
    std::string m_strSource;
    // Audio held in memory (dropped from an editing window or made from
    // regions); null for file tracks.
    CComPtr<IAudioSource> m_pAudio;
    CCDTextInfo m_cdText;
    // Index positions from the start of the track's audio, ascending; the
    // first unused entry holds -1.
    std::array<std::int32_t, kMaxTrackIndexes + 1> m_indexes;

    // The used index positions, in order.
    int GetIndexCount() const
    {
        int n = 0;
        while (n < kMaxTrackIndexes && m_indexes[size_t(n)] >= 0)
            ++n;
        return n;
    }
};
