// Fuzz entry: the disc-information file the editor hands over (or anyone
// puts where a cover is opened). It is read into a cover or refused with one
// message; a refused file changes nothing, a read one gives a cover that
// saves.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "doc_test_support.h"
#include "testsupport/fuzz.h"

namespace {

const std::string& InputPath()
{
    static const std::string path = [] {
        std::string folder;
        if (const char* home = std::getenv("SONAVELLE_HOME")) {
            folder = home;
        } else {
            std::string pattern = "/tmp/sv-fuzz-discinfo-XXXXXX";
            folder = ::mkdtemp(pattern.data()) ? pattern : "";
        }
        return folder.empty() ? std::string() : folder + "/handover.xml";
    }();
    return path;
}

} // namespace

SV_FUZZ_ENTRY(FuzzDiscInfo)(const std::uint8_t* data, std::size_t size)
{
    if (InputPath().empty())
        return 0;
    WriteFileBytes(InputPath(), Bytes(data, data + size));
    DocRecorder recorder;
    CPlakoraDoc doc(recorder.Hooks());
    const BOOL read = doc.OnOpenDocument(InputPath());
    if (!read) {
        if (recorder.errors.size() != 1 || !doc.m_tracks.empty())
            std::abort(); // refused: one message, nothing taken
        return 0;
    }
    (void)SaveToBytes(doc);
    (void)doc.ExpandPlaceholders("<disctitle> <tracktitles> <trackartists> <trackplaytimes>");
    return 0;
}

SV_FUZZ_REPLAY_TEST(DiscInfoFuzz, FuzzDiscInfo, "tests/cover/disc_info_corpus")
