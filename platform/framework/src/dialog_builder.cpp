// Builds the controls of a dialog template as wx windows.
#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/treectrl.h>

#include "framework/command_ids.h"
#include "framework/dialog_template.h"

// Defined with the template store. It gives a reference, so a factory set there later is the one
// used here.
HostedControlFactory& HostedFactoryRef();

// A window without a usable font is measured with the system's GUI font, and the units then turn
// template coordinates into pixels in MapDialogRect.
CDialogUnits GetDialogBaseUnits(wxWindow* window)
{
    wxFont font = window ? window->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxClientDC dc(window);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    // The average width over the Latin letters, rounded, as dialog units define it.
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    CDialogUnits u;
    // w spans 52 letters, so w / 26 is twice the average width, and adding 1 before halving rounds
    // it: 338 pixels give 13, then 14 / 2 = 7 for an average of 6.5. The lower limit of 1 keeps
    // rectangles from collapsing to nothing.
    u.baseX = std::max(1, int((w / 26 + 1) / 2));
    u.baseY = std::max(1, int(h));
    return u;
}

namespace {
// "center" wins when an item has both styles.
long TextAlign(const DialogItem& item)
{
    if (item.Has("center"))
        return wxALIGN_CENTRE_HORIZONTAL;
    if (item.Has("right"))
        return wxALIGN_RIGHT;
    return wxALIGN_LEFT;
}

// Picks the control class by the item's kind and never gives null: a kind that is not matched ends
// as a plain panel. The parent window owns the result and deletes it with itself. Position and
// size are set once more by CreateDialogControls.
wxWindow* MakeControl(wxWindow* parent, const DialogItem& templateItem, const wxRect& r)
{
    // Command ids (32768 and up) are valid control ids here; the toolkit wants
    // window ids below 32767, so such controls are made with 0 and renumbered.
    DialogItem item = templateItem;
    item.id = CreationWindowId(item.id);
    const wxString& text = item.text;
    const wxPoint pos = r.GetPosition();
    const wxSize size = r.GetSize();
    long border = item.Has("border") ? wxBORDER_SIMPLE : 0;
    const std::string& k = item.kind;
    if (k == "static")
        return new wxStaticText(parent, item.id, text, pos, size, TextAlign(item) | wxST_NO_AUTORESIZE | border);
    if (k == "edit") {
        long style = border;
        if (item.Has("multiline"))
            style |= wxTE_MULTILINE | (item.Has("wantreturn") ? 0L : 0L);
        if (item.Has("readonly"))
            style |= wxTE_READONLY;
        if (item.Has("password"))
            style |= wxTE_PASSWORD;
        if (item.Has("right"))
            style |= wxTE_RIGHT;
        else if (item.Has("center"))
            style |= wxTE_CENTRE;
        return new wxTextCtrl(parent, item.id, text, pos, size, style);
    }
    if (k == "button") {
        auto* b = new wxButton(parent, item.id, text, pos, size, border);
        if (item.Has("default"))
            b->SetDefault();
        return b;
    }
    // Both flags are needed for a user's clicks to reach the third state; with the first alone,
    // only the program could set it.
    if (k == "check")
        return new wxCheckBox(parent, item.id, text, pos, size, item.Has("3state") ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0);
    // "group" marks the first button of a set. DDX_Radio stops at the next button with this flag,
    // so leaving it out would join two sets into one.
    if (k == "radio")
        return new wxRadioButton(parent, item.id, text, pos, size, item.Has("group") ? wxRB_GROUP : 0);
    if (k == "group")
        return new wxStaticBox(parent, item.id, text, pos, size);
    if (k == "combo") {
        long style = item.Has("dropdownlist") ? wxCB_READONLY : wxCB_DROPDOWN;
        if (item.Has("sort"))
            style |= wxCB_SORT;
        // Templates give a combo box's height with its list open; the closed
        // box keeps its natural height.
        return new wxComboBox(parent, item.id, wxString(), pos, wxSize(size.x, -1), 0, nullptr, style);
    }
    if (k == "list") {
        long style = item.Has("multiple") ? wxLB_EXTENDED : wxLB_SINGLE;
        if (item.Has("sort"))
            style |= wxLB_SORT;
        return new wxListBox(parent, item.id, pos, size, 0, nullptr, style);
    }
    if (k == "listview")
        return new wxListCtrl(parent, item.id, pos, size, wxLC_REPORT | (item.Has("single") ? wxLC_SINGLE_SEL : 0));
    if (k == "tree")
        return new wxTreeCtrl(parent, item.id, pos, size, wxTR_DEFAULT_STYLE);
    // The range is 0 to 100 with the value at 0 until the dialog sets its own.
    if (k == "slider")
        return new wxSlider(parent, item.id, 0, 0, 100, pos, size, item.Has("vertical") ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    if (k == "spin")
        return new wxSpinButton(parent, item.id, pos, size, item.Has("horizontal") ? wxSP_HORIZONTAL : wxSP_VERTICAL);
    if (k == "date")
        return new wxDatePickerCtrl(parent, item.id, wxDefaultDateTime, pos, size, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    if (k == "time") {
        // The toolkit's time picker draws nothing usable below its natural
        // height: it keeps at least its best size.
        auto* t = new wxTimePickerCtrl(parent, item.id, wxDefaultDateTime, pos, wxDefaultSize);
        const wxSize best = t->GetBestSize();
        // The larger of the two sizes wins in each direction: a template height of 18 with a best
        // height of 24 gives 24. CreateDialogControls reads this minimum back as the final size.
        t->SetMinSize(wxSize(std::max(size.x, best.x), std::max(size.y, best.y)));
        return t;
    }
    if (k == "progress")
        return new wxGauge(parent, item.id, 100, pos, size);
    if (k == "bitmap")
        return new wxStaticBitmap(parent, item.id, wxBitmap(), pos, size);
    // The direction follows from the shape: 100 by 1 is horizontal, 1 by 50 is vertical, and a
    // square counts as horizontal.
    if (k == "line")
        return new wxStaticLine(parent, item.id, pos, size, size.x >= size.y ? wxLI_HORIZONTAL : wxLI_VERTICAL);
    // The factory may decline an item by returning null, and the item then becomes a plain panel
    // like the other kinds without a control class. The item it receives carries the creation id;
    // the template's id is set afterwards.
    if (k == "control") {
        if (HostedFactoryRef())
            if (wxWindow* w = HostedFactoryRef()(parent, item, r))
                return w;
    }
    // "custom", "frame" and hosted controls without a host: a plain child the
    // dialog class fills or draws itself.
    return new wxPanel(parent, item.id, pos, size, border | wxTAB_TRAVERSAL);
}
} // namespace

namespace {
// An arrow of an "autobuddy" spin button steps the integer of the control
// made before it, within the spin button's range.
void BindSpinBuddy(wxSpinButton* spin, wxWindow* buddy)
{
    // The lambda keeps plain pointers to both controls, so the buddy has to exist for as long as
    // the spin button can send events. Both have the same parent, which deletes them together.
    auto step = [spin, buddy](wxSpinEvent& e, int delta) {
        auto* edit = dynamic_cast<wxTextCtrl*>(buddy);
        // A buddy that is not a text control is left alone, and the event goes on to its normal
        // handling.
        if (!edit) {
            e.Skip();
            return;
        }
        long value = 0;
        // Spaces are trimmed from both ends first. Text that is not a whole number is replaced by
        // the spin button's own value as the starting point.
        if (!edit->GetValue().Trim().Trim(false).ToLong(&value))
            value = spin->GetValue();
        // With a range of 0 to 10, stepping up from 10 gives 11 and is held at 10; a typed 50 also
        // comes back to 10.
        const long next = std::clamp<long>(value + delta, spin->GetMin(), spin->GetMax());
        spin->SetValue(static_cast<int>(next));
        edit->SetValue(wxString::Format("%ld", next));
        // The new position has already been set above, so the veto keeps the spin button from
        // adding a step of its own.
        e.Veto();
    };
    spin->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent& e) { step(e, 1); });
    spin->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent& e) { step(e, -1); });
}
} // namespace

