/*
 * Moves values between the controls of a dialog and program variables, in the direction given by
 * m_bSaveAndValidate: true reads the controls, false fills them. An exchange function looks up its
 * control through the CDataExchange object, and the range checks rely on the control last recorded
 * there. A check therefore has to follow the exchange of its own value directly. Text that does
 * not parse or a value out of range brings up a message and then an exception, which ends the
 * exchange; variables handled before that point keep their new values.
 */
#include "framework/ddx.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "framework/msgbox.h"
#include "framework/number_text.h"
#include "framework/wnd.h"
#include "framework_strings.h"

// The result is recorded even when it is null, so a later Fail cannot put the focus on a control
// from an earlier exchange.
wxWindow* CDataExchange::PrepareCtrl(int nIDC)
{
    wxWindow* w = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    wxASSERT_MSG(w, "data exchange with a control the dialog does not have");
    m_pLastCtrl = w;
    return w;
}

// Does not return. The focus goes to the last prepared control, with its text selected so that
// typing replaces the refused value, and the exception then unwinds to CDialog::UpdateData.
void CDataExchange::Fail()
{
    if (m_pLastCtrl) {
        m_pLastCtrl->SetFocus();
        if (auto* t = dynamic_cast<wxTextCtrl*>(m_pLastCtrl))
            t->SelectAll();
    }
    throw CExchangeFailed{};
}

namespace {
// Anything that is neither a text control nor a combo box gives its label, and a null window gives
// an empty string.
wxString GetText(wxWindow* w)
{
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        return t->GetValue();
    if (auto* c = dynamic_cast<wxComboBox*>(w))
        return c->GetValue();
    return w ? w->GetLabel() : wxString();
}

// ChangeValue sets the text without sending a text event, so filling a text control does not run
// the handlers meant for edits by the user.
void SetText(wxWindow* w, const wxString& v)
{
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        t->ChangeValue(v);
    else if (auto* c = dynamic_cast<wxComboBox*>(w))
        c->SetValue(v);
    else if (w)
        w->SetLabel(v);
}

// The message comes before Fail, so the focus is set after the message box has closed. As Fail
// throws, callers can use the parsed value after their check without a return of their own.
[[noreturn]] void FailWith(CDataExchange* pDX, UINT id, const wxString& a1 = {}, const wxString& a2 = {})
{
    wxString text = LoadFrameworkString(id);
    text.Replace("%1", a1);
    text.Replace("%2", a2);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    pDX->Fail();
}

bool ParseLongLong(const wxString& text, long long& v) { return ParseIntegerText(text.utf8_string(), v); }

bool ParseDouble(const wxString& text, double& v) { return ParseRealText(text.utf8_string(), v); }

// The text is parsed as long long so that the range can be tested before narrowing. With a 32-bit
// int, 3000000000 parses, exceeds 2147483647 and is refused instead of wrapping. The variable
// keeps its old value on failure.
template <class T>
void ExchangeSigned(CDataExchange* pDX, int nIDC, T& value)
{
    wxWindow* w = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseLongLong(GetText(w), v) || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
            FailWith(pDX, IDS_FW_PARSE_INT);
        value = T(v);
    } else {
        SetText(w, wxString::Format("%lld", static_cast<long long>(value)));
    }
}

