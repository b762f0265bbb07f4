/*
 * Shows which tool buttons the Standard, Transport and User bars carry and lets the user tick them
 * on or off. Picking a category runs SelectCategory, which has FillList rebuild the check list
 * from the tool tables and the frame's current buttons. A tick goes through SetButtonChecked to
 * the frame at once, so there is no apply step. Row numbers and m_listed must stay parallel, since
 * a row is turned into a command by its index.
 */
#include "appshell/CustomizeDlg.h"

#include <algorithm>

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>

#include "MainFrameLayout.h"
#include "appshell/MainFrame.h"
#include "framework/msgbox.h"

namespace {
constexpr UINT IDS_STANDARD = 230;
constexpr UINT IDS_TRANSPORT = 231;
constexpr UINT IDS_USER = 48400; // "User"

// The cases follow the order in which OnInitDialog appends the names to the combo box.
const char* BarOf(int category)
{
    switch (category) {
    case 0: return CMainFrame::kStandardBar;
    case 1: return CMainFrame::kTransportBar;
    default: return CMainFrame::kUserBar;
    }
}
} // namespace

CCustomizeDlg::CCustomizeDlg(CMainFrame* frame)
    : CDialog(IDD, frame ? frame->GetSafeHwnd() : static_cast<wxWindow*>(nullptr)), m_pFrame(frame)
{
    AddNotify(IDC_CATEGORY, CBN_SELCHANGE, [this] {
        if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CATEGORY)))
            SelectCategory(combo->GetSelection());
    });
    AddCommand(IDC_RESET, [this] { OnReset(); });
}

BOOL CCustomizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CATEGORY))) {
        for (UINT id : {IDS_STANDARD, IDS_TRANSPORT, IDS_USER})
            combo->Append(LoadFrameworkString(id));
        combo->SetSelection(0);
    }
    if (wxWindow* holder = GetDlgItem(IDC_BUTTONS)) {
        m_pList = new wxCheckListBox(holder, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pList, 1, wxEXPAND);
        holder->SetSizer(sizer);
        holder->Layout();
        m_pList->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& e) {
            const int i = e.GetInt();
            SetButtonChecked(i, m_pList->IsChecked(unsigned(i)));
        });
    }
    // Runs after the list exists, because FillList returns early without m_pList and the dialog
    // would open empty.
    SelectCategory(0);
    return TRUE;
}

void CCustomizeDlg::SelectCategory(int category)
{
    // A combo box with no selection reports -1, which becomes 0 here, the Standard bar.
    m_nCategory = std::clamp(category, 0, 2);
    if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CATEGORY)); combo && combo->GetSelection() != m_nCategory)
        combo->SetSelection(m_nCategory);
    FillList();
}

void CCustomizeDlg::FillList()
{
    // Cleared before the early return, so an old row index can't reach a command.
    m_listed.clear();
    if (!m_pList || !m_pFrame)
        return;
    m_pList->Clear();
    std::vector<const std::vector<ToolDef>*> sources;
    if (m_nCategory == 0)
        sources = {&kStandardTools};
    else if (m_nCategory == 1)
        sources = {&kTransportTools};
    else
        sources = {&kStandardTools, &kTransportTools};
    const std::vector<UINT> shown = m_pFrame->GetToolBarCommands(BarOf(m_nCategory));
    for (const auto* tools : sources)
        for (const ToolDef& t : *tools) {
            // Skips separators (ID 0) and, for the User bar, which draws on both tables, a command
            // already listed from the first.
            if (!t.nID || std::find(m_listed.begin(), m_listed.end(), t.nID) != m_listed.end())
                continue;
            m_listed.push_back(t.nID);
            const int i = m_pList->Append(wxString::FromUTF8(t.label));
            m_pList->Check(unsigned(i), std::find(shown.begin(), shown.end(), t.nID) != shown.end());
        }
}

void CCustomizeDlg::SetButtonChecked(int index, bool checked)
{
    if (!m_pFrame || index < 0 || size_t(index) >= m_listed.size())
        return;
    // A click has already changed the box; this brings it into line for other callers. Check()
    // sends no event, so the handler isn't entered again.
    if (m_pList && m_pList->IsChecked(unsigned(index)) != checked)
        m_pList->Check(unsigned(index), checked);
    m_pFrame->SetToolShown(BarOf(m_nCategory), m_listed[size_t(index)], checked);
}

void CCustomizeDlg::OnReset()
{
    if (m_pFrame)
        m_pFrame->ResetToolBar(BarOf(m_nCategory));
    FillList();
}
