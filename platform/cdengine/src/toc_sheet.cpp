// ".toc" sheets of the disc-at-once authoring format: free-form statements
// (one or several to a line, or one over several lines), "//" comments, a
// disc header (CD_DA, CATALOG, CD_TEXT with its LANGUAGE_MAP) and TRACK
// blocks. A track is the concatenation of its SILENCE, ZERO, PREGAP, FILE
// (AUDIOFILE) and DATAFILE parts; START or PREGAP place its index 1.
// Times are "mm:ss:ff" or a count of samples; a DATAFILE length without
// colons counts bytes.
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "sheet_support.h"

namespace sv::cd::sheet {
namespace {

// The smallest unit the reader works on. Numbers arrive as Word tokens and are recognised later by
// their digits; a String carries the line where its quote opened.
struct Token {
    enum Kind { Word, String, Punct } kind;
    std::string text; // a String's text is UTF-8 already
    int line;
};

void AppendLatin1(std::string& out, unsigned char c)
{
    out += TextToUtf8(std::string(1, char(c)), false);
}

// Splits the whole sheet into tokens before any statement is read. The encoding is decided once
// for the entire text, so a single malformed sequence makes all of it count as Latin-1.
std::vector<Token> Tokenize(const std::string& text)
{
    const bool utf8 = IsUtf8(text);
    std::vector<Token> tokens;
    int line = 1;
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size()) {
        const char c = text[i];
        // Tested before the general white space, which would also match a newline and lose the
        // line count.
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '\0') {
            throw SheetError(line, "The sheet is not text.");
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops at the newline and leaves it to the main loop, which counts it.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '{' || c == '}' || c == ':' || c == ',') {
            // A colon is a token of its own, so a time such as 00:02:00 arrives as five tokens
            // that Time() puts back together.
            tokens.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        } else if (c == '"') {
            const int startLine = line;
            std::string raw, value;
            ++i;
            // Runs of plain bytes are converted together, so that UTF-8
            // sequences stay whole; escapes are Latin-1 bytes.
            auto flush = [&] {
                value += TextToUtf8(raw, utf8);
                raw.clear();
            };
            for (;;) {
                if (i >= text.size() || text[i] == '\n')
                    throw SheetError(startLine, "A quoted text is not closed.");
                const char d = text[i++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    raw += d;
                    continue;
                }
                if (i >= text.size())
                    throw SheetError(startLine, "A quoted text is not closed.");
                // The plain bytes collected so far must be converted first, or the escaped
                // character would land ahead of them.
                flush();
                // Up to three octal digits form one byte: \351 is 3 * 64 + 5 * 8 + 1 = 233, which
                // is stored as UTF-8 0xC3 0xA9. Three digits can reach 511, so values above 255
                // are refused.
                if (text[i] >= '0' && text[i] <= '7') {
                    unsigned v = 0;
                    for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
                        v = v * 8 + unsigned(text[i++] - '0');
                    if (v > 0xFF)
                        throw SheetError(startLine, "An escape in a quoted text is out of range.");
                    AppendLatin1(value, static_cast<unsigned char>(v));
                } else {
                    // After a backslash any other character stands for itself, which lets a quote
                    // or a backslash appear in the text.
                    AppendLatin1(value, static_cast<unsigned char>(text[i++]));
                }
            }
            flush();
            tokens.push_back({Token::String, value, startLine});
        } else {
            // The earlier branches have ruled out white space, punctuation, quotes and "//" at
            // this position, so the word has at least one character and the outer loop always
            // advances. A single slash stays part of the word.
            std::size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   std::string_view("{}:,\"").find(text[end]) == std::string_view::npos &&
                   !(text[end] == '/' && end + 1 < text.size() && text[end + 1] == '/'))
                ++end;
            tokens.push_back({Token::Word, text.substr(i, end - i), line});
            i = end;
        }
    }
    return tokens;
}

