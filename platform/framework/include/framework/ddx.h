#pragma once
// Dialog data exchange and validation: moves values between a dialog's
// controls and its fields. On save, a text that does not parse or a value out
// of range shows the framework's message, puts the focus on the control and
// fails the exchange (CDialog::UpdateData answers FALSE and the dialog stays
// open).
#include <string>

#include "framework/types.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate; // TRUE: controls -> fields
    CWnd* m_pDlgWnd;

    // The control of the last DDX_ call; DDV_ calls report against it.
    wxWindow* PrepareCtrl(int nIDC);
    wxWindow* PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
    // Focuses the last control and ends the exchange (throws CExchangeFailed).
    [[noreturn]] void Fail();

    wxWindow* m_pLastCtrl = nullptr;
};

// Thrown by CDataExchange::Fail; caught by CDialog::UpdateData.
struct CExchangeFailed {};

void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value); // UTF-8
// Check box: 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// nIDC is the first radio button of a group (the one with the group style);
// value is the index of the checked button in the group, -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Combo box selection index (-1 none) and text (on load: selects the first
// item starting with the text, or sets the edit text of an editable combo).
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, wxString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBString(CDataExchange* pDX, int nIDC, wxString& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
// Attaches the control to the object the first time (load direction).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);

// Range checks; they act only when saving, right after the DDX_Text they check.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
void DDV_MaxChars(CDataExchange* pDX, const wxString& value, int nChars);
