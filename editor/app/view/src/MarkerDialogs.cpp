/*
 * Two marker dialogs, one for a name and one for the settings of a sampler loop. DoDataExchange
 * carries values between controls and members in both directions, so callers fill the members
 * before DoModal and read them after OK. The loop dialog also keeps its dependent fields enabled
 * or disabled as the choices change.
 */
#include "appview/MarkerDialogs.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

#include "framework/msgbox.h"

CAddAnchorDlg::CAddAnchorDlg(bool bRegion, CWnd* pParent) : CDialog(IDD, pParent), m_bRegion(bRegion) {}

BOOL CAddAnchorDlg::OnInitDialog()
{
    BOOL focus = CDialog::OnInitDialog();
    if (m_bRegion)
        SetWindowText(LoadFrameworkString(540));
    return focus;
}

void CAddAnchorDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_NAME, m_strName); }

CAddLoopDlg::CAddLoopDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    AddCommand(IDC_INFINITE, [this] { UpdateControls(); });
    AddCommand(IDC_COUNTED, [this] { UpdateControls(); });
    AddCommand(IDC_CROSSFADE, [this] { UpdateControls(); });
}

CString CAddLoopDlg::NoteName(int note)
{
    // Note 60 gives string 541 + 0 and octave 60 / 12 - 1 = 4; notes 0 to 11 fall in octave -1.
    return LoadFrameworkString(541 + UINT(note % 12)) + wxString::Format("%d", note / 12 - 1);
}

BOOL CAddLoopDlg::OnInitDialog()
{
    BOOL focus = CDialog::OnInitDialog();
    if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_NOTE))) {
        // Notes go in from 0 upwards so that the list index is the note number, which the exchange
        // reads back on saving.
        combo->Clear();
        for (int n = 0; n < 128; ++n)
            combo->Append(NoteName(n));
        if (m_nNote >= 0 && m_nNote < 128)
            combo->SetSelection(m_nNote);
    }
    // Must follow the base call, whose exchange sets the radio button and check box read here.
    UpdateControls();
    return focus;
}

void CAddLoopDlg::UpdateControls()
{
    // The loop count only matters for a counted loop, the percentage only
    // with crossfading on.
    auto* counted = dynamic_cast<wxRadioButton*>(GetDlgItem(IDC_COUNTED));
    auto* crossfade = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_CROSSFADE));
    if (wxWindow* w = GetDlgItem(IDC_LOOP_COUNT))
        w->Enable(counted && counted->GetValue());
    if (wxWindow* w = GetDlgItem(IDC_CROSSFADE_PERCENT))
        w->Enable(crossfade && crossfade->GetValue());
}

void CAddLoopDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_INFINITE, m_nLoopMode);
    DDX_Text(pDX, IDC_LOOP_COUNT, m_nLoopCount);
    DDV_MinMaxInt(pDX, m_nLoopCount, 1, 999);
    DDX_Text(pDX, IDC_CROSSFADE_PERCENT, m_nCrossfadePercent);
    DDV_MinMaxInt(pDX, m_nCrossfadePercent, 0, 100);
    DDX_Text(pDX, IDC_FINE_TUNE, m_nFineTune);
    DDV_MinMaxInt(pDX, m_nFineTune, 0, 99);
    // The note list is filled after the first exchange; only saving reads it.
    if (pDX->m_bSaveAndValidate) {
        DDX_CBIndex(pDX, IDC_NOTE, m_nNote);
        DDV_MinMaxInt(pDX, m_nNote, 0, 127);
    }
    DDX_Check(pDX, IDC_CROSSFADE, m_bCrossfade);
    DDX_Radio(pDX, IDC_CONSTANT_AMPLITUDE, m_nCrossfadeType);
}
