/*
 * Shows the encoder settings in a modal dialog and writes the choices back into the caller's
 * LameEncConfig. The constructor builds the controls, then LoadFromConfig fills the lists from the
 * module's string table and selects what the config holds. The radio buttons switch which rate
 * controls are enabled. The config is changed only by SaveToConfig, which the OK button runs
 * before closing, so Cancel leaves it as it was.
 */
#include "mp3export/LameSettings.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "mp3export/TesquilModule.h"

namespace {

constexpr UINT kBitrateListString = 103;
constexpr UINT kStereoModeListString = 104;

} // namespace

// Text after the last ';' can be an entry of its own. The loop ends once one character or none is
// left, so "ab;cd;" gives "ab" and "cd" without an empty third entry.
wxArrayString SplitStringList(const std::string& list)
{
    wxArrayString entries;
    wxString rest = wxString::FromUTF8(list);
    while (rest.length() > 1) {
        const int at = rest.Find(';');
        if (at == wxNOT_FOUND) {
            entries.Add(rest);
            break;
        }
        entries.Add(rest.Left(static_cast<size_t>(at)));
        rest = rest.Mid(static_cast<size_t>(at) + 1);
    }
    return entries;
}

// Reads digits up to the first other character: "128 kbits / sec." gives 128, while empty text or
// text without a leading digit gives 0.
std::uint32_t CLameSettings::LeadingNumber(const wxString& text)
{
    std::uint32_t value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint32_t>(c.GetValue() - '0');
        if (value > 100000) break; // no bit rate is that large; keeps the value in range
    }
    return value;
}

CLameSettings::CLameSettings(wxWindow* parent, LameEncConfig* config)
    : wxDialog(parent, wxID_ANY, "Lame Encoder Settings"), m_config(config)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    auto label = [this, grid](const char* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };

    // wxRB_GROUP starts the group that m_variable joins, so choosing one button clears the other.
    m_fixed = new wxRadioButton(this, IDC_FIXED_RATE, "Fixed bit rate", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    grid->Add(m_fixed);
    // The empty cell fills the second column, so the next label starts a new row.
    grid->AddSpacer(0);
    label("Bit rate:");
    m_bitrate = new wxChoice(this, IDC_BITRATE);
    grid->Add(m_bitrate, 1, wxEXPAND);

    m_variable = new wxRadioButton(this, IDC_VARIABLE_RATE, "Variable bit rate");
    grid->Add(m_variable);
    grid->AddSpacer(0);
    label("Quality:");
    auto* qualityBox = new wxBoxSizer(wxVERTICAL);
    m_quality = new wxSlider(this, IDC_QUALITY, 0, 0, 9, wxDefaultPosition, wxDefaultSize,
                             wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    qualityBox->Add(m_quality, 0, wxEXPAND);
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    ends->Add(new wxStaticText(this, wxID_ANY, "Maximum compression"));
    ends->AddStretchSpacer();
    ends->Add(new wxStaticText(this, wxID_ANY, "Maximum quality"));
    qualityBox->Add(ends, 0, wxEXPAND);
    grid->Add(qualityBox, 1, wxEXPAND);
    label("Minimum bit rate:");
    m_minBitrate = new wxChoice(this, IDC_MIN_BITRATE);
    grid->Add(m_minBitrate, 1, wxEXPAND);
    label("Maximum bit rate:");
    m_maxBitrate = new wxChoice(this, IDC_MAX_BITRATE);
    grid->Add(m_maxBitrate, 1, wxEXPAND);
    label("Stereo mode:");
    m_stereoMode = new wxChoice(this, IDC_STEREO_MODE);
    grid->Add(m_stereoMode, 1, wxEXPAND);

    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);
    SetMinClientSize(ConvertDialogToPixels(wxSize(224, 204)));
    Fit();
    // Over the window that asked for it (the screen's middle without one),
    // not wherever the window manager would drop a new window.
    CentreOnParent();

    m_fixed->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnFixedRate(); });
    m_variable->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnVariableRate(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        SaveToConfig();
        EndModal(wxID_OK);
    }, wxID_OK);

    LoadFromConfig();
}

void CLameSettings::LoadFromConfig()
{
    for (const wxString& entry : SplitStringList(TesquilString(kBitrateListString))) {
        const std::uint32_t kbps = LeadingNumber(entry);
        const int fixed = m_bitrate->Append(entry);
        const int least = m_minBitrate->Append(entry);
        const int most = m_maxBitrate->Append(entry);
        // bitrateKbps serves both modes, as the fixed rate and as the variable minimum, so it
        // selects in both lists: 128 picks "128 kbits / sec." in each. A rate that matches no
        // entry selects nothing.
        if (kbps == m_config->bitrateKbps) {
            m_bitrate->SetSelection(fixed);
            m_minBitrate->SetSelection(least);
        }
        if (kbps == m_config->maxBitrateKbps) m_maxBitrate->SetSelection(most);
    }
    // The position in this list is the stereoMode value itself, so the order of the entries in the
    // string table matters.
    m_stereoMode->Append(SplitStringList(TesquilString(kStereoModeListString)));
    if (m_config->stereoMode >= 0 && m_config->stereoMode <= 2) m_stereoMode->SetSelection(m_config->stereoMode);

    const bool variable = m_config->vbrOn != 0;
    m_variable->SetValue(variable);
    m_fixed->SetValue(!variable);
    // SetValue sends no radio button event, so the handlers do not run here and the controls are
    // switched directly.
    EnableRateControls(variable);
    m_quality->SetTickFreq(1);
    m_quality->SetValue(std::clamp(m_config->vbrQuality, 0, 9));
}

void CLameSettings::EnableRateControls(bool variable)
{
    m_bitrate->Enable(!variable);
    m_minBitrate->Enable(variable);
    m_maxBitrate->Enable(variable);
    m_quality->Enable(variable);
}

void CLameSettings::OnFixedRate()
{
    EnableRateControls(false);
}

void CLameSettings::OnVariableRate()
{
    EnableRateControls(true);
}

void CLameSettings::SaveToConfig()
{
    // Fixed mode leaves maxBitrateKbps at its old value.
    if (m_fixed->GetValue()) {
        m_config->vbrOn = 0;
        m_config->bitrateKbps = LeadingNumber(m_bitrate->GetStringSelection());
    } else {
        m_config->vbrOn = 1;
        m_config->bitrateKbps = LeadingNumber(m_minBitrate->GetStringSelection());
        m_config->maxBitrateKbps = LeadingNumber(m_maxBitrate->GetStringSelection());
    }
    const int mode = m_stereoMode->GetSelection();
    // Without a selection GetSelection gives wxNOT_FOUND (-1), so a mode outside 0 to 2 stays in
    // the config as it was.
    if (mode >= 0 && mode <= 2) m_config->stereoMode = mode;
    m_config->vbrQuality = m_quality->GetValue();
}

// Returns true once the dialog has been shown, also after Cancel; false means there is no wxApp
// and config was not touched.
bool RunLameSettingsDialog(void* parentWindow, LameEncConfig& config)
{
    if (!wxTheApp) return false;
    CLameSettings dialog(static_cast<wxWindow*>(parentWindow), &config);
    dialog.ShowModal();
    return true;
}
