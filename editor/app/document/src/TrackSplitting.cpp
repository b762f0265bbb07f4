/*
 * Splits a recording into tracks at its pauses and supplies the fades and file names for cutting
 * regions. CTrackFinder takes one level per block through Feed, in order, and Finish closes the
 * last track and hands over the sections, counted in blocks. The remaining functions keep no
 * state.
 */
#include "appdoc/TrackSplitting.h"

#include <algorithm>
#include <cmath>

#include "win32/paths.h"
#include "win32/safe_file_name.h"

CTrackFinder::CTrackFinder(std::int64_t minPauseBlocks, std::int64_t minTrackBlocks, float threshold)
    : m_nMinPause(minPauseBlocks), m_nMinTrack(minTrackBlocks), m_fThreshold(threshold)
{
}

void CTrackFinder::Feed(float level)
{
    const std::int64_t i = m_nBlock++;
    const bool quiet = std::max(level, 0.0f) < m_fThreshold;
    if (quiet) {
        if (!m_bInPause) {
            // The first quiet block is not counted.
            m_bInPause = true;
            m_nPauseLength = 0;
        } else {
            ++m_nPauseLength;
        }
        return;
    }
    if (!m_bInPause)
        return;
    // A track starts only where a pause ends.
    if (m_nTrackStart < 0) {
        m_nTrackStart = i;
    } else if (i - m_nTrackStart - m_nPauseLength >= m_nMinTrack && m_nPauseLength >= m_nMinPause) {
        m_found.emplace_back(m_nTrackStart, i - m_nPauseLength);
        m_nTrackStart = i;
    }
    m_bInPause = false;
    m_nPauseLength = 0;
}

void CTrackFinder::Finish(std::vector<CSection>& tracks)
{
    const std::int64_t blocks = m_nBlock;
    // Trailing quiet is cut off here whatever its length; only the track minimum applies.
    if (m_nTrackStart >= 0 && blocks - m_nTrackStart - m_nPauseLength >= m_nMinTrack)
        m_found.emplace_back(m_nTrackStart, blocks - m_nPauseLength);
    tracks.insert(tracks.end(), m_found.begin(), m_found.end());
    m_found.clear();
}

// One hundredth of a second, 441 frames at 44100 Hz, but at least 10 frames.
std::int64_t TrackBlockFrames(int rate) { return std::max<std::int64_t>(10, rate / 100); }

// Works in place on interleaved samples: c moves from itself towards a, while d moves from b
// towards itself. With h at 4, x runs 0, 0.25, 0.5, 0.75 and never reaches 1.
void CrossfadeBlocks(const float* a, const float* b, float* c, float* d, std::int64_t h, int channels, bool equalPower)
{
    for (std::int64_t i = 0; i < h; ++i) {
        const double x = double(i) / double(h);
        const float fx = float(equalPower ? std::sqrt(x) : x);
        const float f1 = float(equalPower ? std::sqrt(1.0 - x) : 1.0 - x);
        for (int ch = 0; ch < channels; ++ch) {
            const std::int64_t k = i * channels + ch;
            c[k] = a[k] * fx + c[k] * f1;
            d[k] = d[k] * fx + b[k] * f1;
        }
    }
}

std::int64_t CrossfadeLength(std::int64_t s, std::int64_t e, std::int64_t length, int percent)
{
    if (s < 0 || e <= s || e > length || percent <= 0)
        return 0;
    // The fade must fit before s and after e: for 1000 to 5000 in 5300 frames, 10 percent gives
    // 400, cut to 300.
    std::int64_t h = (e - s) * percent / 100;
    h = std::min(h, s);
    h = std::min(h, length - e);
    return std::max<std::int64_t>(h, 0);
}

std::string SafeRegionName(const std::string& name, int number)
{
    std::string out = SafeFileNamePart(name);
    if (out.empty())
        out = "Region" + std::to_string(number);
    return out;
}

// Only the prefix is cleaned here, so safeName must already be fit for a file name. Taken paths
// get "_2", "_3" and so on up to "_100000"; after that the answer is empty.
std::string RegionFilePath(const std::string& folder, const std::string& prefix, const std::string& safeName,
                           const std::string& extension, const std::function<bool(const std::string&)>& exists)
{
    const std::string cleanPrefix = SanitizeFileNamePart(prefix);
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    base += cleanPrefix + safeName;
    const std::string dotted = extension.empty() ? std::string() : "." + extension;
    std::string path = base + dotted;
    for (int n = 2; exists && exists(path); ++n) {
        if (n > 100000)
            return std::string();
        path = base + "_" + std::to_string(n) + dotted;
    }
    return path;
}
