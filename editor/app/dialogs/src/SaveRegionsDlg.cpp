/*
 * Asks for the folder, name prefix and file type under which regions are saved. The selected type
 * decides the extension, and the extension decides the export filter, which stays in
 * m_pExportFilter until the type changes. The options command works on that same filter object, so
 * settings made there belong to the filter the dialog holds. Filter lookup and folder choice are
 * callable members that can be replaced, and an empty one is tolerated.
 */
#include "appdialogs/SaveRegionsDlg.h"

#include <wx/combobox.h>
#include <wx/dirdlg.h>

#include "appdialogs/DocumentRules.h"
#include "appservices/filter_registry.h"
#include "framework/ddx.h"
#include "win32/bstr.h"
#include "win32/profile.h"

CSaveRegionsDlg::CSaveRegionsDlg(const wxString& filter, CWnd* pParent)
    : CBaseDialog(IDD, pParent), m_strFilter(filter),
      m_strFolder(wxString::FromUTF8(GetProfileString("General", "LastAudioDir", "")))
{
    m_findFilter = [](const std::string& extension) { return FindExportFilter(extension); };
    // Cancelling gives an empty string, which OnBrowse takes as no change. The lambda holds this,
    // so it must not outlive the dialog.
    m_chooseFolder = [this](const wxString& folder) {
        wxDirDialog dlg(GetSafeHwnd(), wxDirSelectorPromptStr, folder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        return dlg.ShowModal() == wxID_OK ? dlg.GetPath() : wxString();
    };
}

CSaveRegionsDlg::~CSaveRegionsDlg() = default;

BOOL CSaveRegionsDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* types = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_FILE_TYPE));
    if (types) {
        for (const std::string& description : FilterDescriptions(m_strFilter.utf8_string()))
            types->Append(wxString::FromUTF8(description));
        // The profile counts entries from 1: a stored 3 selects position 2, and a stored 0 or a
        // number past the list selects nothing.
        const int entry = static_cast<int>(GetProfileInt("General", "LastSaveFilter", 1)) - 1;
        types->SetSelection(entry >= 0 && entry < static_cast<int>(types->GetCount()) ? entry : wxNOT_FOUND);
    }
    AddNotify(IDC_FILE_TYPE, CBN_SELCHANGE, [this] { OnFileTypeChanged(); });
    AddCommand(IDC_OPTIONS, [this] { OnOptions(); });
    AddCommand(IDC_BROWSE, [this] { OnBrowse(); });
    // Setting a selection from code sends no change notification, so the filter and options button
    // are brought up to date here.
    OnFileTypeChanged();
    return TRUE;
}

void CSaveRegionsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
    DDX_Text(pDX, IDC_PREFIX, m_strPrefix);
}

void CSaveRegionsDlg::OnFileTypeChanged()
{
    auto* types = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_FILE_TYPE));
    const wxString description = types && types->GetSelection() >= 0 ? types->GetString(unsigned(types->GetSelection()))
                                                                      : wxString();
    // A type that names no pattern has no filter: the files could not be
    // written, and the previous type's filter must not write them.
    m_pExportFilter = nullptr;
    m_strExtension = wxString::FromUTF8(ExtensionOfDescription(description.utf8_string()));
    if (!m_strExtension.empty() && m_findFilter)
        m_pExportFilter = m_findFilter(m_strExtension.utf8_string());
    // Stays false without a filter, which disables the options button.
    VARIANT_BOOL has = VARIANT_FALSE;
    if (m_pExportFilter) {
        m_pExportFilter->SetBitsPerSample(m_nBitsPerSample);
        m_pExportFilter->HasSettings(CComBSTR(m_strExtension.utf8_string()), &has);
    }
    if (wxWindow* options = GetDlgItem(IDC_OPTIONS))
        options->Enable(has == VARIANT_TRUE);
}

void CSaveRegionsDlg::OnOptions()
{
    if (!m_pExportFilter)
        return;
    const CComBSTR extension(m_strExtension.utf8_string());
    VARIANT_BOOL has = VARIANT_FALSE;
    if (SUCCEEDED(m_pExportFilter->HasSettings(extension, &has)) && has == VARIANT_TRUE)
        m_pExportFilter->ShowSettings(extension, GetSafeHwnd());
}

void CSaveRegionsDlg::OnBrowse()
{
    // Starts from the text on display, which may be newer than m_strFolder; the member follows at
    // the next saving exchange.
    const wxString chosen = m_chooseFolder ? m_chooseFolder(GetDlgItemText(IDC_FOLDER)) : wxString();
    if (!chosen.empty())
        SetDlgItemText(IDC_FOLDER, chosen);
}
