#pragma once
// The two small dialogs of the edit commands.
#include "appui/base_dialog.h"
#include "effecttasks/EditSettings.h"

// Dialog 343: the clipboard and selection levels (tenths of a decibel on
// two vertical sliders, the bottom meaning silence) and the target
// duration. After IDOK m_settings holds the choice and the linear levels.
class CMixPasteDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 343;
    static constexpr UINT IDC_CLIPBOARD_LEVEL = 1228;
    static constexpr UINT IDC_SELECTION_LEVEL = 1229;
    static constexpr UINT IDC_MINIMUM = 1230;

    explicit CMixPasteDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CMixPasteSettings m_settings;

private:
    // Slider positions: the value shown is -(position), so up is louder.
    int m_nClipboardPos = 0;
    int m_nSelectionPos = 0;
};

// Dialog 382: the length of silence in seconds. The profile keeps the
// length ("InsertSilence"/"Length"); the dialog writes it back when it goes,
// whatever its result (after Cancel the length it started with).
class CInsertSilenceDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 382;
    static constexpr UINT IDC_LENGTH = 1081;

    explicit CInsertSilenceDlg(CWnd* pParent = nullptr);
    ~CInsertSilenceDlg() override;
    void DoDataExchange(CDataExchange* pDX) override;

    float m_fLength;
};
