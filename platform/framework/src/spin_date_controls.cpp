/*
 * Wraps wx spin buttons and exchanges wxDateTime values with date and time pickers. Each function
 * finds the real control by a dynamic cast, and a control of another type is passed over without
 * an error.
 */
#include "framework/spin_date_controls.h"

#include <wx/datectrl.h>
#include <wx/spinbutt.h>
#include <wx/timectrl.h>

namespace {
// Also null when the wrapper has no window, which callers answer with 0 or no action.
wxSpinButton* Spin(const CWnd* w) { return w ? dynamic_cast<wxSpinButton*>(w->m_hWnd) : nullptr; }
} // namespace

// Reversed bounds are accepted: (10, 0) sets the range 0 to 10.
void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    if (auto* s = Spin(this))
        s->SetRange(std::min(lower, upper), std::max(lower, upper));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = upper = 0;
    if (auto* s = Spin(this)) {
        lower = s->GetMin();
        upper = s->GetMax();
    }
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    auto* s = Spin(this);
    if (!s)
        return 0;
    const int old = s->GetValue();
    s->SetValue(pos);
    return old;
}

int CSpinButtonCtrl::GetPos32() const
{
    auto* s = Spin(this);
    return s ? s->GetValue() : 0;
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, wxDateTime& value)
{
    wxWindow* w = pDX->PrepareCtrl(nIDC);
    if (auto* date = dynamic_cast<wxDatePickerCtrl*>(w)) {
        if (pDX->m_bSaveAndValidate) {
            const wxDateTime d = date->GetValue();
            // Rebuilding from day, month and year drops any time of day, leaving midnight.
            value = d.IsValid() ? wxDateTime(d.GetDay(), d.GetMonth(), d.GetYear()) : wxDateTime();
        } else if (value.IsValid()) {
            // An invalid value leaves the picker showing what it had; the time picker below does
            // the same.
            date->SetValue(value);
        }
        return;
    }
    if (auto* time = dynamic_cast<wxTimePickerCtrl*>(w)) {
        if (pDX->m_bSaveAndValidate) {
            int h = 0, m = 0, s = 0;
            if (time->GetTime(&h, &m, &s)) {
                // A time picker has no date, so the stored value gets today's.
                value = wxDateTime::Today();
                value.SetHour(static_cast<wxDateTime::wxDateTime_t>(h));
                value.SetMinute(static_cast<wxDateTime::wxDateTime_t>(m));
                value.SetSecond(static_cast<wxDateTime::wxDateTime_t>(s));
            } else {
                value = wxDateTime();
            }
        } else if (value.IsValid()) {
            time->SetTime(value.GetHour(), value.GetMinute(), value.GetSecond());
        }
    }
}
