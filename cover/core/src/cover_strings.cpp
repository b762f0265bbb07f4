// Texts of the cover core: the suite's string table, else the same texts
// built in (for an id the table lacks).
#include "cover/cover_strings.h"
#include "framework/archive_exception.h"
#include "resources/string_table.h"

namespace {

std::string BuiltInString(UINT id)
{
    switch (id) {
    case IDS_CHANGED_TITLE_INFO: return "Changed Title Information";
    case IDS_BAD_DISC_INFO: return "%1 is not a readable disc information file.";
    case IDS_IMAGE_TOO_LARGE:
        return "%1: a picture of %2 pixels is too large to show (at most 50 million pixels).";
    case IDS_SAVE_FAILED: return "Failed to save document.";
    case IDS_ARCHIVE_BAD_FORMAT: return "%1 has a bad format.";
    case IDS_ARCHIVE_UNEXPECTED_OBJECT: return "%1 contained an unexpected object.";
    default: return {};
    }
}

} // namespace

std::string CoverString(UINT id)
{
    constexpr UINT kFrameworkIds = 61000;  // framework texts keep their own ids
    std::string text = LoadResString(id >= kFrameworkIds ? id : kCoverStringBase + id);
    if (!text.empty())
        return text;
    return BuiltInString(id);
}

std::string FormatCoverString(UINT id, const std::string& arg)
{
    std::string text = CoverString(id);
    std::size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}