// A track mode with the number of bytes one of its sectors takes in a file, and whether it marks a
// data track.
struct Mode {
    const char* name;
    std::uint32_t sectorBytes;
    bool data;
};
constexpr Mode kModes[] = {
    {"AUDIO", 2352, false},       {"MODE0", 2336, true},       {"MODE1", 2048, true},
    {"MODE1_RAW", 2352, true},    {"MODE2", 2336, true},       {"MODE2_FORM1", 2048, true},
    {"MODE2_FORM2", 2324, true},  {"MODE2_FORM_MIX", 2332, true}, {"MODE2_RAW", 2352, true},
};
// Added to the sector size when a track statement names RW or RW_RAW: 2352 becomes 2448.
constexpr std::uint32_t kSubChannelBytes = 96;


// A recursive-descent reader over the token list, with m_at as its only cursor. Read() handles the
// disc header and then calls ReadTrack() for each TRACK; that method sends file statements to the
// three file readers, which append segments through m_layout. Track entries and CD-Text go
// straight into m_sheet, the same object m_layout fills. A fault throws SheetError and leaves the
// sheet partly filled.
class TocReader {
public:
    TocReader(const std::string& path, std::vector<Token> tokens, DiscSheet& sheet)
        : m_path(path), m_tokens(std::move(tokens)), m_sheet(sheet), m_layout(sheet)
    {
    }

    void Read()
    {
        while (!AtEnd() && !IsWord("TRACK")) {
            const Token& t = Next();
            if (t.kind != Token::Word)
                Fail(t, "\"" + t.text + "\" is not a statement of a disc description.");
            if (t.text == "CD_DA" || t.text == "CD_ROM" || t.text == "CD_ROM_XA" || t.text == "CD_I")
                continue;
            // The catalog number has to be present as a quoted text, but it is not stored.
            if (t.text == "CATALOG")
                ExpectString();
            else if (t.text == "CD_TEXT")
                ReadCDText(0);
            else
                Fail(t, "\"" + t.text + "\" is not a statement of a disc description.");
        }
        while (!AtEnd()) {
            // ReadTrack() returns only at the next TRACK word or at the end, so this token is
            // known to be TRACK.
            Next(); // TRACK
            ReadTrack();
        }
        const int last = m_tokens.empty() ? 1 : m_tokens.back().line;
        if (m_sheet.tracks.empty())
            throw SheetError(last, "The sheet lists no track.");
        // Comes after the last track because it pads the layout, checks its length and sets the
        // lead-out.
        m_layout.Finish(last);
    }

private:
    bool AtEnd() const { return m_at >= m_tokens.size(); }
    // Must not be called at the end of the tokens; the tests above and below check AtEnd() first.
    const Token& Peek() const { return m_tokens[m_at]; }
    bool IsWord(const char* word) const
    {
        return !AtEnd() && Peek().kind == Token::Word && Peek().text == word;
    }
    bool IsPunct(char c) const { return !AtEnd() && Peek().kind == Token::Punct && Peek().text[0] == c; }
    // At the end of the sheet the last token's line is reported, or 1 when there are no tokens.
    int Line() const { return AtEnd() ? (m_tokens.empty() ? 1 : m_tokens.back().line) : Peek().line; }
    [[noreturn]] void Fail(const Token& t, const std::string& what) const { throw SheetError(t.line, what); }
    // The returned reference stays valid as reading goes on, because m_tokens is not changed after
    // construction. Callers rely on this when they hold a statement's token while consuming its
    // arguments.
    const Token& Next()
    {
        if (AtEnd())
            throw SheetError(Line(), "The sheet ends in the middle of a statement.");
        return m_tokens[m_at++];
    }
    std::string ExpectString()
    {
        const Token& t = Next();
        if (t.kind != Token::String)
            Fail(t, "A quoted text is missing before \"" + t.text + "\".");
        return t.text;
    }
    void ExpectPunct(char c)
    {
        const Token& t = Next();
        if (t.kind != Token::Punct || t.text[0] != c)
            Fail(t, std::string("\"") + c + "\" is missing before \"" + t.text + "\".");
    }
    // Digits only, so a signed number is an ordinary word here.
    bool IsNumber() const
    {
        return !AtEnd() && Peek().kind == Token::Word && !Peek().text.empty() &&
               Peek().text.find_first_not_of("0123456789") == std::string::npos;
    }
    std::uint64_t Number()
    {
        if (AtEnd())
            throw SheetError(Line(), "The sheet ends in the middle of a statement.");
        if (!IsNumber())
            Fail(Peek(), "\"" + Peek().text + "\" is not a number.");
        const std::string& text = Next().text;
        // Twelve digits keep std::stoull from overflowing and leave room for the later
        // multiplications by sector and frame sizes in 64 bits.
        if (text.size() > 12)
            throw SheetError(Line(), "The number " + text + " is too large.");
        return std::stoull(text);
    }

