/*
 * Edits the CD text of a whole disc and of a single track in two dialogs. Tables pair control ids
 * with members of CCDTextInfo, and ShowTexts and TakeTexts walk the same table in opposite
 * directions, so one new row covers both loading and storing. OnInitDialog fills the controls;
 * only OnOK writes back to m_cdText or m_track.
 */
#include "cdproject/CDPropertiesDlg.h"

#include <wx/combobox.h>

#include "cdproject/CDProjectRules.h"

namespace {

struct TextControl {
    int id;
    std::string CCDTextInfo::*field;
};

constexpr TextControl kDiscControls[] = {
    {CCDPropertiesDlg::IDC_MCN, &CCDTextInfo::m_strMcn},
    {CCDPropertiesDlg::IDC_TITLE, &CCDTextInfo::m_strTitle},
    {CCDPropertiesDlg::IDC_PERFORMER, &CCDTextInfo::m_strPerformer},
    {CCDPropertiesDlg::IDC_SONGWRITER, &CCDTextInfo::m_strSongwriter},
    {CCDPropertiesDlg::IDC_COMPOSER, &CCDTextInfo::m_strComposer},
    {CCDPropertiesDlg::IDC_ARRANGER, &CCDTextInfo::m_strArranger},
    {CCDPropertiesDlg::IDC_MESSAGE, &CCDTextInfo::m_strMessage},
    {CCDPropertiesDlg::IDC_DISC_ID, &CCDTextInfo::m_strDiscId},
    {CCDPropertiesDlg::IDC_UPC, &CCDTextInfo::m_strUpcIsrc},
};

// Disc id, MCN and genre have no row here, so OK leaves them as they were in the track.
// m_strUpcIsrc holds the ISRC for a track and the UPC for a disc.
constexpr TextControl kTrackControls[] = {
    {CCDTrackDlg::IDC_TITLE, &CCDTextInfo::m_strTitle},
    {CCDTrackDlg::IDC_PERFORMER, &CCDTextInfo::m_strPerformer},
    {CCDTrackDlg::IDC_SONGWRITER, &CCDTextInfo::m_strSongwriter},
    {CCDTrackDlg::IDC_COMPOSER, &CCDTextInfo::m_strComposer},
    {CCDTrackDlg::IDC_ARRANGER, &CCDTextInfo::m_strArranger},
    {CCDTrackDlg::IDC_MESSAGE, &CCDTextInfo::m_strMessage},
    {CCDTrackDlg::IDC_ISRC, &CCDTextInfo::m_strUpcIsrc},
};

template <size_t N>
void ShowTexts(CWnd& dlg, const TextControl (&controls)[N], const CCDTextInfo& info)
{
    for (const TextControl& c : controls)
        dlg.SetDlgItemText(c.id, wxString::FromUTF8(info.*c.field));
}

template <size_t N>
void TakeTexts(const CWnd& dlg, const TextControl (&controls)[N], CCDTextInfo& info)
{
    for (const TextControl& c : controls)
        info.*c.field = dlg.GetDlgItemText(c.id).utf8_string();
}

} // namespace

CCDPropertiesDlg::CCDPropertiesDlg(CCDTextInfo& cdText, CWnd* pParent)
    : CDialog(IDD, pParent), m_cdText(cdText)
{
}

BOOL CCDPropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ShowTexts(*this, kDiscControls, m_cdText);
    if (auto* genre = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE))) {
        genre->Clear();
        for (const char* name : CDGenreNames())
            genre->Append(wxString::FromUTF8(name));
        genre->SetSelection(FindCDGenre(m_cdText.m_strGenre));
    }
    return TRUE;
}

void CCDPropertiesDlg::OnOK()
{
    // Starts from a copy of the current texts, so the genre survives when the combo box is
    // missing.
    CCDTextInfo edited = m_cdText;
    TakeTexts(*this, kDiscControls, edited);
    if (auto* genre = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE))) {
        const int chosen = genre->GetSelection();
        // GetSelection gives -1 when no entry is chosen; an index outside 0 to kCDGenreCount - 1
        // becomes 0, so -1 stores the first name.
        edited.m_strGenre = CDGenreNames()[size_t(chosen >= 0 && chosen < kCDGenreCount ? chosen : 0)];
    }
    m_cdText = edited;
    EndDialog(IDOK);
}

CCDTrackDlg::CCDTrackDlg(CCDTrack& track, bool bFirstTrack, CWnd* pParent)
    : CDialog(IDD, pParent), m_track(track), m_bFirstTrack(bFirstTrack)
{
}

BOOL CCDTrackDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PAUSE, wxString::FromUTF8(FormatPauseSeconds(m_bFirstTrack ? kFirstTrackPause
                                                                                  : m_track.m_nPause)));
    if (wxWindow* pause = GetDlgItem(IDC_PAUSE))
        pause->Enable(!m_bFirstTrack);
    ShowTexts(*this, kTrackControls, m_track.m_cdText);
    return TRUE;
}

void CCDTrackDlg::OnOK()
{
    // The first track's disabled field still holds the text of kFirstTrackPause, so OK parses that
    // and replaces the track's own pause with the result.
    m_track.m_nPause = ParsePauseSeconds(GetDlgItemText(IDC_PAUSE).utf8_string());
    TakeTexts(*this, kTrackControls, m_track.m_cdText);
    EndDialog(IDOK);
}
