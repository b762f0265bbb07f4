#pragma once
// The questions the wave view's edit commands ask before they run: the
// mix-paste levels (dialog 343), the length of silence to insert (dialog
// 382) and the sample format of an empty document. Each is a replaceable
// function so the shell may install its own and tests answer without a
// person; every setter answers the previous one, and an empty function
// restores the built-in dialog.
#include <functional>

#include "effecttasks/EditSettings.h"
#include "win32/types.h"

// True when confirmed; `settings` then holds the choice and the levels.
using MixPastePrompt = std::function<bool(CMixPasteSettings& settings)>;
MixPastePrompt SetMixPastePrompt(MixPastePrompt prompt);
bool PromptMixPaste(CMixPasteSettings& settings);

// True when confirmed; `seconds` then holds the length to insert.
using InsertSilencePrompt = std::function<bool(float& seconds)>;
InsertSilencePrompt SetInsertSilencePrompt(InsertSilencePrompt prompt);
bool PromptInsertSilence(float& seconds);

// The format an empty document takes before silence or a recording goes
// in; false ends the command. The built-in answer is the "Choose Sample
// Format" dialog (template 373), whose Cancel ends the command.
struct CNewFormat {
    LONG nRate = 44100;
    SHORT nChannels = 2;
    SHORT nBits = 16;
};
using SampleFormatPrompt = std::function<bool(CNewFormat& format)>;
SampleFormatPrompt SetSampleFormatPrompt(SampleFormatPrompt prompt);
bool PromptSampleFormat(CNewFormat& format);
