#pragma once
// Spin buttons, date pickers and time pickers of dialog templates (kinds
// "spin", "date" and "time"; see resources/dialogs/README.md), and their
// data exchange.
//
// A spin button with the "autobuddy" style drives the control made just
// before it in the template (an edit): an arrow click reads the edit's
// integer, steps it by one within the spin button's range and writes it
// back, so the edit stays the value the dialog exchanges.
#include <wx/datetime.h>

#include "framework/ddx.h"
#include "framework/wnd.h"

class CSpinButtonCtrl : public CWnd {
public:
    // The range, lowest first; a range given high-to-low is taken as is by
    // the arrows (up steps toward `upper`).
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos32(int pos);
    int GetPos32() const;
};

// Date and time pickers: on load the picker shows the value's date (date
// picker) or time of day (time picker); an invalid value leaves the picker
// as it is. On save the value becomes the picker's date at 00:00:00 or
// today's date at the picker's time of day; a picker without a valid value
// stores an invalid wxDateTime.
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, wxDateTime& value);
