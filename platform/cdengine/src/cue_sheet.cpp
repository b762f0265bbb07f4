// ".cue" sheets: one statement a line. Files follow one another on the disc;
// INDEX times count from the start of their file; the audio between two
// index points belongs to the earlier one's track. PREGAP silence comes
// before its track's INDEX 01, POSTGAP silence after its track's audio, and
// both move every later track.
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "sheet_support.h"

namespace sv::cd::sheet {
namespace {

// How a track type is kept in its file. sectorBytes turns the sectors counted by INDEX times into
// byte offsets, and data decides how CloseFile rounds the rest of a file.
struct Mode {
    const char* name;
    std::uint32_t sectorBytes;
    bool data;
};
// CueReader holds pointers to these entries; the table outlives every reader, so they stay valid
// when a Track is replaced. Names are in capitals because Statement passes the type through Upper.
constexpr Mode kModes[] = {
    {"AUDIO", 2352, false},      {"CDG", 2448, false},        {"MODE1/2048", 2048, true}, {"MODE1/2352", 2352, true},
    {"MODE2/2048", 2048, true},  {"MODE2/2324", 2324, true},  {"MODE2/2336", 2336, true}, {"MODE2/2352", 2352, true},
    {"CDI/2336", 2336, true},    {"CDI/2352", 2352, true},
};

// A pack has 18 bytes, a one-byte sequence number and one of 8 blocks, so a full set takes 8 * 256
// * 18 = 36864 bytes and fits.
constexpr std::size_t kMaxCDTextFileBytes = 64 * 1024;

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// The words of a line; a quoted string is one word without its quotes.
std::vector<std::string> SplitLine(const std::string& line, int number)
{
    // A quote opens a quoted word only where a word starts; inside a bare word it is an ordinary
    // character. Backslashes escape nothing, and "" gives an empty word.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                throw SheetError(number, "A quoted text is not closed.");
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// A track or index number: one or two digits; -1 for anything else.
int TwoDigits(const std::string& text)
{
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // No more than two digits get here, so stoi can neither overflow nor throw.
    return std::stoi(text);
}


// Builds the disc layout while the statements arrive in order. Each index moves a cursor through
// the current file and hands the sectors passed over to m_layout; what is left goes there when the
// next FILE or Finish closes the file. Silence is added at the same points, so the layout's
// position at INDEX 01 is the track's start on the disc. Any broken rule throws SheetError with
// the line. Finish must be called once after the last statement, or the last track loses its
// remaining audio.
class CueReader {
public:
    CueReader(const std::string& path, DiscSheet& sheet, bool utf8)
        : m_path(path), m_sheet(sheet), m_layout(sheet), m_utf8(utf8)
    {
    }

    // Needs at least one word; ParseCueSheet skips blank lines. Keywords match in any case.
    void Statement(const std::vector<std::string>& words, int line)
    {
        m_line = line;
        const std::string key = Upper(words[0]);
        // n counts the keyword too, so need(3) asks for two values.
        const auto need = [&](std::size_t n) {
            if (words.size() < n)
                throw SheetError(line, key + " lacks a value.");
        };
        if (key == "REM" || key == "CATALOG" || key == "FLAGS") {
            return;
        } else if (key == "FILE") {
            // A file name with spaces must be quoted: in FILE my disc.bin BINARY the third word is
            // disc.bin, which is then refused as a file type.
            need(3);
            OpenFile(words[1], Upper(words[2]));
        } else if (key == "TRACK") {
            need(3);
            BeginTrack(words[1], Upper(words[2]));
        } else if (key == "INDEX") {
            need(3);
            Index(words[1], words[2]);
        } else if (key == "PREGAP" || key == "POSTGAP") {
            need(2);
            if (!m_track)
                throw SheetError(line, key + " comes before the first TRACK.");
            std::uint64_t sectors = 0;
            if (!ParseMsf(words[1], sectors))
                throw SheetError(line, "\"" + words[1] + "\" is not a time (mm:ss:ff).");
            if (key == "PREGAP") {
                // INDEX 01 has already added the pregap and recorded the track's start, so a later
                // PREGAP could not take effect. POSTGAP may come after the indexes, as it is not
                // used until the next track's first index or Finish.
                if (m_track->hadIndex1)
                    throw SheetError(line, "PREGAP comes after INDEX 01.");
                m_track->pregap = sectors;
            } else {
                m_track->postgap = sectors;
            }
        } else if (key == "ISRC") {
            need(2);
            if (m_track)
                m_sheet.text.SetItem(0x8E, m_track->number, TextToUtf8(words[1], m_utf8));
        } else if (key == "CDTEXTFILE") {
            need(2);
            std::string bytes, error;
            if (!ReadSheetFile(ResolvePath(m_path, words[1]), kMaxCDTextFileBytes, bytes, error))
                throw SheetError(line, error);
            // Adds to the same text store as the ISRC and text statements of the sheet.
            ReadCDTextPacks(bytes, m_sheet.text);
        } else if (const int pack = CDTextPackType(key)) {
            need(2);
            // An unquoted text was split into words; they are joined again with single spaces, so
            // a run of spaces shrinks to one. Before the first TRACK the text goes to number 0,
            // the disc itself.
            std::string value = words[1];
            for (std::size_t i = 2; i < words.size(); ++i)
                value += " " + words[i];
            m_sheet.text.SetItem(pack, m_track ? m_track->number : 0, TextToUtf8(value, m_utf8));
        } else {
            throw SheetError(line, "\"" + words[0] + "\" is not a statement of a cue sheet.");
        }
    }

    void Finish(int lastLine)
    {
        m_line = lastLine;
        // The last track's remaining audio has to be in the layout before its postgap.
        CloseFile();
        if (m_track && m_track->postgap) {
            m_layout.AddSilence(m_track->postgap * kSectorFrames);
        }
        // This check must precede the next one: only Index adds tracks, and it requires m_track,
        // so a filled list means m_track can be dereferenced.
        if (m_sheet.tracks.empty())
            throw SheetError(lastLine, "The sheet lists no track.");
        if (!m_track->hadIndex1)
            throw SheetError(lastLine, "Track " + std::to_string(m_track->number) + " has no INDEX 01.");
        m_layout.Finish(lastLine);
    }

private:
    struct File {
        std::string path;
        AudioFile audio;
        bool bigEndian = false;
        std::uint64_t cursorSector = 0; // file sectors handed to the layout
        // Kept apart from cursorSector because tracks of one file may differ in sector size: after
        // 100 sectors of MODE1/2048 it is 204800, and a following AUDIO track goes on from there
        // in steps of 2352.
        std::uint64_t cursorByte = 0;
    };
    struct Track {
        int number = 0;
        const Mode* mode = nullptr;
        // Set by the track's first index, 00 or 01, which ends the earlier track's audio;
        // hadIndex1 is set when the track is entered in the sheet.
        bool hadIndex = false;
        bool hadIndex1 = false;
        std::uint64_t pregap = 0;
        std::uint64_t postgap = 0;
    };

    void OpenFile(const std::string& name, const std::string& type)
    {
        // Has to run while m_owner still names the track that the old file's rest belongs to.
        CloseFile();
        File f;
        f.path = ResolvePath(m_path, name);
        if (type == "BINARY" || type == "MOTOROLA") {
            f.audio = ProbeAudioFile(f.path, m_line);
            // A raw file is raw whatever it starts with.
            f.audio.dataOffset = 0;
            f.audio.hasHeader = false;
            f.bigEndian = type == "MOTOROLA";
        } else if (type == "WAVE" || type == "AIFF") {
            f.audio = ProbeAudioFile(f.path, m_line);
            // Only the presence of a header is checked here. The byte order comes from the file
            // itself, not from the type word.
            if (!f.audio.hasHeader)
                throw SheetError(m_line, "The file " + f.path + " is not a " + type + " file.");
            f.bigEndian = f.audio.bigEndian;
        } else {
            throw SheetError(m_line, "Files of the type " + type + " cannot be read.");
        }
        m_file = f;
        // The audio before the first index of the file still belongs to the
        // track that came before.
        m_owner = m_track ? m_track->mode : nullptr;
    }

    // The rest of the file goes to the track it belongs to.
    void CloseFile()
    {
        if (!m_file)
            return;
        const File& f = *m_file;
        // With no owner, no index has claimed the audio and it is dropped. The byte test also
        // guards the subtraction, since Advance may leave cursorByte past the end when the last
        // sector is incomplete.
        if (m_owner && f.audio.dataBytes > f.cursorByte) {
            const std::uint64_t rest = f.audio.dataBytes - f.cursorByte;
            // Data is rounded up to whole sectors: 5000 bytes left of MODE1/2048 give (5000 +
            // 2047) / 2048 = 3. Audio keeps its exact length at 4 bytes a frame; for CDG the
            // result is scaled by the larger sector, 2448 / 4 = 612.
            const std::uint64_t frames =
                m_owner->data ? (rest + m_owner->sectorBytes - 1) / m_owner->sectorBytes * kSectorFrames
                              : rest / 4 * kSectorFrames / (m_owner->sectorBytes / 4);
            m_layout.AddFile(f.path, f.audio.dataOffset + f.cursorByte, frames, m_owner->sectorBytes, f.bigEndian);
        }
        // An audio rest can end inside a sector, while track starts are counted in whole ones.
        m_layout.PadToSector();
        m_file.reset();
    }

    void BeginTrack(const std::string& numberText, const std::string& type)
    {
        if (!m_file)
            throw SheetError(m_line, "TRACK comes before the first FILE.");
        const int number = TwoDigits(numberText);
        if (number < 1)
            throw SheetError(m_line, "\"" + numberText + "\" is not a track number.");
        // The first track may have any number from 1 to 99; after it, numbers must rise by one.
        if (m_track && number != m_track->number + 1)
            throw SheetError(m_line, "Track " + numberText + " does not follow track " +
                                         std::to_string(m_track->number) + ".");
        if (m_track && !m_track->hadIndex1)
            throw SheetError(m_line, "Track " + std::to_string(m_track->number) + " has no INDEX 01.");
        const Mode* mode = nullptr;
        for (const Mode& m : kModes)
            if (type == m.name)
                mode = &m;
        if (!mode)
            throw SheetError(m_line, "Tracks of the type " + type + " cannot be read.");
        // This stops CDG, whose sectors have 2448 bytes. The same type passes from a BINARY file,
        // where hasHeader was cleared.
        if (!mode->data && m_file->audio.hasHeader && mode->sectorBytes != kSectorBytes)
            throw SheetError(m_line, "A " + type + " track cannot come from a WAVE or AIFF file.");
        // Its postgap is still due, at the first index of the new track.
        m_previous = m_track;
        m_track = Track{number, mode};
    }

    void Index(const std::string& numberText, const std::string& time)
    {
        if (!m_track)
            throw SheetError(m_line, "INDEX comes before the first TRACK.");
        const int number = TwoDigits(numberText);
        if (number < 0)
            throw SheetError(m_line, "\"" + numberText + "\" is not an index number.");
        std::uint64_t at = 0;
        if (!ParseMsf(time, at))
            throw SheetError(m_line, "\"" + time + "\" is not a time (mm:ss:ff).");
        // m_file is set here because BeginTrack requires a file and OpenFile replaces it. For
        // INDEX 02 and above this is the only position check, as they do not move the cursor.
        if (at < m_file->cursorSector)
            throw SheetError(m_line, "The index lies before the one above it.");
        if (!m_track->hadIndex) {
            if (number > 1)
                throw SheetError(m_line, "INDEX " + numberText + " comes before INDEX 01.");
            // The sectors before a track's first index are read in the earlier track's mode. Only
            // when no track owns them does the new track's mode apply.
            Advance(at, m_owner ? m_owner : m_track->mode);
            if (m_previous && m_previous->postgap)
                m_layout.AddSilence(m_previous->postgap * kSectorFrames);
            m_owner = m_track->mode;
            m_track->hadIndex = true;
        }
        if (number == 1) {
            if (m_track->hadIndex1)
                throw SheetError(m_line, "Track " + std::to_string(m_track->number) + " has two INDEX 01.");
            // Takes the stretch from INDEX 00, or nothing if INDEX 01 came first. Example with one
            // file and track 1 at 0: INDEX 00 03:58:00 is sector 17850 and INDEX 01 04:00:00 is
            // 18000; PREGAP 00:02:00 adds 150, so track 2 starts at 18150.
            Advance(at, m_track->mode);
            m_layout.AddSilence(m_track->pregap * kSectorFrames);
            m_track->hadIndex1 = true;
            m_sheet.tracks.push_back({m_track->number, m_track->mode->data,
                                      std::uint32_t(m_layout.Position() / kSectorFrames)});
        } else if (number == 0 && m_track->hadIndex1) {
            throw SheetError(m_line, "INDEX 00 comes after INDEX 01.");
        }
    }

    // The file's sectors up to `sector` (from its start), as `mode` keeps them.
    void Advance(std::uint64_t sector, const Mode* mode)
    {
        File& f = *m_file;
        // Keeps the unsigned subtraction below from wrapping.
        if (sector < f.cursorSector)
            throw SheetError(m_line, "The index lies before the one above it.");
        const std::uint64_t sectors = sector - f.cursorSector;
        const std::uint64_t bytes = sectors * mode->sectorBytes;
        // An incomplete last sector counts as whole: with 5000 bytes of MODE1/2048, sector 3
        // (6144) is within the limit of 7047 and sector 4 (8192) is refused.
        if (f.cursorByte + bytes > f.audio.dataBytes + mode->sectorBytes - 1)
            throw SheetError(m_line, "The index lies past the end of " + f.path + ".");
        m_layout.AddFile(f.path, f.audio.dataOffset + f.cursorByte, sectors * kSectorFrames, mode->sectorBytes,
                         f.bigEndian);
        f.cursorSector = sector;
        f.cursorByte += bytes;
    }

    // Held by reference, like the sheet, so both must outlive the reader.
    const std::string& m_path;
    DiscSheet& m_sheet;
    LayoutBuilder m_layout;
    bool m_utf8;
    int m_line = 0;
    std::optional<File> m_file;
    std::optional<Track> m_track;
    std::optional<Track> m_previous;
    // Mode of the track that the file's next sectors belong to. It lags behind m_track between
    // TRACK and its first index, and is null until a track can claim audio.
    const Mode* m_owner = nullptr;
};

} // namespace

void ParseCueSheet(const std::string& path, const std::string& text, DiscSheet& sheet)
{
    // A UTF-8 byte order mark would otherwise stick to the first keyword.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    CueReader reader(path, sheet, IsUtf8(text));
    int number = 0;
    // With <=, an empty text still gives one blank line, and Finish then reports that no track is
    // listed.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // UTF-16 sheets also end here, as their ASCII characters contain zero bytes.
        if (line.find('\0') != std::string::npos)
            throw SheetError(number, "The sheet is not text.");
        if (const auto words = SplitLine(line, number); !words.empty())
            reader.Statement(words, number);
        start = end + 1;
    }
    reader.Finish(number);
}

} // namespace sv::cd::sheet
