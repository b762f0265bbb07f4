#pragma once
// The New Cover and Save User Template dialogs and Paper Setup.
#include <wx/dialog.h>

#include "cover/plakora_doc.h"
#include "coverdraw/print_layout.h"

class wxChoice;
class wxComboBox;
class wxCheckBox;
class wxListCtrl;
class wxTextCtrl;
class CPlakoraMain;

// The package kind (CD or DVD) and an optional design template.
class CNewCoverDlg : public wxDialog {
public:
    CNewCoverDlg(wxWindow* parent, CPlakoraDoc& doc);
    bool TransferDataFromWindow() override;

    wxListCtrl* m_kinds;
    wxChoice* m_templates;
    std::string m_strTemplatePath;
    int m_nDiscKind = 0;

private:
    CPlakoraDoc& m_doc;
};

class CSaveTemplateDlg : public wxDialog {
public:
    explicit CSaveTemplateDlg(wxWindow* parent);
    bool TransferDataFromWindow() override;
    wxTextCtrl* m_name;
    std::string m_strName;
};

// Paper format, orientation, and which parts print where.
class CCustomPaperDlg : public wxDialog {
public:
    CCustomPaperDlg(wxWindow* parent, CPlakoraMain& app);

    // Shows m_layout; typed positions (and a typed custom size) are taken into
    // the layout first, so a refresh never throws away what was typed.
    void RefreshControls();
    void OnPresetChanged();
    // Saves the layout under the typed name; ask answers the overwrite question.
    void OnAddPreset();
    void OnRemovePreset();
    bool TransferDataFromWindow() override;
    // Takes every edit that holds a number into m_layout; false when one does not.
    bool CaptureTyped();

    PRINTLAYOUT m_layout;
    int m_nFactoryPresets = kFactoryPresetCount;
    wxComboBox* m_preset;
    wxChoice* m_orientation;
    wxChoice* m_format;
    wxTextCtrl* m_width;
    wxTextCtrl* m_height;
    wxCheckBox* m_print[4];    // by canvas kind
    wxTextCtrl* m_x[4];
    wxTextCtrl* m_y[4];
    // Message hooks (tests replace them): an error, and a yes/no question.
    std::function<void(const std::string&)> showError;
    std::function<bool(const std::string&)> askYesNo;

private:
    CPlakoraMain& m_app;
};
