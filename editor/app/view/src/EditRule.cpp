/*
 * Picks the route of an edit command from the selected channels and the document and clipboard
 * formats, keeping no state of its own. Masks hold one bit per channel, and bits beyond the
 * channel count are ignored.
 */
#include "appview/EditRule.h"

#include <algorithm>
#include <bit>

// Three channels give (1 << 3) - 1 = 7. The clamp keeps the shift below the 32 bits of a DWORD.
DWORD AllChannelMask(int channels) { return (DWORD(1) << std::clamp(channels, 0, 31)) - 1; }

int CountChannels(DWORD mask, int channels) { return std::popcount(mask & AllChannelMask(channels)); }

bool CanPasteDirectly(DWORD viewMask, int docChannels, LONG docRate, const CClipboardInfo& clip)
{
    if (docChannels <= 0 || clip.nChannels <= 0)
        return false;
    const DWORD docAll = AllChannelMask(docChannels);
    const DWORD clipAll = AllChannelMask(clip.nChannels);
    return (viewMask & docAll) == docAll && (clip.dwMask & clipAll) == clipAll && clip.nChannels == docChannels &&
           clip.nRate == docRate;
}

EditRoute RouteOf(EditCommand command, DWORD viewMask, int docChannels, LONG docRate, const CClipboardInfo& clip)
{
    const DWORD all = AllChannelMask(docChannels);
    // Without the count test a document with no channels would pass, since 0 == 0.
    const bool allSelected = docChannels > 0 && (viewMask & all) == all;
    switch (command) {
    case EditCommand::Copy:
    case EditCommand::Cut:
    case EditCommand::Crop:
    case EditCommand::InsertSilence: return EditRoute::Direct;
    case EditCommand::Paste:
    case EditCommand::OverwritePaste:
        return CanPasteDirectly(viewMask, docChannels, docRate, clip) ? EditRoute::Direct : EditRoute::Task;
    case EditCommand::Mute: return allSelected ? EditRoute::Direct : EditRoute::Task;
    case EditCommand::Delete: return allSelected ? EditRoute::Direct : EditRoute::Refused;
    case EditCommand::MixPaste:
    case EditCommand::Reverse:
    case EditCommand::RemoveDCOffset: return EditRoute::Task;
    }
    return EditRoute::Refused;
}
