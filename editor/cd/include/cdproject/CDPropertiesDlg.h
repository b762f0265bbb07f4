#pragma once
// The CD-Text dialogs of a CD project. Both write into the record they were
// given only on OK; Cancel leaves it exactly as it was.
//
// CCDPropertiesDlg (dialog 407): the disc's record with its MCN, disc ID and
// genre (a list of the 29 CD-Text genres; the record keeps the genre's name).
// CCDTrackDlg (dialog 342): one track's pause before it (in seconds, two
// decimals) and its CD-Text. The first track of a disc always has the
// 2-second lead-in: its pause edit is disabled and shows "2.00".
#include <string>

#include "cdproject/CDTrack.h"
#include "framework/dialog.h"

class CCDPropertiesDlg : public CDialog {
public:
    static constexpr UINT IDD = 407;
    enum : int {
        IDC_MCN = 1121,
        IDC_TITLE = 1120,
        IDC_PERFORMER = 1014,
        IDC_SONGWRITER = 1015,
        IDC_COMPOSER = 1016,
        IDC_ARRANGER = 1017,
        IDC_MESSAGE = 1018,
        IDC_DISC_ID = 1019,
        IDC_UPC = 1227,
        IDC_GENRE = 1124,
    };

    explicit CCDPropertiesDlg(CCDTextInfo& cdText, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CCDTextInfo& m_cdText;
};

class CCDTrackDlg : public CDialog {
public:
    static constexpr UINT IDD = 342;
    enum : int {
        IDC_PAUSE = 1216,
        IDC_TITLE = 1120,
        IDC_PERFORMER = 1014,
        IDC_SONGWRITER = 1015,
        IDC_COMPOSER = 1016,
        IDC_ARRANGER = 1017,
        IDC_MESSAGE = 1018,
        IDC_ISRC = 1227,
    };
    // The pause a disc's first track always gets, in CD samples (2 s).
    static constexpr std::int32_t kFirstTrackPause = 88200;

    CCDTrackDlg(CCDTrack& track, bool bFirstTrack, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CCDTrack& m_track;
    bool m_bFirstTrack;
};
