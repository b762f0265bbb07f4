#pragma once
// CRecordDlg ("Recording", dialog 400): the modal dialog the wave view's
// Record command opens. It embeds one CRecordPage, acts as its wizard
// manager and ends with Keep (IDOK) or Discard (IDCANCEL). Keep is enabled
// once the page started a take. Both ways end capturing before DoModal
// returns, so the caller then finds the take in the document's temporary
// storage and the marked positions in GetMarks().
#include <list>

#include "appui/ax_control.h"
#include "appui/base_dialog.h"
#include "appui/wizard.h"
#include "record/RecordPage.h"

class CRecordDlg : public CBaseDialog, public CWizardMgr {
public:
    static constexpr UINT IDD = 400;
    static constexpr UINT IDC_PANEL = 1274;
    static constexpr COLORREF kBackColour = 0xFFEEE8;

    explicit CRecordDlg(CAudioDoc* pDoc, wxWindow* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnDestroy() override;

    // CWizardMgr.
    void AddStep(UINT, const CString&) override {}
    BOOL GoToPage(UINT) override { return FALSE; }
    void UpdateButtons() override;
    void CloseWizard() override { OnOK(); }

    CRecordPage& GetPage() { return m_page; }
    // Label positions relative to the take's start, in the order set.
    const std::list<LONGLONG>& GetMarks() const { return m_page.m_marks; }

    CAXControl m_wndPanel;

private:
    CRecordPage m_page;
    bool m_bPageShown = false;
};
