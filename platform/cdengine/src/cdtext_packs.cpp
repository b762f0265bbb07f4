// Binary CD-Text files (as a cue sheet's CDTEXTFILE names them): 18-byte
// packs (type, track, sequence, block and character position, 12 bytes of
// text, CRC), after an optional 4-byte size header. The texts of one type
// run on from pack to pack, one NUL-ended string per track from the first
// pack's track; a lone tab repeats the string before. Only block 0 (the first
// language) in single-byte characters is read; its texts are Latin-1.
#include <map>

#include "sheet_support.h"

namespace sv::cd::sheet {

void ReadCDTextPacks(const std::string& bytes, CCDText& text)
{
    constexpr std::size_t kPack = 18;
    std::size_t at = bytes.size() % kPack == 4 ? 4 : 0;
    struct Run {
        int firstTrack = -1;
        std::string text;
    };
    std::map<int, Run> runs;
    for (; bytes.size() - at >= kPack; at += kPack) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const int type = p[0];
        const bool doubleByte = (p[3] & 0x80) != 0;
        const int block = (p[3] >> 4) & 0x07;
        if (type < 0x80 || type > 0x8E || type == 0x88 || type == 0x89 || block != 0 || doubleByte)
            continue;
        Run& run = runs[type];
        if (run.firstTrack < 0)
            run.firstTrack = p[1] & 0x7F;
        run.text.append(reinterpret_cast<const char*>(p + 4), 12);
    }
    for (auto& [type, run] : runs) {
        std::string& s = run.text;
        std::size_t pos = 0;
        if (type == 0x87) // the genre's code comes before its text
            pos = 2;
        int track = run.firstTrack;
        std::string previous;
        while (pos < s.size() && track <= 99) {
            std::size_t end = s.find('\0', pos);
            if (end == std::string::npos)
                end = s.size();
            std::string item = s.substr(pos, end - pos);
            if (item == "\t")
                item = previous;
            if (!item.empty())
                text.SetItem(type, track, TextToUtf8(item, false));
            previous = item;
            pos = end + 1;
            ++track;
            if (type == 0x87 || type == 0x86)
                break; // the disc's alone
        }
    }
}

} // namespace sv::cd::sheet
