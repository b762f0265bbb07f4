#pragma once
// The rules of track splitting and region export, apart from the document:
// the state machine that finds tracks in a row of block levels, the shape of
// a loop's cross-fade, and the file names of exported regions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appcore/Section.h"

// Finds tracks in a recording judged in blocks: a block is quiet when its
// level is below the threshold. A track ends at a pause of at least
// `minPauseBlocks` quiet blocks once it is at least `minTrackBlocks` long
// (without the pause); shorter pauses and shorter pieces join the track.
// Silence before the first and after the last track belongs to no track.
class CTrackFinder {
public:
    CTrackFinder(std::int64_t minPauseBlocks, std::int64_t minTrackBlocks, float threshold);
    // The next block's level (the largest magnitude over its channels).
    void Feed(float level);
    // Ends the walk after the last block; appends the tracks found, as
    // [first block, end block), to `tracks`.
    void Finish(std::vector<CSection>& tracks);

private:
    std::int64_t m_nMinPause;
    std::int64_t m_nMinTrack;
    float m_fThreshold;
    std::int64_t m_nBlock = 0;
    bool m_bInPause = true;
    std::int64_t m_nPauseLength = 0;
    std::int64_t m_nTrackStart = -1;
    std::vector<CSection> m_found;
};

// Frames per judged block at `rate`: rate / 100, at least 10.
std::int64_t TrackBlockFrames(int rate);

// The fade of a loop's cross-fade over `h` frames of `channels` channels:
// for frame i, x = i / h and f = sqrt (equal power) or the identity,
// c[i] = a[i] f(x) + c[i] f(1 - x) and d[i] = d[i] f(x) + b[i] f(1 - x).
// The four blocks hold h frames each, interleaved.
void CrossfadeBlocks(const float* a, const float* b, float* c, float* d, std::int64_t h, int channels, bool equalPower);
// The fade length of a loop [s, e) in a document of `length` frames:
// (e - s) x percent / 100, then at most s and at most length - e; 0 when
// the loop is empty or leaves the document.
std::int64_t CrossfadeLength(std::int64_t s, std::int64_t e, std::int64_t length, int percent);

// A region name made fit for a file name: path separators, "..", and
// control characters removed, leading and trailing blanks and dots trimmed;
// "Region" and the region's number when nothing is left.
std::string SafeRegionName(const std::string& name, int number);
// The file of a region: folder + "/" + prefix + name + "." + extension, or,
// while `exists` says a file is there, with "_2", "_3", ... before the dot.
// The prefix is made safe like a name (but may be empty). Empty when no
// free name is found.
std::string RegionFilePath(const std::string& folder, const std::string& prefix, const std::string& safeName,
                           const std::string& extension, const std::function<bool(const std::string&)>& exists);
