/*
 * Asks for the settings of an edit, through an installed callback if there is one and otherwise
 * through a modal dialog. Each setter swaps in a callback and hands back the previous one, so a
 * caller can put it back later; an empty callback brings the dialog back. A dialog left without OK
 * yields false and the caller's argument stays as it was.
 */
#include "appview/EditPrompts.h"

#include <utility>

#include "appdialogs/SampleFormatDlg.h"
#include "appview/EditDialogs.h"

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
    // The dialog starts from the stored length, so the incoming value of seconds is not shown.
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
    // "Choose Sample Format": it starts from the last format chosen and keeps
    // the new one when confirmed.
    CSampleFormatDlg dlg(CSampleFormatDlg::IDD);
    if (dlg.DoModal() != IDOK)
        return false;
    format.nRate = dlg.m_nRate;
    format.nChannels = SHORT(dlg.m_nChannels);
    format.nBits = SHORT(dlg.m_nBits);
    return true;
}
