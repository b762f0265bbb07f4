#pragma once
// CLameSettings: the modal dialog that edits one filter object's encoder
// settings: fixed or variable bit rate, the bit rates, the stereo mode and the
// variable-rate quality. It works on the filter's record directly and changes
// it only on OK.
#include <cstdint>
#include <string>

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "lame_enc/encoder_api.h"

class wxChoice;
class wxRadioButton;
class wxSlider;

class CLameSettings : public wxDialog {
public:
    // Control ids.
    enum : int {
        IDC_BITRATE = 204,
        IDC_STEREO_MODE = 205,
        IDC_MIN_BITRATE = 206,
        IDC_FIXED_RATE = 207,
        IDC_VARIABLE_RATE = 208,
        IDC_MAX_BITRATE = 209,
        IDC_QUALITY = 210,
    };

    // The dialog edits *config, which must outlive it.
    CLameSettings(wxWindow* parent, LameEncConfig* config);

    // ShowModal answers wxID_OK after the record took the dialog's values,
    // wxID_CANCEL with the record unchanged.

    // What the radio buttons do: enable the fixed-rate list or the
    // variable-rate controls. The record is not touched.
    void OnFixedRate();
    void OnVariableRate();
    // What OK does before the dialog ends: the controls into the record.
    void SaveToConfig();

    // The decimal number a list text starts with; 0 for none.
    static std::uint32_t LeadingNumber(const wxString& text);

private:
    void LoadFromConfig();
    void EnableRateControls(bool variable);

    LameEncConfig* m_config;
    wxRadioButton* m_fixed = nullptr;
    wxRadioButton* m_variable = nullptr;
    wxChoice* m_bitrate = nullptr;
    wxChoice* m_minBitrate = nullptr;
    wxChoice* m_maxBitrate = nullptr;
    wxChoice* m_stereoMode = nullptr;
    wxSlider* m_quality = nullptr;
};

// Splits a ';'-separated string table list into its entries: each time the
// text before the first ';' is taken and the rest kept, until at most one
// character is left.
wxArrayString SplitStringList(const std::string& list);

// Runs the dialog over the parent window (a wxWindow*, or null) for the
// record; false when there is no running application to show it in.
bool RunLameSettingsDialog(void* parentWindow, LameEncConfig& config);
