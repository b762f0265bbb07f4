#pragma once
// Dialog 373 "Choose Sample Format" (CSampleFormatDlg) and dialog 317
// "Convert Sample Format" (CConvertFormatDlg): a sample rate, a resolution
// and a channel layout chosen by hand or from presets, the built-in ones
// and the user's own.
//
// User presets are values below HKEY_CURRENT_USER <product key>
// "\FormatUserPresets": the name is "[User] " and the name the user typed,
// the data 8 bytes (see DocumentRules.h). A value that is not such a record
// is ignored when chosen. When the key cannot be opened only the built-in
// presets are offered and adding or removing changes nothing.
#include <memory>
#include <string>
#include <vector>

#include "appdialogs/DocumentRules.h"
#include "appui/base_dialog.h"
#include "common/Registry.h"

class wxComboBox;

class CSampleFormatDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 373;
    static constexpr UINT IDC_PRESET = 1075;
    static constexpr UINT IDC_RATE = 1076;
    static constexpr UINT IDC_RESOLUTION = 1077;
    static constexpr UINT IDC_CHANNELS = 1078;
    static constexpr UINT IDC_ADD = 1035;
    static constexpr UINT IDC_REMOVE = 1036;
    // The profile section of the plain dialog.
    static constexpr const char* kSection = "NewFormatDlg";

    // The dialog of template nIDTemplate without a parent, starting from
    // "NewFormatDlg" ("SampleRate" 44100, "Resolution" 16, "Channels" 2).
    explicit CSampleFormatDlg(UINT nIDTemplate = IDD);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Validates; on success stores the format in the profile section and
    // closes with IDOK; otherwise the dialog stays open and nothing is stored.
    void OnOK() override;

    // "Add..." without its name dialog: stores the controls' format as the
    // user preset `name` (at most 80 characters). Asks before overwriting a
    // preset of the same name (No: nothing happens). A new name enters the
    // preset combo only once validation and the write went through. True
    // when the preset was written.
    bool AddUserPreset(const wxString& name);
    // "Remove..." without its list dialog: deletes exactly the preset whose
    // display name is `displayName`, from the combo and from the store.
    void RemoveUserPreset(const wxString& displayName);
    // The display names of the stored user presets, in the store's order.
    std::vector<wxString> GetUserPresetNames();

    int m_nRate;
    int m_nBits;
    int m_nChannels;

protected:
    CSampleFormatDlg(UINT nIDTemplate, const char* section);
    // The template's built-in preset names.
    virtual std::vector<wxString> RomPresetNames() const;

    std::string m_strSection;

private:
    void OnPresetChanged();
    void OnResolutionChanged();
    void OnAdd();
    void OnRemove();
    void ShowFormat();
    wxComboBox* Combo(UINT id) const;

    CRegistry m_keyPresets;
    bool m_bKeyOpen = false;
};

// The conversion dialog: the same choice plus the dither mode used when the
// resolution goes down (DITHER_* of the temporary storage). Profile section
// "ConvertFormatDlg" with "Dither" (default: noise shaping with triangular
// dither).
class CConvertFormatDlg : public CSampleFormatDlg {
public:
    static constexpr UINT IDD = 317;
    static constexpr UINT IDC_DITHER = 1083;
    static constexpr const char* kSection = "ConvertFormatDlg";

    CConvertFormatDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    int m_nDither;

protected:
    std::vector<wxString> RomPresetNames() const override;
};
