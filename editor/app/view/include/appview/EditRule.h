#pragma once
// Which way an edit command of the wave view changes a document: directly on
// the document's audio object inside one undo step (on the user-interface
// thread), through a background task of the document, or not at all.
//
// A direct edit works on whole frames of every channel, so it is only taken
// when the result cannot differ from what a task limited to the selected
// channels would produce: Mute and Delete need every channel selected, Paste
// and Overwrite Paste also need a clipboard that holds every one of its
// channels in the document's channel count and sample rate.
#include <cstdint>

#include "win32/types.h"

enum class EditCommand { Copy, Cut, Crop, InsertSilence, Paste, OverwritePaste, MixPaste, Mute, Delete, Reverse, RemoveDCOffset };
enum class EditRoute { Direct, Task, Refused };

// The clipboard as the rule sees it: its format, length and the mask of the
// channels that were selected when it was filled.
struct CClipboardInfo {
    LONG nRate = 0;
    SHORT nChannels = 0;
    SHORT nBits = 0;
    std::int64_t nLength = 0;
    DWORD dwMask = 0;
};

// Every channel of a document of `channels` channels: (1 << channels) - 1.
DWORD AllChannelMask(int channels);
// The number of set bits of `mask` below `channels`.
int CountChannels(DWORD mask, int channels);
// The direct-paste test: all channels of the document selected, the
// clipboard mask (limited to the clipboard's channels) holding every one of
// them, and the same channel count and sample rate.
bool CanPasteDirectly(DWORD viewMask, int docChannels, LONG docRate, const CClipboardInfo& clip);
// The route of a command for the view's channel mask and the clipboard.
EditRoute RouteOf(EditCommand command, DWORD viewMask, int docChannels, LONG docRate, const CClipboardInfo& clip);
