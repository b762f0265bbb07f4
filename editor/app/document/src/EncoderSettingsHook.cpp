/*
 * Adds encoder choices to a save dialog and keeps them in step with the chosen file type. The
 * constructor notes which of FLAC and Ogg the filter offers, ShowFor records which of them the
 * selected entry writes, and Apply turns that into visibility. AddCustomControls fills the choices
 * from the profile, and TransferDataFromCustomControls writes the visible one back. In both lists
 * the position equals the stored value, so the order of the items must not change.
 */
#include "appdoc/EncoderSettingsHook.h"

#include <algorithm>

#include <wx/window.h>

#include "appdoc/SaveDialogChoice.h"
#include "enginefilters/engine_filters.h"
#include "win32/profile.h"

namespace {

constexpr int kFlacLevels = 9;     // 0 (fastest) to 8 (smallest)
constexpr int kVorbisQualities = 11; // 0 (smallest) to 10 (best)

// An index outside the entries, such as -1 for no selection, counts as writing nothing.
bool EntryWrites(const std::vector<CSaveFilterEntry>& entries, int index, const char* extension)
{
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    const std::vector<wxString>& exts = entries[size_t(index)].extensions;
    return std::find(exts.begin(), exts.end(), extension) != exts.end();
}

// The result becomes a selection index, so it is forced into the list: with most at 8, a stored 12
// gives 8.
int Stored(const char* entry, int def, int most)
{
    return std::clamp(int(GetProfileInt(kExportSettingsSection, entry, def)), 0, most);
}

} // namespace

CEncoderSettingsHook::CEncoderSettingsHook(const wxString& filter) : m_strFilter(filter)
{
    for (const CSaveFilterEntry& e : ParseSaveFilter(filter)) {
        for (const wxString& ext : e.extensions) {
            m_bFlacOffered = m_bFlacOffered || ext == "flac";
            m_bVorbisOffered = m_bVorbisOffered || ext == "ogg";
        }
    }
}

void CEncoderSettingsHook::ShowFor(int index, wxWindow* extraControls)
{
    const std::vector<CSaveFilterEntry> entries = ParseSaveFilter(m_strFilter);
    const bool flac = m_bFlacOffered && EntryWrites(entries, index, "flac");
    const bool vorbis = m_bVorbisOffered && EntryWrites(entries, index, "ogg");
    // The resizing below runs only when visibility changes, so a switch between two types without
    // settings leaves the panel alone.
    if (flac == m_bFlacShown && vorbis == m_bVorbisShown)
        return;
    m_bFlacShown = flac;
    m_bVorbisShown = vorbis;
    Apply();
    if (extraControls) {
        // The chooser gave the panel the size it asked for when it was made:
        // it asks again.
        extraControls->InvalidateBestSize();
        // GetBestSize never answers less than the minimum size, so the old minimum is cleared
        // first; otherwise the panel could grow but not shrink.
        extraControls->SetMinSize(wxDefaultSize);
        const wxSize best = extraControls->GetBestSize();
        extraControls->SetMinSize(best);
        extraControls->SetSize(best);
        extraControls->Layout();
    }
}

// The pointers are checked because ShowFor may run before the controls exist; the flags it set
// then take effect through the call that ends AddCustomControls.
void CEncoderSettingsHook::Apply()
{
    if (m_pFlacLabel)
        m_pFlacLabel->Show(m_bFlacShown);
    if (m_pFlac)
        m_pFlac->Show(m_bFlacShown);
    if (m_pVorbisLabel)
        m_pVorbisLabel->Show(m_bVorbisShown);
    if (m_pVorbis)
        m_pVorbis->Show(m_bVorbisShown);
}

void CEncoderSettingsHook::AddCustomControls(wxFileDialogCustomize& c)
{
    if (m_bFlacOffered) {
        wxString levels[kFlacLevels];
        for (int i = 0; i < kFlacLevels; ++i)
            levels[i] = wxString::Format(i == 0 ? "%d (fastest)" : i == kFlacLevels - 1 ? "%d (smallest)" : "%d", i);
        m_pFlacLabel = c.AddStaticText("FLAC compression:");
        m_pFlac = c.AddChoice(kFlacLevels, levels);
        m_pFlac->SetSelection(Stored(kFlacLevelEntry, kDefaultFlacLevel, kFlacLevels - 1));
    }
    if (m_bVorbisOffered) {
        wxString qualities[kVorbisQualities];
        for (int i = 0; i < kVorbisQualities; ++i)
            qualities[i] =
                wxString::Format(i == 0 ? "%d (smallest)" : i == kVorbisQualities - 1 ? "%d (best)" : "%d", i);
        m_pVorbisLabel = c.AddStaticText("Ogg Vorbis quality:");
        m_pVorbis = c.AddChoice(kVorbisQualities, qualities);
        m_pVorbis->SetSelection(Stored(kVorbisQualityEntry, kDefaultVorbisQuality, kVorbisQualities - 1));
    }
    Apply();
}

void CEncoderSettingsHook::TransferDataFromCustomControls()
{
    // Only the chosen type's value is taken: the other one was not on show.
    if (m_pFlac && m_bFlacShown && m_pFlac->GetSelection() >= 0)
        WriteProfileInt(kExportSettingsSection, kFlacLevelEntry, m_pFlac->GetSelection());
    if (m_pVorbis && m_bVorbisShown && m_pVorbis->GetSelection() >= 0)
        WriteProfileInt(kExportSettingsSection, kVorbisQualityEntry, m_pVorbis->GetSelection());
}
