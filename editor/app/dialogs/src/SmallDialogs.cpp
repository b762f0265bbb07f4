/*
 * Three dialogs: track splitting parameters, the bounds of a selection, and the format, meter and
 * tempo of a session. Each shows its members when it opens and takes the controls back on OK.
 * Track splitting also keeps its values in the profile, as scaled integers. The selection dialog
 * converts between frames and time text through two time strings, and the session dialog
 * translates combo box positions into bits and channels.
 */
#include "appdialogs/SmallDialogs.h"

#include <wx/combobox.h>

#include "appdialogs/DocumentRules.h"
#include "framework/ddx.h"
#include "win32/profile.h"

namespace {
// The longest pause or track the dialog takes, in seconds (a day).
constexpr float kMaxDuration = 86400.0f;
} // namespace

CTrackSplittingDlg::CTrackSplittingDlg(bool bMarkersOnly, CWnd* pParent)
    : CBaseDialog(IDD, pParent), m_bMarkersOnly(bMarkersOnly)
{
    m_nOutput = static_cast<int>(GetProfileInt(kSection, "CreateNewWindows", 0)) != 0 ? 1 : 0;
    // Times are stored in hundredths of a second and the threshold in tenths of a decibel: 200 is
    // 2 s, 3000 is 30 s and -400 is -40 dB. The cast to int comes before the one to float so that
    // a negative threshold keeps its sign.
    m_fMinPause = static_cast<float>(static_cast<int>(GetProfileInt(kSection, "MinimumPauseLength", 200))) * 0.01f;
    m_fMinTrack = static_cast<float>(static_cast<int>(GetProfileInt(kSection, "MinimumTrackLength", 3000))) * 0.01f;
    m_fThreshold = static_cast<float>(static_cast<int>(GetProfileInt(kSection, "Threshold", -400))) * 0.1f;
}

BOOL CTrackSplittingDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // With markers only there is no output to choose, so both buttons are hidden; DoDataExchange
    // and OnOK skip the choice too, which preserves the stored preference.
    if (m_bMarkersOnly)
        for (UINT id : {IDC_MARKERS, IDC_WINDOWS})
            if (wxWindow* w = GetDlgItem(int(id)))
                w->Hide();
    return TRUE;
}

void CTrackSplittingDlg::DoDataExchange(CDataExchange* pDX)
{
    // Work on copies, so the members change together and only in the saving pass.
    float pause = m_fMinPause, track = m_fMinTrack, threshold = m_fThreshold;
    DDX_Text(pDX, IDC_MIN_PAUSE, pause);
    DDV_MinMaxFloat(pDX, pause, 0.0f, kMaxDuration);
    DDX_Text(pDX, IDC_MIN_TRACK, track);
    DDV_MinMaxFloat(pDX, track, 0.0f, kMaxDuration);
    DDX_Text(pDX, IDC_THRESHOLD, threshold);
    int output = m_nOutput;
    if (!m_bMarkersOnly)
        DDX_Radio(pDX, IDC_MARKERS, output);
    if (pDX->m_bSaveAndValidate) {
        m_fMinPause = pause;
        m_fMinTrack = track;
        m_fThreshold = threshold;
        // Anything but the second button, including no selection at all, counts as 0.
        m_nOutput = output == 1 ? 1 : 0;
    }
}

void CTrackSplittingDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (!m_bMarkersOnly)
        WriteProfileInt(kSection, "CreateNewWindows", m_nOutput);
    // These conversions must match the scales the constructor reads, or values would drift each
    // time the dialog is used.
    WriteProfileInt(kSection, "MinimumPauseLength", SecondsToProfile(m_fMinPause));
    WriteProfileInt(kSection, "MinimumTrackLength", SecondsToProfile(m_fMinTrack));
    WriteProfileInt(kSection, "Threshold", DecibelsToProfile(m_fThreshold));
    EndDialog(IDOK);
}

CSelectionDlg::CSelectionDlg(UINT rate, CWnd* pParent) : CBaseDialog(IDD, pParent)
{
    // Both strings need the same mode and rate, since these govern how frames become text and how
    // the text is parsed back.
    m_begin.SetParameters(CTimeString::ModeHmsMs, rate, 1, 1);
    m_end.SetParameters(CTimeString::ModeHmsMs, rate, 1, 1);
}

BOOL CSelectionDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_begin.Format(m_section.m_nStart);
    m_end.Format(m_section.m_nEnd);
    SetDlgItemText(IDC_BEGIN, wxString::FromUTF8(m_begin.GetText()));
    SetDlgItemText(IDC_END, wxString::FromUTF8(m_end.GetText()));
    return TRUE;
}

void CSelectionDlg::OnOK()
{
    // The two fields bypass DoDataExchange: the text goes into the time strings first, and Parse
    // then works on it. m_section is replaced only here, so cancelling keeps the old selection.
    m_begin.SetText(GetDlgItemText(IDC_BEGIN).utf8_string());
    m_end.SetText(GetDlgItemText(IDC_END).utf8_string());
    m_section = CSection(m_begin.Parse(), m_end.Parse());
    EndDialog(IDOK);
}

CSessionSettingsDlg::CSessionSettingsDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CSessionSettingsDlg::OnInitDialog()
{
    if (auto* resolution = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RESOLUTION)))
        for (const char* name : {"8", "16", "24", "32 (IEEE)"})
            resolution->Append(name);
    if (auto* channels = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CHANNELS)))
        for (const char* name : {"Mono", "Stereo", "5.1 channel surround", "7.1 channel surround"})
            channels->Append(name);
    if (auto* den = dynamic_cast<wxComboBox*>(GetDlgItem(1135)))
        for (const char* d : {"1", "2", "4", "8", "16"})
            den->Append(d);
    CDialog::OnInitDialog();
    // These selections are made by hand, as DoDataExchange handles only rate, meter numerator and
    // tempo.
    if (auto* resolution = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RESOLUTION)))
        resolution->SetSelection(ResolutionIndex(m_nBits));
    if (auto* channels = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CHANNELS))) {
        const int index = ChannelIndex(m_nChannels);
        // Position 1, Stereo, stands in for any channel count the list cannot show.
        channels->SetSelection(index == 0 || index == 2 || index == 3 ? index : 1);
    }
    return TRUE;
}

void CSessionSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_RATE, m_nRate);
    DDX_Text(pDX, IDC_METER_NUM, m_nMeterNum);
    DDX_Text(pDX, IDC_TEMPO, m_fTempo);
}

void CSessionSettingsDlg::OnOK()
{
    // Without a selection the previous value stays. Both combo boxes are read before the base
    // OnOK, which closes the dialog.
    if (auto* channels = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_CHANNELS)); channels && channels->GetSelection() >= 0)
        m_nChannels = static_cast<short>(ChannelsOfIndex(channels->GetSelection()));
    if (auto* resolution = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RESOLUTION)); resolution && resolution->GetSelection() >= 0)
        m_nBits = static_cast<short>(BitsOfIndex(resolution->GetSelection()));
    CDialog::OnOK();
}
