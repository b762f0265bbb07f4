#pragma once
// CBarDialog: a dialog embedded in a tool bar or pane. Its buttons act as
// commands of the main window: a click is sent there like a tool bar button
// of the same id, and at idle time the main window's update handlers enable,
// disable and check the buttons (a button without a handler is disabled).
#include "framework/dialog.h"

class CBarDialog : public CDialog {
public:
    explicit CBarDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CDialog(nIDTemplate, pParent) {}

    // Creates the dialog as a visible child of the bar.
    BOOL CreateInBar(UINT nIDTemplate, wxWindow* pBar);
    BOOL OnInitDialog() override;

    // Sends the command to the main window and answers its result.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Runs the main window's update handlers for the buttons.
    void UpdateButtons();
};
