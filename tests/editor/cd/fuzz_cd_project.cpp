// Fuzz entry: any bytes as a CD project file. Reading either fails and
// leaves the contents alone or gives tracks that keep the file's rules, and
// what was read writes and reads back to the same tracks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cdproject/CDProjectFile.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CCDProjectContents contents;
    contents.cdText.m_strComposer = "kept";
    if (!ReadCDProjectXml(reinterpret_cast<const char*>(data), size, contents)) {
        Check(contents.tracks.empty() && contents.cdText.m_strComposer == "kept");
        return 0;
    }
    for (const CCDTrack& track : contents.tracks) {
        Check(track.m_nLength >= 0 && track.m_nPause >= 0);
        const int n = track.GetIndexCount();
        Check(n <= kMaxTrackIndexes && track.m_indexes[size_t(n)] == -1);
        for (int i = 0; i < n; ++i)
            Check(track.m_indexes[size_t(i)] >= 0 && track.m_indexes[size_t(i)] <= track.m_nLength &&
                  (i == 0 || track.m_indexes[size_t(i)] > track.m_indexes[size_t(i - 1)]));
    }
    const std::string text = BuildCDProjectXml(contents.cdText, contents.tracks);
    CCDProjectContents again;
    Check(ReadCDProjectXml(text.data(), text.size(), again));
    Check(again.tracks.size() == contents.tracks.size());
    // TinyXML writes "&#x" in a text as it stands, so such texts read back
    // decoded; all other texts must come back unchanged.
    const bool plainTexts = text.find("&#x") == std::string::npos;
    Check(!plainTexts || again.cdText == contents.cdText);
    for (size_t i = 0; i < again.tracks.size(); ++i) {
        Check(again.tracks[i].m_nLength == contents.tracks[i].m_nLength);
        Check(again.tracks[i].m_nPause == contents.tracks[i].m_nPause);
        Check(again.tracks[i].m_indexes == contents.tracks[i].m_indexes);
        Check(!plainTexts || again.tracks[i].m_cdText == contents.tracks[i].m_cdText);
    }
    return 0;
}
