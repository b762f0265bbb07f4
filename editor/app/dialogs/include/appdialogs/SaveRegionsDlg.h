#pragma once
// Dialog 234 "Save Regions as Files": the target folder, a file name prefix
// and the file type, whose export filter the dialog finds and may show the
// settings of. The caller fills m_strPrefix, shows it, and after IDOK writes
// one file per region with m_strFolder, m_strPrefix, m_strExtension and
// m_pExportFilter (the dialog's reference goes with the dialog; keep one of
// your own to use the filter longer).
#include <functional>
#include <string>

#include "appui/base_dialog.h"
#include "com/unknown.h"
#include "common/ExportFilter.h"

class CSaveRegionsDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 234;
    static constexpr UINT IDC_FOLDER = 1129;
    static constexpr UINT IDC_BROWSE = 1130;
    static constexpr UINT IDC_FILE_TYPE = 1131;
    static constexpr UINT IDC_PREFIX = 1132;
    static constexpr UINT IDC_OPTIONS = 1035;

    // `filter`: the document's save-dialog filter (description|patterns| ...).
    // The folder starts as "General"/"LastAudioDir".
    explicit CSaveRegionsDlg(const wxString& filter, CWnd* pParent = nullptr);
    ~CSaveRegionsDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Finds the export filter of an extension (FindExportFilter by default).
    std::function<CComPtr<IExportFilter>(const std::string& extension)> m_findFilter;
    // Chooses a folder starting from the given one; empty when cancelled
    // (the toolkit's directory dialog by default).
    std::function<wxString(const wxString& folder)> m_chooseFolder;

    wxString m_strFilter;
    wxString m_strFolder;
    wxString m_strExtension;
    wxString m_strPrefix;
    CComPtr<IExportFilter> m_pExportFilter;
    SHORT m_nBitsPerSample = 16;

    // The file type handler (selection change of the combo).
    void OnFileTypeChanged();
    void OnOptions();
    void OnBrowse();
};