// The digits are significant digits, not decimals, and trailing zeros are dropped: 2.50 gives 2.5,
// and 1234567 with 6 digits gives 1.23457e+06. Callers pass 15 for double and 6 for float, the
// decimal digits those types can hold reliably, so a float 0.1 shows as 0.1 and not as
// 0.100000001.
wxString FormatReal(double v, int digits)
{
    return wxString::Format("%.*g", digits, v);
}
} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeSigned(pDX, nIDC, value); }
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { ExchangeSigned(pDX, nIDC, value); }

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    wxWindow* w = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        // Parsing as a signed number lets a negative entry be refused: -1 fails here instead of
        // turning into the largest UINT.
        if (!ParseLongLong(GetText(w), v) || v < 0 || v > std::numeric_limits<UINT>::max())
            FailWith(pDX, IDS_FW_PARSE_UINT);
        value = UINT(v);
    } else {
        SetText(w, wxString::Format("%u", value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    wxWindow* w = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseDouble(GetText(w), v))
            FailWith(pDX, IDS_FW_PARSE_REAL);
        value = v;
    } else {
        SetText(w, FormatReal(value, 15));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    wxWindow* w = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        // The limit is tested while the value is still a double. 1e39 parses but is beyond the
        // largest float, about 3.4e38, so it is refused before the cast.
        if (!ParseDouble(GetText(w), v) || std::fabs(v) > std::numeric_limits<float>::max())
            FailWith(pDX, IDS_FW_PARSE_REAL);
        value = float(v);
    } else {
        SetText(w, FormatReal(value, 6));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, wxString& value)
{
    wxWindow* w = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = GetText(w);
    else
        SetText(w, value);
}

// Both directions go through the wxString overload. When loading, v carries the converted text to
// the control; when saving, it receives the control's text, which is then stored as UTF-8.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value)
{
    wxString v = wxString::FromUTF8(value);
    DDX_Text(pDX, nIDC, v);
    if (pDX->m_bSaveAndValidate)
        value = v.utf8_string();
}

// The variable holds 0 for cleared, 1 for checked and 2 for undetermined. A box with only two
// states shows 2 as cleared.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    auto* c = dynamic_cast<wxCheckBox*>(pDX->PrepareCtrl(nIDC));
    if (!c)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = c->Get3StateValue() == wxCHK_CHECKED ? 1 : c->Get3StateValue() == wxCHK_UNDETERMINED ? 2 : 0;
    } else if (c->Is3State()) {
        c->Set3StateValue(value == 1 ? wxCHK_CHECKED : value == 2 ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
    } else {
        c->SetValue(value == 1);
    }
}

// The variable is the zero-based position of the chosen button, so the third button of the group
// saves as 2, and -1 means that none is set. nIDC has to name the first button, because the walk
// only goes forward from it.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    wxWindow* first = pDX->PrepareCtrl(nIDC);
    if (!first)
        return;
    // The group runs from the first button through its following sibling
    // buttons up to the next button that starts a group of its own, as the
    // toolkit groups them: other controls between them (an edit that belongs
    // to one choice) are not part of it and are passed over.
    const wxWindowList& children = first->GetParent()->GetChildren();
    auto it = children.Find(first);
    int index = 0;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    for (; it; it = it->GetNext()) {
        auto* r = dynamic_cast<wxRadioButton*>(it->GetData());
        if (!r)
            continue;
        // The first button normally carries wxRB_GROUP itself, so the flag ends the walk only from
        // the second button on.
        if (index > 0 && r->HasFlag(wxRB_GROUP))
            break;
        if (pDX->m_bSaveAndValidate) {
            if (r->GetValue())
                value = index;
        } else {
            r->SetValue(index == value);
        }
        // Only radio buttons reach this line, so an edit box between two choices does not shift
        // the numbers of the later ones.
        ++index;
    }
}

// Serves both wxComboBox and wxChoice, with -1 for no selection. When loading, an index outside
// the list, such as 5 with three entries, clears the selection; the sign is tested first because
// the cast would turn a negative index into a huge one.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    wxWindow* w = pDX->PrepareCtrl(nIDC);
    if (auto* c = dynamic_cast<wxComboBox*>(w)) {
        if (pDX->m_bSaveAndValidate)
            index = c->GetSelection();
        else
            c->SetSelection(index >= 0 && unsigned(index) < c->GetCount() ? index : wxNOT_FOUND);
    } else if (auto* ch = dynamic_cast<wxChoice*>(w)) {
        if (pDX->m_bSaveAndValidate)
            index = ch->GetSelection();
        else
            ch->SetSelection(index >= 0 && unsigned(index) < ch->GetCount() ? index : wxNOT_FOUND);
    }
}

