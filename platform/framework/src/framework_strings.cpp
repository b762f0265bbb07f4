/*
 * Maps a framework message id to a fixed English text through one switch. Several texts carry %1
 * and %2 markers, which are returned as they stand, so filling them in is up to the caller.
 */
#include "framework_strings.h"

#include "framework/dialog_titles.h"

const char* FrameworkBuiltinString(UINT id)
{
    switch (id) {
    case IDS_FW_PARSE_INT: return "Please enter an integer.";
    case IDS_FW_PARSE_UINT: return "Please enter a positive integer.";
    case IDS_FW_PARSE_REAL: return "Please enter a number.";
    case IDS_FW_RANGE_INT: return "Please enter an integer between %1 and %2.";
    case IDS_FW_RANGE_UINT: return "Please enter an integer between %1 and %2.";
    case IDS_FW_RANGE_REAL: return "Please enter a number between %1 and %2.";
    case IDS_FW_MAX_CHARS: return "Please enter no more than %1 characters.";
    case IDS_FW_SAVE_CHANGES: return "Save changes to %1?";
    case IDS_FW_UNTITLED: return "Untitled";
    case IDS_FW_OPEN_FAILED: return "Failed to open document %1.";
    case IDS_FW_SAVE_FAILED: return "Failed to save document %1.";
    case IDS_FW_SAVE_AS: return "Save As";
    case IDS_FW_NO_MEMORY: return "There is not enough memory to complete this command.";
    // An unknown id gives an empty string, not null, so LoadFrameworkString can convert the result
    // without a check.
    default: return "";
    }
}
