#include "appview/EditPrompts.h"

#include <utility>

#include "appview/EditDialogs.h"
#include "win32/profile.h"

namespace {

// Installed and read on the user-interface thread only.
MixPastePrompt g_mixPaste;
InsertSilencePrompt g_insertSilence;
SampleFormatPrompt g_sampleFormat;

} // namespace

MixPastePrompt SetMixPastePrompt(MixPastePrompt prompt) { return std::exchange(g_mixPaste, std::move(prompt)); }

bool PromptMixPaste(CMixPasteSettings& settings)
{
    if (g_mixPaste)
        return g_mixPaste(settings);
    CMixPasteDlg dlg;
    if (dlg.DoModal() != IDOK)
        return false;
    settings = dlg.m_settings;
    return true;
}

InsertSilencePrompt SetInsertSilencePrompt(InsertSilencePrompt prompt)
{
    return std::exchange(g_insertSilence, std::move(prompt));
}

bool PromptInsertSilence(float& seconds)
{
    if (g_insertSilence)
        return g_insertSilence(seconds);
    CInsertSilenceDlg dlg;
    if (dlg.DoModal() != IDOK)
        return false;
    seconds = dlg.m_fLength;
    return true;
}

SampleFormatPrompt SetSampleFormatPrompt(SampleFormatPrompt prompt)
{
    return std::exchange(g_sampleFormat, std::move(prompt));
}

bool PromptSampleFormat(CNewFormat& format)
{
    if (g_sampleFormat)
        return g_sampleFormat(format);
    const CNewFormat defaults;
    const int rate = GetProfileInt("NewFormatDlg", "SampleRate", defaults.nRate);
    const int channels = GetProfileInt("NewFormatDlg", "Channels", defaults.nChannels);
    const int bits = GetProfileInt("NewFormatDlg", "Resolution", defaults.nBits);
    format.nRate = rate >= 1 && rate <= 512000 ? rate : defaults.nRate;
    format.nChannels = channels >= 1 && channels <= 8 ? SHORT(channels) : defaults.nChannels;
    format.nBits = bits == 8 || bits == 16 || bits == 24 || bits == 32 ? SHORT(bits) : defaults.nBits;
    return true;
}