    // A time, as "mm:ss:ff" (`msf` true) or a plain number (samples, or
    // bytes for a data file's length).
    std::optional<std::uint64_t> Time(bool& msf)
    {
        // Without a number nothing is consumed and msf stays as it was, so callers can treat the
        // time as optional.
        if (!IsNumber())
            return std::nullopt;
        // Kept because the cursor has moved past the time when its ranges are checked.
        const int line = Peek().line;
        const std::uint64_t first = Number();
        if (!IsPunct(':')) {
            msf = false;
            return first;
        }
        Next();
        const std::uint64_t seconds = Number();
        ExpectPunct(':');
        const std::uint64_t frames = Number();
        if (seconds >= 60 || frames >= kSectorsPerSecond || first > 999)
            throw SheetError(line, "The time is not valid (mm:ss:ff).");
        msf = true;
        // The result is in sectors when msf is true: 00:02:00 gives 150. The caller has to look at
        // msf before using the value.
        return (first * 60 + seconds) * kSectorsPerSecond + frames;
    }
    // A time in frames of 588 to a sector.
    std::uint64_t Frames(const char* what)
    {
        bool msf = false;
        const auto t = Time(msf);
        if (!t)
            throw SheetError(Line(), std::string(what) + " lacks a time.");
        // 00:02:00 becomes 150 * 588 = 88,200 frames, while a plain number already counts frames
        // and passes unchanged.
        return msf ? *t * kSectorFrames : *t;
    }

    // Track 0 stands for the disc as a whole, the one place where LANGUAGE_MAP is accepted. If the
    // closing brace is missing, the next read beyond the last token throws, so the loops end.
    void ReadCDText(int track)
    {
        ExpectPunct('{');
        while (!IsPunct('}')) {
            const Token& t = Next();
            if (t.kind == Token::Word && t.text == "LANGUAGE_MAP" && track == 0) {
                ExpectPunct('{');
                while (!IsPunct('}')) {
                    // The map is checked for its form, but its entries are not kept; the block
                    // number alone selects the language below.
                    Number();
                    ExpectPunct(':');
                    const Token& code = Next();
                    if (code.kind != Token::Word)
                        Fail(code, "\"" + code.text + "\" is not a language.");
                    if (IsPunct(','))
                        Next();
                }
                Next();
            } else if (t.kind == Token::Word && t.text == "LANGUAGE") {
                const std::uint64_t block = Number();
                // Other blocks are still parsed in full, so that their faults are reported and the
                // cursor ends up behind them.
                ReadLanguage(track, block == 0);
            } else {
                Fail(t, "\"" + t.text + "\" does not belong in CD_TEXT.");
            }
        }
        Next();
    }

