#pragma once
// The two pages of a document's property sheet: the file tags (template 225)
// and tempo, meter, key and sampler data (template 235). The caller fills
// the fields, shows the sheet, and reads them back after OK.
#include <cstdint>

#include "framework/propsheet.h"

class CMetaTagPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 225;
    static constexpr UINT IDC_TITLE = 1120;
    static constexpr UINT IDC_ARTIST = 1121;
    static constexpr UINT IDC_ALBUM = 1122;
    static constexpr UINT IDC_YEAR = 1123;
    static constexpr UINT IDC_GENRE = 1124;

    CMetaTagPage();
    // Fills the genre combo (sorted) with the genre names; a genre typed by
    // hand stays as typed.
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    wxString m_strTitle, m_strArtist, m_strAlbum, m_strYear, m_strGenre;
};

class CTempoKeyPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 235;
    static constexpr UINT IDC_METER_NUM = 1133;
    static constexpr UINT IDC_TEMPO = 1134;
    static constexpr UINT IDC_METER_DEN = 1135;
    static constexpr UINT IDC_CALCULATE = 1136;
    static constexpr UINT IDC_KEY = 1137;
    static constexpr UINT IDC_BEATS = 1138;
    static constexpr UINT IDC_NOTE = 1258;
    static constexpr UINT IDC_FINE_TUNE_SPIN = 1259; // steps the fine tuning, 0..99
    static constexpr UINT IDC_FINE_TUNE = 1260;

    // `length` in frames and `rate` in Hz of the recording, for "Calculate tempo".
    CTempoKeyPage(std::int64_t length, int rate);
    BOOL OnInitDialog() override;
    // The tempo must be a finite number above 0; fine tuning 0..99 cents;
    // the note 0..127. The meter denominator is the combo's choice.
    void DoDataExchange(CDataExchange* pDX) override;
    // "Calculate tempo": beats x 60 / seconds into the tempo edit ("%.3f");
    // without a length or a rate the tempo stays.
    void OnCalculateTempo();

    std::int64_t m_nLength;
    int m_nRate;
    int m_nBeats = 0;
    float m_fTempo = 120.0f;
    int m_nKey = 0; // page index: 0 unpitched, 1..12 C..B
    wxString m_strMeterNum = "4";
    wxString m_strMeterDen = "4";
    int m_nFineTune = 0;
    int m_nNote = 60;
};