// Loading selects the first entry that starts with the value, with case respected: "Ari" selects
// "Arial". An empty value matches the first entry, since every string starts with the empty one.
void DDX_CBString(CDataExchange* pDX, int nIDC, wxString& value)
{
    auto* c = dynamic_cast<wxComboBox*>(pDX->PrepareCtrl(nIDC));
    if (!c)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = c->GetValue();
        return;
    }
    for (unsigned i = 0; i < c->GetCount(); ++i) {
        if (c->GetString(i).StartsWith(value)) {
            c->SetSelection(int(i));
            return;
        }
    }
    // With no matching entry, an editable box shows the value as typed text, while a read-only one
    // keeps the selection it had.
    if (!c->HasFlag(wxCB_READONLY))
        c->SetValue(value);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    auto* l = dynamic_cast<wxListBox*>(pDX->PrepareCtrl(nIDC));
    if (!l)
        return;
    if (pDX->m_bSaveAndValidate)
        index = l->GetSelection();
    else if (index >= 0 && unsigned(index) < l->GetCount())
        l->SetSelection(index);
    else
        l->SetSelection(wxNOT_FOUND);
}

// Saving with nothing selected gives an empty string. Loading matches by prefix as DDX_CBString
// does, and leaves the selection alone when no entry fits.
void DDX_LBString(CDataExchange* pDX, int nIDC, wxString& value)
{
    auto* l = dynamic_cast<wxListBox*>(pDX->PrepareCtrl(nIDC));
    if (!l)
        return;
    if (pDX->m_bSaveAndValidate) {
        int sel = l->GetSelection();
        value = sel == wxNOT_FOUND ? wxString() : l->GetString(unsigned(sel));
        return;
    }
    for (unsigned i = 0; i < l->GetCount(); ++i) {
        if (l->GetString(i).StartsWith(value)) {
            l->SetSelection(int(i));
            return;
        }
    }
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    auto* s = dynamic_cast<wxSlider*>(pDX->PrepareCtrl(nIDC));
    if (!s)
        return;
    if (pDX->m_bSaveAndValidate)
        value = s->GetValue();
    else
        s->SetValue(value);
}

// The control object is attached on the first exchange only. Later exchanges, in either direction,
// find m_hWnd set and leave it as it is.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control)
{
    if (control.m_hWnd == nullptr)
        control.SubclassWindow(pDX->PrepareCtrl(nIDC));
}

// Both limits are allowed values. The check runs only when saving, so a variable that is already
// out of range is still shown when the dialog is filled.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, IDS_FW_RANGE_INT, wxString::Format("%d", minVal), wxString::Format("%d", maxVal));
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, IDS_FW_RANGE_INT, wxString::Format("%ld", minVal), wxString::Format("%ld", maxVal));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, IDS_FW_RANGE_UINT, wxString::Format("%u", minVal), wxString::Format("%u", maxVal));
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, IDS_FW_RANGE_REAL, FormatReal(minVal, 15), FormatReal(maxVal, 15));
}

// The limits are printed with 6 digits, as DDX_Text prints a float, so the message shows them in
// the form the field uses.
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, IDS_FW_RANGE_REAL, FormatReal(minVal, 6), FormatReal(maxVal, 6));
}

// Works in both directions: when loading it sets the limit on the text control, and when saving it
// refuses text that is longer. The first part needs the field's own exchange just before it, since
// it acts on m_pLastCtrl.
void DDV_MaxChars(CDataExchange* pDX, const wxString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate && int(value.length()) > nChars)
        FailWith(pDX, IDS_FW_MAX_CHARS, wxString::Format("%d", nChars));
    if (!pDX->m_bSaveAndValidate)
        if (auto* t = dynamic_cast<wxTextCtrl*>(pDX->m_pLastCtrl))
            t->SetMaxLength(unsigned(nChars));
}
