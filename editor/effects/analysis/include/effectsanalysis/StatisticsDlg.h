#pragma once
// CStatisticsDlg: dialog 236 "Statistics", the table a CStatisticsTask
// built, in a report list (1134): the header row gives the columns (the
// first 140 pixels wide, the others 80, right-aligned), every further row an
// item. The rows stay the caller's. User-interface thread only.
#include "appui/base_dialog.h"
#include "effectsanalysis/StatisticsTask.h"

class CStatisticsDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 236;
    static constexpr UINT IDC_LIST = 1134;

    explicit CStatisticsDlg(const CStatisticsRows* rows, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

private:
    const CStatisticsRows* m_pRows;
};
