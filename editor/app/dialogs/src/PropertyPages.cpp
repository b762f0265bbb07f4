/*
 * Two property pages, one for the tag texts and one for tempo, meter, key, fine tune and note.
 * Each OnInitDialog fills its combo boxes before the base class step, so that an exchange
 * selecting by list position finds its entries. DoDataExchange then moves values between controls
 * and members in both directions. The calculate command first reads the controls into the members
 * and then writes its result back to the tempo field alone.
 */
#include "appdialogs/PropertyPages.h"

#include <algorithm>
#include <cmath>

#include <wx/combobox.h>
#include <wx/spinbutt.h>

#include "appdialogs/DocumentRules.h"
#include "appdialogs/Genres.h"
#include "framework/ddx.h"
#include "framework/msgbox.h"

namespace {
constexpr UINT IDS_NOTE_FIRST = 541; // "C" .. 552 "B"
// The position is the stored key number: m_nKey 0 is the unpitched entry, 1 is C and 12 is B, so
// reordering changes the meaning of saved values.
constexpr const char* kKeyNames[] = {"Unpitched sound", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kDenominators[] = {"1", "2", "4", "8", "16"};
// Tempi the page accepts, in beats per minute.
constexpr float kMinTempo = 0.001f;
constexpr float kMaxTempo = 100000.0f;
} // namespace

CMetaTagPage::CMetaTagPage() : CPropertyPage(IDD) {}

BOOL CMetaTagPage::OnInitDialog()
{
    if (auto* genres = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE)))
        for (const char* genre : g_szGenres)
            genres->Append(wxString::FromUTF8(genre));
    CPropertyPage::OnInitDialog();
    return TRUE;
}

void CMetaTagPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_ARTIST, m_strArtist);
    DDX_Text(pDX, IDC_ALBUM, m_strAlbum);
    DDX_Text(pDX, IDC_YEAR, m_strYear);
    if (pDX->m_bSaveAndValidate) {
        if (auto* genres = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE)))
            m_strGenre = genres->GetValue();
    } else if (auto* genres = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_GENRE))) {
        // As typed: a genre of the list is selected, any other text kept.
        genres->SetValue(m_strGenre);
    }
}

CTempoKeyPage::CTempoKeyPage(std::int64_t length, int rate) : CPropertyPage(IDD), m_nLength(length), m_nRate(rate) {}

BOOL CTempoKeyPage::OnInitDialog()
{
    if (auto* keys = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_KEY)))
        for (const char* key : kKeyNames)
            keys->Append(key);
    if (auto* den = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_METER_DEN)))
        for (const char* d : kDenominators)
            den->Append(d);
    if (auto* notes = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_NOTE)))
        for (int i = 0; i < 128; ++i)
            notes->Append(LoadFrameworkString(IDS_NOTE_FIRST + UINT(i % 12)) +
                          wxString::Format("%d", i / 12 - 1));
    if (auto* spin = dynamic_cast<wxSpinButton*>(GetDlgItem(IDC_FINE_TUNE_SPIN)))
        spin->SetRange(0, 99);
    CPropertyPage::OnInitDialog();
    // The arrows start from the value shown.
    if (auto* spin = dynamic_cast<wxSpinButton*>(GetDlgItem(IDC_FINE_TUNE_SPIN)))
        spin->SetValue(std::clamp(m_nFineTune, 0, 99));
    AddCommand(IDC_CALCULATE, [this] { OnCalculateTempo(); });
    return TRUE;
}

void CTempoKeyPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_BEATS, m_nBeats);
    float tempo = m_fTempo;
    DDX_Text(pDX, IDC_TEMPO, tempo);
    // A NaN compares false with both bounds, so anything not finite is replaced by -1, which lies
    // below the minimum.
    DDV_MinMaxFloat(pDX, std::isfinite(tempo) ? tempo : -1.0f, kMinTempo, kMaxTempo);
    DDX_CBIndex(pDX, IDC_KEY, m_nKey);
    DDX_Text(pDX, IDC_METER_NUM, m_strMeterNum);
    DDX_CBString(pDX, IDC_METER_DEN, m_strMeterDen);
    DDX_Text(pDX, IDC_FINE_TUNE, m_nFineTune);
    DDV_MinMaxInt(pDX, m_nFineTune, 0, 99);
    DDX_CBIndex(pDX, IDC_NOTE, m_nNote);
    DDV_MinMaxInt(pDX, m_nNote, 0, 127);
    if (pDX->m_bSaveAndValidate)
        m_fTempo = tempo;
}

void CTempoKeyPage::OnCalculateTempo()
{
    // Brings the typed beats into m_nBeats; a rejected field elsewhere on the page also stops the
    // calculation.
    if (!UpdateData(TRUE))
        return;
    // Without a length or a rate there is no tempo to compute: it stays.
    if (const auto tempo = CalculateTempo(m_nBeats, m_nLength, m_nRate))
        SetDlgItemText(IDC_TEMPO, wxString::Format("%.3f", *tempo));
}
