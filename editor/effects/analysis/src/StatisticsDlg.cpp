/*
 * Fills a list control once from a table of UTF-8 text: the first row gives the columns, the later
 * rows the items. The table is only pointed to, so it has to live until OnInitDialog has copied
 * it.
 */
#include "effectsanalysis/StatisticsDlg.h"

#include <wx/listctrl.h>

CStatisticsDlg::CStatisticsDlg(const CStatisticsRows* rows, CWnd* pParent) : CBaseDialog(IDD, pParent), m_pRows(rows) {}

BOOL CStatisticsDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_LIST));
    if (!list || !m_pRows || m_pRows->empty())
        return TRUE;
    const std::vector<std::string>& header = m_pRows->front();
    for (size_t c = 0; c < header.size(); ++c)
        list->InsertColumn(static_cast<long>(c), wxString::FromUTF8(header[c]), wxLIST_FORMAT_RIGHT, c == 0 ? 140 : 80);
    for (size_t r = 1; r < m_pRows->size(); ++r) {
        const std::vector<std::string>& row = (*m_pRows)[r];
        if (row.empty())
            continue;
        // The cells go to the index InsertItem returns, since skipped empty rows make r - 1 run
        // ahead of the list.
        const long item = list->InsertItem(static_cast<long>(r - 1), wxString::FromUTF8(row[0]));
        // Cells beyond the header are dropped; a shorter row leaves its last columns blank.
        for (size_t c = 1; c < row.size() && c < header.size(); ++c)
            list->SetItem(item, static_cast<long>(c), wxString::FromUTF8(row[c]));
    }
    // Columns at least their set widths, wider where the toolkit's font
    // needs it for the longest text.
    for (size_t c = 0; c < header.size(); ++c) {
        const int set = list->GetColumnWidth(static_cast<int>(c));
        list->SetColumnWidth(static_cast<int>(c), wxLIST_AUTOSIZE);
        if (list->GetColumnWidth(static_cast<int>(c)) < set)
            list->SetColumnWidth(static_cast<int>(c), set);
    }
    return TRUE;
}
