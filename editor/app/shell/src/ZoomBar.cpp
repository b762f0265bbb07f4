/*
 * Builds a tool bar with a combo box of vertical zoom percentages, which tells the frame of each
 * pick or edit by sending kComboId and leaves the receiver to read the value through
 * GetVerticalZoom.
 */
#include "appshell/ZoomBar.h"

#include <cstdlib>

#include "framework/frames.h"

bool CZoomBar::Create(CMDIFrameWnd* pFrame)
{
    m_pBar = new wxAuiToolBar(pFrame->m_hWnd, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE);
    m_pBar->AddLabel(wxID_ANY, "Vertical zoom:");
    m_pCombo = new wxComboBox(m_pBar, kComboId, "100%", wxDefaultPosition, wxSize(90, -1));
    for (const char* text : {"100%", "200%", "500%", "1000%", "2000%", "5000%"})
        m_pCombo->Append(text);
    m_pCombo->SetSelection(0);
    m_pBar->AddControl(m_pCombo);
    m_pBar->Realize();
    auto notify = [pFrame](wxCommandEvent&) { pFrame->SendCommand(kComboId); };
    m_pCombo->Bind(wxEVT_COMBOBOX, notify);
    m_pCombo->Bind(wxEVT_TEXT, notify);
    return true;
}

int CZoomBar::GetVerticalZoom() const
{
    if (!m_pCombo)
        return 100;
    int sel = m_pCombo->GetSelection();
    wxString text = sel != wxNOT_FOUND ? m_pCombo->GetString(unsigned(sel)) : m_pCombo->GetValue();
    // atoi stops at the percent sign, so "200%" gives 200; empty or non-numeric text gives 0,
    // which is raised to 1.
    int n = std::atoi(text.utf8_string().c_str());
    return n < 1 ? 1 : n;
}

void CZoomBar::SetVerticalZoom(int n)
{
    if (!m_pCombo)
        return;
    wxString text = wxString::Format("%d%%", n);
    if (m_pCombo->GetValue() == text)
        return;
    int index = m_pCombo->FindString(text);
    if (index != wxNOT_FOUND)
        m_pCombo->SetSelection(index);
    // Unlike SetValue, ChangeValue sends no text event, so setting the zoom from code does not
    // send the command again.
    m_pCombo->ChangeValue(text);
}