// Controls are made in template order, and that order matters: an "autobuddy" spin button is tied
// to the item just before it, so its edit field has to stand directly ahead of it. Hidden and
// disabled items count as well.
void CreateDialogControls(wxWindow* parent, const DialogTemplate& tmpl, const CDialogUnits& units)
{
    wxWindow* previous = nullptr;
    for (const DialogItem& item : tmpl.items) {
        wxRect r = MapDialogRect(units, item.rect);
        wxWindow* w = MakeControl(parent, item, r);
        // The cast holds because MakeControl makes a wxSpinButton for each item of kind "spin".
        // One that comes first in the template has no buddy and keeps its normal behaviour.
        if (item.kind == "spin" && item.Has("autobuddy") && previous)
            BindSpinBuddy(static_cast<wxSpinButton*>(w), previous);
        previous = w;
        // Puts back the template's id where the control was made with a substitute, so that
        // lookups and commands use the real one. An id of -1 means the item has none, and the
        // control keeps what it got at creation.
        if (w->GetId() != item.id && item.id != -1)
            w->SetId(item.id);
        // A time picker uses the minimum worked out in MakeControl, as the template's height may
        // be too small for it. A combo box is only moved, because its template height includes the
        // open list.
        if (item.kind == "time")
            w->SetSize(wxRect(r.GetPosition(), w->GetMinSize()));
        else if (item.kind != "combo")
            w->SetSize(r);
        else
            w->Move(r.GetPosition());
        if (item.Has("hidden"))
            w->Hide();
        if (item.Has("disabled"))
            w->Disable();
    }
}
