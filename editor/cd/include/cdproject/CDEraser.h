#pragma once
// Disc erasing: CCDEraserDlg (dialog 536 "Erase CD-RW") blanks a rewritable
// disc on a worker thread with a progress bar; CWaitForMediumDlg (dialog 114
// "CD Burner") asks for a disc and closes by itself as soon as the drive
// meets its caller's condition.
//
// A failed erase is reported (with the drive's reason) before the dialog
// closes; a drive that cannot be opened gives message 427 with the reason.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "appui/base_dialog.h"
#include "cdengine/cd_engine.h"

class CWaitForMediumDlg : public CDialog {
public:
    static constexpr UINT IDD = 114;
    static constexpr UINT_PTR kTimer = 100;
    enum : int { IDC_TEXT = 1018 };
    // What the caller waits for.
    enum class Wait { Writable, Medium };

    // engine: not owned. text: replaces the resource text when not empty.
    CWaitForMediumDlg(sv::cd::IEngine* engine, int nDevice, const wxString& text, Wait wait = Wait::Writable,
                      CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    // The caller's condition on the drive now (false for a drive that is gone).
    bool IsSatisfied();

private:
    sv::cd::IEngine* m_pEngine;
    int m_nDevice;
    wxString m_strText;
    Wait m_wait;
};

class CCDEraserDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 536;
    static constexpr UINT_PTR kTimer = 100;
    enum : int { IDC_DRIVES = 1016, IDC_QUICK = 1289, IDC_PROGRESS = 1022 };

    explicit CCDEraserDlg(CWnd* pParent = nullptr);
    ~CCDEraserDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;     // Erase
    void OnCancel() override; // ignored while erasing
    void OnTimer(UINT_PTR nIDEvent) override;

    bool IsErasing() const { return m_thread.joinable(); }
    sv::cd::IEngine& GetEngine() { return *m_pEngine; }

private:
    std::unique_ptr<sv::cd::IEngine> m_pEngine;
    int m_nDevice = 0;
    std::unique_ptr<sv::cd::ICDDevice> m_pDevice;
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bResult{false};
    bool m_bQuick = true;
    std::thread m_thread;
};