    // The items of one language block; the first block's are kept.
    void ReadLanguage(int track, bool keep)
    {
        ExpectPunct('{');
        while (!IsPunct('}')) {
            const Token& t = Next();
            if (t.kind != Token::Word)
                Fail(t, "\"" + t.text + "\" is not a CD-Text item.");
            const std::string key = t.text;
            // A value in braces is a list of byte values, and the commas between them are
            // optional.
            if (IsPunct('{')) {
                std::string bytes;
                Next();
                while (!IsPunct('}')) {
                    const std::uint64_t v = Number();
                    if (v > 0xFF)
                        throw SheetError(t.line, "A byte of " + key + " is out of range.");
                    bytes += char(v);
                    if (IsPunct(','))
                        Next();
                }
                Next();
                // A binary genre: its code in two bytes, then its text.
                if (keep && key == "GENRE" && bytes.size() > 2) {
                    // The bytes 0, 8, 74, 97, 122, 122, 0 give "Jazz": the first two are the code,
                    // and the text ends at the zero byte. A genre with nothing after its code sets
                    // no item.
                    std::string text = bytes.substr(2);
                    text = text.substr(0, text.find('\0'));
                    if (!text.empty())
                        m_sheet.text.SetItem(0x87, track, TextToUtf8(text, false));
                }
                continue;
            }
            const std::string value = ExpectString();
            // An unknown item is accepted and dropped, as is an empty value, but a quoted text
            // must follow the key either way.
            if (const int pack = CDTextPackType(key); pack && keep && !value.empty())
                m_sheet.text.SetItem(pack, track, value);
        }
        Next();
    }

    // Reads from the mode up to the next TRACK. The parts add to the layout as they are met, so
    // positions within the track are differences from trackStart.
    void ReadTrack()
    {
        const int trackLine = Line();
        const Token& modeToken = Next();
        const Mode* mode = nullptr;
        for (const Mode& m : kModes)
            if (modeToken.kind == Token::Word && modeToken.text == m.name)
                mode = &m;
        if (!mode)
            Fail(modeToken, "\"" + modeToken.text + "\" is not a track mode.");
        std::uint32_t sectorBytes = mode->sectorBytes;
        bool swap = false;
        // The order is fixed: the sub-channel mode comes before SWAP, and a word out of place is
        // refused as an unknown statement.
        if (IsWord("RW") || IsWord("RW_RAW")) {
            Next();
            sectorBytes += kSubChannelBytes;
        }
        if (IsWord("SWAP")) {
            Next();
            swap = true;
        }
        const int number = int(m_sheet.tracks.size()) + 1;
        if (number > 99)
            throw SheetError(trackLine, "A disc holds at most 99 tracks.");
        // Falls on a sector boundary, since each earlier track was padded when it ended.
        const std::uint64_t trackStart = m_layout.Position();
        std::optional<std::uint64_t> index1;

        while (!AtEnd() && !IsWord("TRACK")) {
            const Token& t = Next();
            if (t.kind != Token::Word)
                Fail(t, "\"" + t.text + "\" is not a statement of a track.");
            const std::string& key = t.text;
            // The copy, pre-emphasis and channel flags are checked for spelling and otherwise have
            // no effect on the sheet.
            if (key == "NO") {
                const Token& what = Next();
                if (what.text != "COPY" && what.text != "PRE_EMPHASIS")
                    Fail(what, "\"NO " + what.text + "\" is not a statement of a track.");
            } else if (key == "COPY" || key == "PRE_EMPHASIS" || key == "TWO_CHANNEL_AUDIO" ||
                       key == "FOUR_CHANNEL_AUDIO") {
            } else if (key == "ISRC") {
                m_sheet.text.SetItem(0x8E, number, ExpectString());
            } else if (key == "CD_TEXT") {
                ReadCDText(number);
            } else if (key == "SILENCE") {
                m_layout.AddSilence(Frames("SILENCE"));
            } else if (key == "ZERO") {
                // The words before the length are skipped without checking them; the zeros become
                // silence whatever their mode.
                while (!AtEnd() && Peek().kind == Token::Word && !IsNumber())
                    Next(); // the mode and sub-channel mode of the zeros
                m_layout.AddSilence(Frames("ZERO"));
            } else if (key == "PREGAP") {
                // PREGAP is silence at the front of the track and sets index 1 at its end, so
                // anything laid down before it, or an earlier START, is refused. Since index1 is
                // then set, a later START fails too.
                if (m_layout.Position() != trackStart || index1)
                    Fail(t, "PREGAP must come first in its track.");
                m_layout.AddSilence(Frames("PREGAP"));
                index1 = m_layout.Position();
            } else if (key == "START") {
                if (index1)
                    Fail(t, "The track's start is given twice.");
                bool msf = false;
                const auto at = Time(msf);
                // A time counts from the track's start: START 00:02:00 puts index 1 at trackStart
                // + 88,200 frames. Without a time, index 1 is the point reached so far.
                index1 = at ? trackStart + (msf ? *at * kSectorFrames : *at) : m_layout.Position();
            } else if (key == "INDEX") {
                // The time must be valid, but further indexes are not stored.
                Frames("INDEX");
            } else if (key == "FILE" || key == "AUDIOFILE") {
                if (mode->data)
                    ReadDataSectors(t.line, sectorBytes);
                else
                    ReadAudioFile(t.line, swap);
            } else if (key == "DATAFILE") {
                ReadDataFile(t.line, *mode, sectorBytes, swap);
            } else {
                Fail(t, "\"" + key + "\" is not a statement of a track.");
            }
        }
        if (m_layout.Position() == trackStart)
            throw SheetError(trackLine, "Track " + std::to_string(number) + " holds nothing.");
        // A track with neither START nor PREGAP has its index 1 at its first frame.
        const std::uint64_t start = index1.value_or(trackStart);
        // Tested before the padding, so that index 1 cannot point into the silence added after the
        // track's own content.
        if (start >= m_layout.Position())
            throw SheetError(trackLine, "Track " + std::to_string(number) + " starts after its end.");
        m_layout.PadToSector();
        // Index 1 is rounded down to a whole sector: frame 1000 becomes sector 1. The cast may
        // come before the length check because Finish() refuses a disc that is too long.
        m_sheet.tracks.push_back({number, mode->data, std::uint32_t(start / kSectorFrames)});
    }

