#pragma once
// Running a modal dialog with a function that drives it from inside, and
// recording message boxes in place of showing them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <wx/app.h>

#include "framework/dialog.h"
#include "framework/msgbox.h"

void PumpEvents();

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            messages.push_back(text);
            return answer;
        });
    }
    void TearDown() override { SetMessageBoxPresenter(m_previous); }

    // Runs the dialog modally; `drive` runs inside it and must end it.
    template <class D>
    INT_PTR Run(D& dlg, const std::function<void(D&)>& drive)
    {
        wxTheApp->CallAfter([&] { drive(dlg); });
        return dlg.DoModal();
    }
    static void Press(CDialog& dlg, UINT id) { dlg.OnCommand(MAKELONG(id, BN_CLICKED), 0); }
    static void SelChange(CDialog& dlg, UINT id) { dlg.OnCommand(MAKELONG(id, CBN_SELCHANGE), 0); }

    std::vector<wxString> messages;
    int answer = IDYES;

private:
    MessageBoxPresenter m_previous;
};
