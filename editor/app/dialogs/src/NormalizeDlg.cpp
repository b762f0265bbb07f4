/*
 * Lets the user pick a normalize target on a slider, and shows a noise analysis message that can
 * be switched off. The normalize dialog starts from the profile, recomputes the linear level
 * whenever the slider moves, and writes back only when OK passes validation. The message reads its
 * switch before showing and stores it afterwards.
 */
#include "appdialogs/NormalizeDlg.h"

#include <algorithm>
#include <cmath>

#include <wx/slider.h>

#include "framework/ddx.h"
#include "win32/profile.h"

namespace {
constexpr const char* kLastSettings = "LastSettings";
} // namespace

CNormalizeDlg::CNormalizeDlg(CWnd* pParent) : CBaseDialog(IDD, pParent)
{
    // The profile returns an unsigned value; the cast to int restores a stored negative level
    // before the clamp.
    m_nLevel = std::clamp(static_cast<int>(GetProfileInt(kLastSettings, "Normalize", 0)), kMinLevel, kMaxLevel);
    m_nRMS = GetProfileInt(kLastSettings, "NormalizeRMS", 0) != 0 ? 1 : 0;
    m_fTargetLevel = LevelOf(m_nLevel);
}

float CNormalizeDlg::LevelOf(int tenthsDb)
{
    // Dividing by 200 combines the tenths with the 20 of the amplitude decibel: -60 is -6 dB,
    // about 0.501.
    return static_cast<float>(std::pow(10.0, static_cast<double>(tenthsDb) / 200.0));
}

BOOL CNormalizeDlg::OnInitDialog()
{
    if (auto* slider = dynamic_cast<wxSlider*>(GetDlgItem(IDC_LEVEL))) {
        slider->SetRange(kMinLevel, kMaxLevel);
        slider->Bind(wxEVT_SLIDER, [this, slider](wxCommandEvent&) {
            m_nLevel = slider->GetValue();
            m_fTargetLevel = LevelOf(m_nLevel);
            UpdateLevelText();
        });
    }
    CBaseDialog::OnInitDialog();
    // Setting a wxSlider from code raises no wxEVT_SLIDER, so the first text is written here.
    UpdateLevelText();
    return TRUE;
}

void CNormalizeDlg::UpdateLevelText()
{
    SetDlgItemText(IDC_LEVEL_TEXT, wxString::Format("%.1f dB", m_nLevel / 10.0));
}

void CNormalizeDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Slider(pDX, IDC_LEVEL, m_nLevel);
    // The first option is the RMS level.
    int choice = m_nRMS ? 0 : 1;
    DDX_Radio(pDX, IDC_RMS, choice);
    if (pDX->m_bSaveAndValidate) {
        m_nLevel = std::clamp(m_nLevel, kMinLevel, kMaxLevel);
        m_nRMS = choice == 0 ? 1 : 0;
        m_fTargetLevel = LevelOf(m_nLevel);
    }
}

void CNormalizeDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    WriteProfileInt(kLastSettings, "Normalize", m_nLevel);
    WriteProfileInt(kLastSettings, "NormalizeRMS", m_nRMS);
    EndDialog(IDOK);
}

CNoiseAnalysisDlg::CNoiseAnalysisDlg(CWnd* pParent) : CBaseDialog(IDD, pParent) {}

void CNoiseAnalysisDlg::DoDataExchange(CDataExchange* pDX) { DDX_Check(pDX, IDC_DONT_SHOW, m_nDontShow); }

bool CNoiseAnalysisDlg::ShouldShow() { return GetProfileInt("General", "ShowNoiseAnalysisDialog", 1) != 0; }

void CNoiseAnalysisDlg::ShowIfWanted(CWnd* pParent)
{
    if (!ShouldShow())
        return;
    CNoiseAnalysisDlg dlg(pParent);
    dlg.DoModal();
    // Stored whatever DoModal returned. The check box means "do not show" while the profile keeps
    // "show", hence the inversion.
    WriteProfileInt("General", "ShowNoiseAnalysisDialog", dlg.m_nDontShow ? 0 : 1);
}