    // Optional "#offset" in bytes.
    std::uint64_t ByteOffset()
    {
        // The "#" and its digits form one word, as in #1024. When the next token is something else
        // nothing is consumed and the offset is 0.
        if (AtEnd() || Peek().kind != Token::Word || Peek().text.size() < 2 || Peek().text[0] != '#')
            return 0;
        const Token& t = Next();
        // Thirteen characters are the "#" and at most twelve digits, the same limit Number() sets.
        if (t.text.find_first_not_of("0123456789", 1) != std::string::npos || t.text.size() > 13)
            Fail(t, "\"" + t.text + "\" is not a byte offset.");
        return std::stoull(t.text.substr(1));
    }

    // Lays down part of an audio file. The tokens are read in the order name, offset, SWAP, start,
    // length; the start is required and the length is not.
    void ReadAudioFile(int line, bool swap)
    {
        const std::string path = ResolvePath(m_path, ExpectString());
        const AudioFile file = ProbeAudioFile(path, line);
        const std::uint64_t offset = ByteOffset();
        // SWAP after the file name works like SWAP on the track and applies to this file alone,
        // because swap is a local copy.
        if (IsWord("SWAP")) {
            Next();
            swap = true;
        }
        const std::uint64_t start = Frames("FILE");
        bool msf = false;
        const auto length = Time(msf);
        // Offset and start are both measured from the first sample and not from the file's
        // beginning; file.dataOffset is added only when the segment is stored.
        const std::uint64_t first = offset + start * 4;
        if (first > file.dataBytes)
            throw SheetError(line, "The start lies past the end of " + path + ".");
        // Without a length the rest of the file is used. With 50,000 bytes of audio and a start of
        // 00:00:10, first is 5880 * 4 = 23,520 and (50,000 - 23,520) / 4 = 6620 frames remain.
        const std::uint64_t frames = length ? (msf ? *length * kSectorFrames : *length) : (file.dataBytes - first) / 4;
        if (first + frames * 4 > file.dataBytes)
            throw SheetError(line, "The length runs past the end of " + path + ".");
        // Raw audio files hold big-endian samples unless swapped.
        const bool bigEndian = file.hasHeader ? file.bigEndian : !swap;
        m_layout.AddFile(path, file.dataOffset + first, frames, kSectorBytes, bigEndian);
    }

