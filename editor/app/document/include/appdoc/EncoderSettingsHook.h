#pragma once
// The encoder settings the save dialog shows below the file type: FLAC
// compression when a FLAC type is chosen, Ogg Vorbis quality when an Ogg
// type is chosen, nothing for any other type. The values are kept in the
// profile, where the export filters read them. The dialog that owns the hook
// tells it which type is chosen (the toolkit reports no change of type).
// User-interface thread only.
#include <wx/event.h>
#include <wx/filedlgcustomize.h>
#include <wx/string.h>

class wxWindow;

class CEncoderSettingsHook : public wxFileDialogCustomizeHook {
public:
    // filter: the save dialog's "text|patterns|..." string.
    explicit CEncoderSettingsHook(const wxString& filter);

    // True when some entry of the filter string has settings here.
    bool Wanted() const { return m_bFlacOffered || m_bVorbisOffered; }
    // Entry index of the filter string is the chosen type: its settings are
    // shown, the others hidden. Also before the controls exist (they are
    // made for the type given last). extraControls: the dialog's panel of
    // custom controls (wxFileDialog::GetExtraControl), laid out again when
    // given, so the controls still shown close up.
    void ShowFor(int index, wxWindow* extraControls = nullptr);
    bool IsFlacShown() const { return m_bFlacShown; }
    bool IsVorbisShown() const { return m_bVorbisShown; }

    void AddCustomControls(wxFileDialogCustomize& c) override;
    void TransferDataFromCustomControls() override;

private:
    void Apply();

    wxString m_strFilter;
    bool m_bFlacOffered = false;
    bool m_bVorbisOffered = false;
    bool m_bFlacShown = false;
    bool m_bVorbisShown = false;
    wxFileDialogStaticText* m_pFlacLabel = nullptr;
    wxFileDialogChoice* m_pFlac = nullptr;
    wxFileDialogStaticText* m_pVorbisLabel = nullptr;
    wxFileDialogChoice* m_pVorbis = nullptr;
};
