/*
 * Loads a disc image's sheet into a DiscSheet, choosing the parser by file extension: .toc in any
 * case goes to the TOC parser, everything else to the cue parser. The parsers report faults by
 * throwing, and ReadDiscSheet turns these into a false result and a message with the line number,
 * if there is one.
 */
#include "cdengine/disc_sheet.h"

#include <algorithm>
#include <cctype>

#include "sheet_support.h"

namespace sv::cd {
namespace {

// Sheets are short texts; real ones stay far below this.
constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

bool IsTocSheet(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".toc";
}

} // namespace

bool ReadDiscSheet(const std::string& path, DiscSheet& sheet, std::string& error)
{
    sheet = DiscSheet();
    std::string text;
    if (!sheet::ReadSheetFile(path, kMaxSheetBytes, text, error))
        return false;
    try {
        if (IsTocSheet(path))
            sheet::ParseTocSheet(path, text, sheet);
        else
            sheet::ParseCueSheet(path, text, sheet);
        return true;
    } catch (const sheet::SheetError& e) {
        error = "The disc image " + path + " cannot be read";
        error += e.line > 0 ? ", line " + std::to_string(e.line) + ": " : ": ";
        error += e.what();
    } catch (const std::bad_alloc&) {
        error = "The disc image " + path + " cannot be read: there is not enough memory.";
    }
    // A parser may have filled in part of the sheet before it threw; the caller gets an empty one.
    sheet = DiscSheet();
    return false;
}

} // namespace sv::cd