    // A data track's sectors named like audio: start and length as times.
    void ReadDataSectors(int line, std::uint32_t sectorBytes)
    {
        const std::string path = ResolvePath(m_path, ExpectString());
        const AudioFile file = ProbeAudioFile(path, line);
        const std::uint64_t offset = ByteOffset();
        // The start is turned into whole sectors of the file's own size: 00:00:02 with 2048-byte
        // sectors is 1176 / 588 * 2048 = 4096 bytes.
        const std::uint64_t first = offset + Frames("FILE") / kSectorFrames * sectorBytes;
        bool msf = false;
        const auto length = Time(msf);
        if (first > file.dataBytes)
            throw SheetError(line, "The start lies past the end of " + path + ".");
        // A partly filled last sector counts as a whole one, and CSheetDrive fills its missing
        // bytes with zeros. Data sectors are stored with bigEndian false, so their bytes are not
        // swapped when read.
        const std::uint64_t sectors = length ? (msf ? *length : *length / kSectorFrames)
                                             : (file.dataBytes - first + sectorBytes - 1) / sectorBytes;
        m_layout.AddFile(path, file.dataOffset + first, sectors * kSectorFrames, sectorBytes, false);
    }

    void ReadDataFile(int line, const Mode& mode, std::uint32_t sectorBytes, bool swap)
    {
        const std::string path = ResolvePath(m_path, ExpectString());
        const AudioFile file = ProbeAudioFile(path, line);
        const std::uint64_t offset = ByteOffset();
        bool msf = false;
        const auto length = Time(msf);
        if (offset > file.dataBytes)
            throw SheetError(line, "The offset lies past the end of " + path + ".");
        const std::uint64_t bytes = length && !msf ? *length : file.dataBytes - offset;
        // A length in bytes is rounded up to whole sectors: 5000 bytes of 2048-byte sectors take
        // 3.
        const std::uint64_t sectors = length && msf ? *length : (bytes + sectorBytes - 1) / sectorBytes;
        if (length && offset + std::min<std::uint64_t>(bytes, sectors * sectorBytes) > file.dataBytes)
            throw SheetError(line, "The length runs past the end of " + path + ".");
        if (!mode.data) {
            // Audio from a data file: raw samples as the track keeps them.
            m_layout.AddFile(path, file.dataOffset + offset, bytes / 4, kSectorBytes,
                             file.hasHeader ? file.bigEndian : !swap);
            return;
        }
        m_layout.AddFile(path, file.dataOffset + offset, sectors * kSectorFrames, sectorBytes, false);
    }

    // Held by reference, so the sheet's path must outlive the reader; ParseTocSheet() ensures this
    // by using the reader within a single expression.
    const std::string& m_path;
    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
    DiscSheet& m_sheet;
    LayoutBuilder m_layout;
};

} // namespace

// The text is split completely first, so a fault such as an unclosed quote is reported before any
// track is laid down.
void ParseTocSheet(const std::string& path, const std::string& text, DiscSheet& sheet)
{
    TocReader(path, Tokenize(text), sheet).Read();
}

} // namespace sv::cd::sheet
