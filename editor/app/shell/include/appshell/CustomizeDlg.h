#pragma once
// CCustomizeDlg: the tool bar customisation of the main frame (command
// 32945). Categories "Standard" and "Transport" list their bar's buttons,
// ticked while shown; "User" lists every button of both, ticked while it is
// on the user's own tool bar. Reset puts the chosen bar back as it was made
// (with its drop-downs) or empties the user bar. Each change applies at once
// and is kept in the profile with the layout.
#include <vector>

#include "framework/dialog.h"

class CMainFrame;
class wxCheckListBox;

class CCustomizeDlg : public CDialog {
public:
    static constexpr UINT IDD = 421;
    static constexpr int IDC_CATEGORY = 1001;
    static constexpr int IDC_BUTTONS = 1002;
    static constexpr int IDC_RESET = 1003;

    explicit CCustomizeDlg(CMainFrame* frame);
    BOOL OnInitDialog() override;

    // 0 Standard, 1 Transport, 2 User.
    void SelectCategory(int category);
    // Ticks or clears the button at `index` of the list, as a click does.
    void SetButtonChecked(int index, bool checked);
    void OnReset();
    wxCheckListBox* GetButtonList() const { return m_pList; }
    // The commands the list shows, in order.
    const std::vector<UINT>& GetListedCommands() const { return m_listed; }

private:
    void FillList();
    CMainFrame* m_pFrame;
    wxCheckListBox* m_pList = nullptr;
    int m_nCategory = 0;
    std::vector<UINT> m_listed;
};
