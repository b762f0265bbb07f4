// Fuzz entry: the disc-information file the editor hands over (or anyone
// puts where a cover is opened). It is read into a cover or refused with one
// message; a refused file changes nothing, a read one gives a cover that
// saves.
#include <cstdlib>
#include <string>

#include "doc_test_support.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzDiscInfo)(const std::uint8_t* data, std::size_t size)
{
    const std::string path = SvFuzzInputPath("handover.xml");
    if (path.empty())
        return 0;
    WriteFileBytes(path, Bytes(data, data + size));
    DocRecorder recorder;
    CPlakoraDoc doc(recorder.Hooks());
    const BOOL read = doc.OnOpenDocument(path);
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
