#pragma once
// Dialogs built from templates (framework/dialog_template.h).
//
//   class CMyDlg : public CDialog {
//   public:
//       CMyDlg(CWnd* parent) : CDialog(IDD_MY, parent) {}
//       int m_nCount = 1;
//       void DoDataExchange(CDataExchange* pDX) override {
//           DDX_Text(pDX, IDC_COUNT, m_nCount);
//           DDV_MinMaxInt(pDX, m_nCount, 1, 99);
//       }
//   };
//
// A dialog object outlives its window: DoModal builds the window, runs it and
// destroys it again; the fields keep what the exchange stored.
#include "framework/ddx.h"
#include "framework/dialog_template.h"
#include "framework/wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    CDialog(UINT nIDTemplate, wxWindow* pParentWindow);

    // Runs the dialog modally; answers the value given to EndDialog (IDOK,
    // IDCANCEL, ...) or -1 when the template does not exist.
    virtual INT_PTR DoModal();
    // Creates the dialog modelessly. A template with the "child" style becomes
    // a child window of the parent (hidden unless the template says
    // "visible"); any other becomes a top-level dialog.
    virtual BOOL Create(UINT nIDTemplate, wxWindow* pParentWindow);
    BOOL Create(UINT nIDTemplate, CWnd* pParent = nullptr);
    // Creates the dialog as a hidden child window of parent whatever its
    // template says (pages of wizards and property sheets, panes).
    BOOL CreateAsChild(UINT nIDTemplate, wxWindow* parent);

    // Called once the controls exist; the default loads the fields into the
    // controls. Answers TRUE to give the focus to the first control.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX) {}
    // TRUE: controls -> fields (validating); FALSE: fields -> controls.
    // Answers FALSE when validation failed (the message was shown).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // IDOK: saves and validates, then ends with IDOK. IDCANCEL: ends with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();
    // Ends a modal dialog with the result (also from OnInitDialog, before
    // it is shown); hides a modeless one.
    void EndDialog(int nResult);

    UINT GetDialogTemplateID() const { return m_nIDTemplate; }
    bool IsModal() const { return m_bModal; }
    const CDialogUnits& GetDialogUnits() const { return m_units; }
    void MapDialogRect(wxRect& rect) const { rect = ::MapDialogRect(m_units, rect); }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Escape cancels and Enter presses OK in a top-level dialog; a child
    // dialog leaves both to its parent.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    UINT m_nIDTemplate;
    wxWindow* m_pParentWnd = nullptr;

private:
    wxWindow* BuildWindow(const DialogTemplate& t, wxWindow* parent, bool child);
    bool m_bModal = false;
    // EndDialog called before the modal loop began (from OnInitDialog, say):
    // DoModal answers the result without showing the dialog.
    bool m_bEndPending = false;
    int m_nEndResult = IDCANCEL;
    CDialogUnits m_units;
};
