#pragma once
// What the ".cue" and ".toc" readers share: the sheet's text, the files it
// names, the layout being built and the error that stops a read; the text
// conversion serves the machine's drives' CD-Text too.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "cdengine/disc_sheet.h"

namespace sv::cd::sheet {

// A fault in a sheet; `line` 0 when it concerns no line of it.
struct SheetError : std::runtime_error {
    SheetError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

// The whole text of a sheet or of a file it names (a regular file of at most
// `maxBytes`). False with `error` set otherwise.
bool ReadSheetFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// A file a sheet names, taken relative to the sheet's folder.
std::string ResolvePath(const std::string& sheetPath, const std::string& name);

// Where the audio of a file lies: a WAVE or AIFF file by its header (16-bit
// stereo at 44,100 Hz only), any other file as raw bytes.
struct AudioFile {
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
    bool hasHeader = false;
    bool bigEndian = false; // of a file with a header
};
// Throws SheetError(line) when the file cannot be opened or holds audio of
// another format.
AudioFile ProbeAudioFile(const std::string& path, int line);

// Latin-1 bytes (or UTF-8 when `utf8`) as UTF-8.
std::string TextToUtf8(const std::string& bytes, bool utf8);
bool IsUtf8(const std::string& bytes);

// The disc as the sheet is read: stretches appended one after the other.
class LayoutBuilder {
public:
    explicit LayoutBuilder(DiscSheet& sheet) : m_sheet(sheet) {}
    std::uint64_t Position() const { return m_pos; }
    void AddSilence(std::uint64_t frames);
    void AddFile(const std::string& path, std::uint64_t offset, std::uint64_t frames, std::uint32_t sectorBytes,
                 bool bigEndian);
    // Silence up to the next sector boundary.
    void PadToSector();
    // Ends the layout: the lead-out after the last stretch.
    void Finish(int line);

private:
    DiscSheet& m_sheet;
    std::uint64_t m_pos = 0;
};

// The CD-Text pack type a sheet's keyword names (TITLE 0x80 ... GENRE 0x87,
// UPC_EAN and ISRC 0x8E); 0 for any other word.
int CDTextPackType(const std::string& keyword);

// Sheet times: "mm:ss:ff" as sectors.
bool ParseMsf(const std::string& text, std::uint64_t& sectors);

// The parsers behind ReadDiscSheet; `text` is the sheet's whole text.
void ParseCueSheet(const std::string& path, const std::string& text, DiscSheet& sheet);
void ParseTocSheet(const std::string& path, const std::string& text, DiscSheet& sheet);
// CD-Text packs of a binary CD-Text file (block 0) into `text`.
void ReadCDTextPacks(const std::string& bytes, CCDText& text);

} // namespace sv::cd::sheet
