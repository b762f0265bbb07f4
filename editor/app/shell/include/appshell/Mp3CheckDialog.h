#pragma once
// CMp3CheckDialog: dialog 107, offered once at start-up when the system has
// a professional MP3 decoding codec installed that is not the registered
// MP3 decoder. OK with the first choice registers it (machine settings:
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Drivers32", value
// "msacm.l3acm"); either choice stores "Don't show this warning again" as
// "Warnings"/"Mp3Association". Esc stores nothing.
//
// On this system no codec library is ever loaded to find out: MP3 export
// has an encoder of its own, so the last test of ShouldShow (does the codec
// load?) answers no unless a probe is installed, and the dialog stays away.
// User-interface thread only.
#include <functional>

#include "appui/base_dialog.h"

class CMp3CheckDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 107;
    enum : int { IDC_ASSOCIATE = 517, IDC_LEAVE = 240, IDC_DONT_SHOW = 513, IDC_TEXT = 514 };
    static constexpr UINT IDS_NO_ADMIN_RIGHTS = 244;
    static constexpr const char* kDrivers32Key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
    static constexpr const char* kDriverValue = "msacm.l3acm";
    static constexpr const char* kCodecFile = "l3codecp.acm";

    explicit CMp3CheckDialog(CWnd* pParent = nullptr);

    // Whether start-up shows the dialog: not when the user said so, not when
    // the codec is already the registered one (its file name in any case),
    // and only when the codec is present (the probe).
    static bool ShouldShow();
    // Whether the codec is present; the default answers false without
    // loading anything. Answers the previous probe; empty restores the default.
    using CodecProbe = std::function<bool()>;
    static CodecProbe SetCodecProbe(CodecProbe probe);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    int m_nChoice = 0;  // 0 associate, 1 leave unchanged
    int m_bDontShow;
};
