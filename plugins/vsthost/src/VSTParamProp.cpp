/*
 * Shows a plug-in's parameters as rows of name, fader, value and unit, and lets the user drag a
 * fader or type a value. SetObjects connects the page to a transform, GetPageInfo works out how
 * many rows fit, and Activate builds them. Row k stands for parameter m_nFirst + k, so scrolling
 * moves no windows but refills the same rows. Changes go straight to the plug-in, and the texts
 * are then read back from it. When the transform reloads, PlugInClosing drops the plug-in's record
 * and PlugInLoaded brings the next one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/app.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "appui/window_control.h"
#include "common/ITransformGUIConnect.h"
#include "controls/buttons.h"
#include "controls/controls.h"
#include "common/IVSTTransform.h"
#include "vsthost/MorvaneModule.h"
#include "vsthost/ParamValueSearch.h"
#include "vsthost/VSTPages.h"

namespace {

constexpr UINT kParamTitleId = 102;
constexpr UINT kHelpFileId = 120;
constexpr UINT kDocStringId = 121;

const wxColour kPageBackground(0x34, 0x6E, 0xA7);
const char kPlaceholder[] = "12345678901234567890";

// Texts of a row: name x 20-95, value x 245-320, unit x 320-395.
constexpr int kNameX = 20, kValueX = 245, kUnitX = 320, kTextWidth = 75, kTextHeight = 16;
// The fader ends at 95 + 140 = 235, ten pixels before the value column.
constexpr int kFaderX = 95, kFaderWidth = 140;

// The fader's colours: the page's background around its track.
constexpr OLE_COLOR kFaderBackground = 0xA76E34;

// The control library's classes, registered once with this module's class
// table (a plug-in server has its own).
bool FaderClassReady()
{
    // The result is kept for the life of the process: after a failed registration BuildRows makes
    // its rows without faders.
    static const bool ready = SUCCEEDED(ControlsRegisterClasses());
    return ready;
}

// RefreshTexts runs over the visible rows at each fader movement, so labels that stay the same are
// left untouched.
void SetTextIfChanged(wxStaticText* control, const std::string& text)
{
    const wxString value = wxString::FromUTF8(text.c_str());
    if (control->GetLabel() != value) control->SetLabel(value);
}

} // namespace

CVSTParamProp::CVSTParamProp() = default;

CVSTParamProp::~CVSTParamProp()
{
    Deactivate();
    StopFollowing(this);
}

// The count comes from the plug-in and is held between 0 and 1048576. Without a plug-in it is 0,
// which keeps the row loops from asking for anything.
int CVSTParamProp::ParameterCount() const
{
    return m_pEffect ? std::clamp(m_pEffect->parameterCount, 0, 1 << 20) : 0;
}

std::string CVSTParamProp::ParameterText(std::int32_t opcode, int parameter) const
{
    // Far more room than the interface promises: plug-ins overrun it.
    char text[512] = {};
    Dispatch(opcode, parameter, 0, text);
    // The buffer starts zeroed, so a plug-in that writes nothing yields an empty text, and strnlen
    // stops at the buffer's end if no terminator was written. The result is then cut to kTextChars
    // bytes.
    std::string result(text, ::strnlen(text, sizeof text));
    if (result.size() > kTextChars) result.resize(kTextChars);
    return result;
}

// One object connects the page and a count of 0 lets go of it; more than one is refused. The
// plug-in's record is asked for before Connect, so a transform without a plug-in fails here and
// the page is never connected to it.
HRESULT CVSTParamProp::SetObjects(ULONG count, IUnknown** objects)
{
    if (count > 1) return E_FAIL;
    if (count == 0) {
        if (m_transform) {
            if (auto connect = m_transform.As<ITransformGUIConnect>())
                connect->Disconnect(static_cast<IPropertyPage*>(this));
        }
        StopFollowing(this);
        m_transform = nullptr;
        m_pEffect = nullptr;
        return S_OK;
    }
    if (!objects || !objects[0]) return E_POINTER;
    CComPtr<ITransformGUIConnect> connect;
    CComPtr<IVSTTransform> vst;
    if (FAILED(objects[0]->QueryInterface(ITransformGUIConnect::iid, connect.AsVoidOut())) ||
        FAILED(objects[0]->QueryInterface(IVSTTransform::iid, vst.AsVoidOut())))
        return E_FAIL;
    IUnknown* effect = nullptr;
    if (FAILED(vst->GetVSTEffect(&effect)) || !effect) return E_FAIL;
    CComPtr<IUnknown> connected;
    if (FAILED(connect->Connect(static_cast<IPropertyPage*>(this), &connected)) || !connected) return E_FAIL;
    m_transform = connected.As<IAudioTransform>();
    // The record travels as an IUnknown pointer but is no COM object: it must not be released or
    // queried. It is valid until PlugInClosing or SetObjects with a count of 0 clears it.
    m_pEffect = reinterpret_cast<vst2::EffectRecord*>(effect);
    // Told when a reload takes this record away.
    FollowReloads(objects[0], this);
    CComBSTR name;
    if (m_transform) m_transform->GetName(&name);
    m_name = name.ToUtf8();
    return S_OK;
}

// Besides filling info, this sets m_nRows, m_bScroll and m_size, on which Activate and BuildRows
// rely. The caller owns the three strings.
HRESULT CVSTParamProp::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return E_POINTER;
    const int params = ParameterCount();
    SIZE size{kTemplateWidth, kTemplateHeight};
    int height = kTemplateHeight;
    if (m_pEffect && (m_pEffect->flags & vst2::kFlagHasEditor)) {
        // Beside an editor page the host sizes every page to the tallest.
        vst2::EditorRect* rect = nullptr;
        Dispatch(vst2::op::EditorGetRect, 0, 0, &rect);
        if (rect) height = std::max<int>(rect->bottom, kTemplateHeight);
    } else {
        // At most twelve rows before the page scrolls: 304 pixels with rows
        // of 22, more where the theme's faders are taller.
        size.cy = RowPitch() * std::min(params, kMaxUnscrolledRows) + 40;
        height = size.cy;
    }
    // 30 pixels go to the margins above and below the rows. With rows of 22, five parameters give
    // a height of 150 and (150 - 30) / 22 = 5 rows, so nothing scrolls; a height of 304 holds 12
    // rows.
    m_nRows = std::max(0, std::min(params, (height - 30) / RowPitch()));
    m_bScroll = m_nRows < params;
    // Without a scroll bar the page gives up 15 pixels of its width.
    if (!m_bScroll) size.cx -= 15;
    m_size = size;
    info->size = size;
    info->pszTitle = SysAllocString(m_name + " (" + MorvaneString(kParamTitleId) + ")");
    info->pszHelpFile = SysAllocString(MorvaneString(kHelpFileId));
    info->pszDocString = SysAllocString(MorvaneString(kDocStringId));
    return S_OK;
}

HRESULT CVSTParamProp::Activate(wxWindow* parent, const RECT* rect, BOOL)
{
    if (!parent || !rect) return E_POINTER;
    Deactivate();
    // A width of 0 means GetPageInfo has not run yet. It is called for the row count it stores;
    // the strings it allocates are not needed and are freed here.
    if (m_size.cx == 0) {
        PROPPAGEINFO info;
        GetPageInfo(&info);
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszHelpFile);
        SysFreeString(info.pszDocString);
    }
    auto* panel = new wxPanel(parent, wxID_ANY, wxPoint(rect->left, rect->top),
                              wxSize(rect->right - rect->left, rect->bottom - rect->top), wxTAB_TRAVERSAL);
    panel->SetBackgroundColour(kPageBackground);
    panel->SetForegroundColour(*wxWHITE);
    m_window = panel;
    panel->Bind(wxEVT_DESTROY, [this, panel](wxWindowDestroyEvent& event) {
        // Destroy events of child windows travel up to the panel as well, so only the panel's own
        // event clears the pointers. This covers a parent that dies before Deactivate is called.
        if (event.GetEventObject() == panel) ForgetWindow();
        event.Skip();
    });
    // The faders' events: 1 while the value changes (the new value), 2 at
    // the end of a drag, when every row shows the plug-in's values again.
    panel->Bind(SV_EVT_CONTROL, [this](CControlEvent& event) {
        const int row = event.GetId() - kFaderId;
        if (row < 0 || row >= static_cast<int>(m_faders.size())) {
            event.Skip();
            return;
        }
        if (event.m_dispid == 1 && !event.m_args.empty())
            OnFader(row, event.m_args[0].vt == VT_I4 ? int(event.m_args[0].lVal) : int(event.m_args[0].iVal));
        else if (event.m_dispid == 2)
            RefreshAll();
    });
    BuildRows();
    return S_OK;
}

// Drops the pointers without destroying a window: callers destroy the windows themselves, or the
// panel takes its children with it.
void CVSTParamProp::ForgetWindow()
{
    m_names.clear();
    m_values.clear();
    m_units.clear();
    m_faders.clear();
    m_faderCtrls.clear();
    m_scroll = nullptr;
    m_edit = nullptr;
    m_bEditing = false;
}

// Needs the panel, m_nRows and m_bScroll set and the row lists empty. The lists grow in step, so
// one index k finds all the parts of a row.
void CVSTParamProp::BuildRows()
{
    wxPanel* panel = m_window.get();
    const int params = ParameterCount();
    if (m_bScroll) {
        const int width = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, panel);
        const wxSize client = panel->GetClientSize();
        m_scroll = new wxScrollBar(panel, kScrollId, wxPoint(client.x - width, 0), wxSize(width, client.y),
                                   wxSB_VERTICAL);
        // The scroll position is the first visible parameter. With 30 parameters and 12 rows the
        // range is 19, so positions run from 0 to 18 and the last one shows parameters 18 to 29.
        m_scroll->SetScrollbar(0, 1, params - m_nRows + 1, 1);
        auto scroll = [this](int code) {
            return [this, code](wxScrollEvent& event) { OnScroll(code, event.GetPosition()); };
        };
        m_scroll->Bind(wxEVT_SCROLL_LINEUP, scroll(0));
        m_scroll->Bind(wxEVT_SCROLL_LINEDOWN, scroll(1));
        m_scroll->Bind(wxEVT_SCROLL_PAGEUP, scroll(2));
        m_scroll->Bind(wxEVT_SCROLL_PAGEDOWN, scroll(3));
        m_scroll->Bind(wxEVT_SCROLL_THUMBTRACK, scroll(4));
        m_scroll->Bind(wxEVT_SCROLL_THUMBRELEASE, scroll(4));
        // The scroll bar follows the panel's right edge and height; the number of rows stays as it
        // was built.
        panel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            if (m_scroll && m_window) {
                const wxSize client = m_window->GetClientSize();
                const int width = m_scroll->GetSize().x;
                m_scroll->SetSize(client.x - width, 0, width, client.y);
            }
            event.Skip();
        });
    }
    const int pitch = RowPitch();
    for (int k = 0; k < m_nRows; ++k) {
        // The fader fills its row; the texts sit on the row's middle.
        const int top = 15 + pitch * k;
        auto text = [&](int id, int x) {
            auto* t = new wxStaticText(panel, id, kPlaceholder, wxPoint(x, 0), wxSize(kTextWidth, kTextHeight),
                                       wxST_NO_AUTORESIZE);
            const int h = std::max(kTextHeight, t->GetBestSize().y);
            // With a pitch of 22 and a text height of 16 the offset is (22 - 16) / 2 + 2 = 5, so
            // the first row's texts start at y = 20.
            t->SetSize(x, top + (pitch - h) / 2 + 2, kTextWidth, h);
            t->SetForegroundColour(*wxWHITE);
            return t;
        };
        m_names.push_back(text(kNameId + k, kNameX));
        m_values.push_back(text(kValueId + k, kValueX));
        m_units.push_back(text(kUnitId + k, kUnitX));
        wxWindow* fader = FaderClassReady()
                              ? CreateHostedControl(CLSID_FaderCtrl, panel, kFaderId + k, wxRect(kFaderX, top, kFaderWidth, pitch))
                              : nullptr;
        CComPtr<IFaderCtrl> control = fader ? GetHostedControl(fader).As<IFaderCtrl>() : nullptr;
        if (auto style = fader ? GetHostedControl(fader).As<IFaderStyle>() : nullptr) {
            style->SetOrientation(FADER_HORIZONTAL);
            // One step moves the fader by a hundredth of its range.
            style->SetStep(kFaderMax / 100);
        }
        if (control) {
            control->SetMaximum(kFaderMax);
            control->SetBackColor(kFaderBackground);
        }
        // A fader that could not be made is stored as null too, otherwise later rows would no
        // longer match their index. Users of both lists test for null.
        m_faders.push_back(fader);
        m_faderCtrls.push_back(control);
        m_values.back()->Bind(wxEVT_LEFT_DOWN, [this, k](wxMouseEvent&) { OpenEdit(k); });
    }
    m_nFirst = 0;
    // Remembered so that PlugInLoaded can tell whether the built rows still fit the next plug-in.
    m_nParams = params;
    RefreshAll();
}

int CVSTParamProp::RowPitch() { return kRowHeight; }

void CVSTParamProp::RefreshTexts()
{
    const int params = ParameterCount();
    for (int k = 0; k < static_cast<int>(m_names.size()); ++k) {
        const int p = m_nFirst + k;
        if (p >= params) break;
        SetTextIfChanged(m_names[k], ParameterText(vst2::op::GetParameterName, p));
        SetTextIfChanged(m_values[k], ParameterText(vst2::op::GetParameterDisplay, p));
        SetTextIfChanged(m_units[k], ParameterText(vst2::op::GetParameterLabel, p));
    }
}

void CVSTParamProp::RefreshAll()
{
    if (!m_pEffect) return;
    RefreshTexts();
    const int params = ParameterCount();
    for (int k = 0; k < static_cast<int>(m_faderCtrls.size()); ++k) {
        const int p = m_nFirst + k;
        if (p >= params) break;
        // The plug-in's value is clamped to 0..1 before it is scaled, so the fader never gets a
        // position outside its range; 0.5 becomes half of kFaderMax.
        const float value = m_pEffect->getParameter ? m_pEffect->getParameter(m_pEffect, p) : 0.0f;
        if (m_faderCtrls[k])
            m_faderCtrls[k]->SetValue(static_cast<LONG>(std::trunc(std::clamp(value, 0.0f, 1.0f) * kFaderMax)));
    }
}

void CVSTParamProp::OnFader(int row, int position)
{
    // An open edit is closed and its text dropped, since dragging replaces what was being typed.
    CloseEdit();
    if (!m_pEffect || !m_pEffect->setParameter) return;
    const int p = m_nFirst + row;
    if (p >= ParameterCount()) return;
    // Position 5000 becomes 0.5. Afterwards only the texts are read again; the faders are left
    // alone until the drag ends, when RefreshAll sets them.
    m_pEffect->setParameter(m_pEffect, p, static_cast<float>(position) * 0.0001f);
    RefreshTexts();
}

// The edit lies over one row's value, so it is closed before the rows change their parameters.
// After the new first parameter is clamped, scroll bar and rows are both set from it.
void CVSTParamProp::OnScroll(int code, int position)
{
    CloseEdit();
    const int params = ParameterCount();
    const int rows = m_nRows;
    int first = m_nFirst;
    switch (code) {
    case 0: // line up
        if (first > 0) --first;
        break;
    case 1: // line down
        if (first + rows < params) ++first;
        break;
    case 2: // page up
        first = first < rows ? 0 : first - rows;
        break;
    case 3: // page down
        // The last page is kept full: with 30 parameters and 12 rows, paging down goes from 0 to
        // 12 and then to 18, not 24.
        if (first + rows < params) first = params < first + 2 * rows ? params - rows : first + rows;
        break;
    case 4: // thumb
        first = position;
        break;
    default:
        break;
    }
    m_nFirst = std::clamp(first, 0, std::max(0, params - rows));
    if (m_scroll) m_scroll->SetThumbPosition(m_nFirst);
    RefreshAll();
}

void CVSTParamProp::OpenEdit(int row)
{
    CloseEdit();
    wxPanel* panel = m_window.get();
    if (!panel || row < 0 || row >= static_cast<int>(m_values.size())) return;
    // The parameter is remembered rather than the row, because ApplyTypedValue and OnEditKey need
    // it after the edit has closed.
    m_nEdited = m_nFirst + row;
    const wxRect area = m_values[row]->GetRect();
    m_edit = new wxTextCtrl(panel, kEditId, m_values[row]->GetLabel(), wxPoint(area.x - 4, area.y - 1),
                            wxSize(area.width, area.height + 2), wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
    // As tall as the toolkit needs, over the middle of the value text.
    const int editHeight = std::max(area.height + 2, m_edit->GetBestSize().y);
    m_edit->SetSize(area.x - 4, area.y + area.height / 2 - editHeight / 2, area.width, editHeight);
    m_edit->SetMaxLength(kTextChars);
    m_edit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnEditKey(WXK_RETURN); });
    // Escape closes the edit. It is taken as the toolkit's first look at the
    // key, which starts at the edit: left to go on, it would reach the
    // dialog around the page and cancel the whole dialog.
    m_edit->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) OnEditKey(WXK_ESCAPE);
        else event.Skip();
    });
    m_edit->SelectAll();
    m_edit->SetFocus();
    m_bEditing = true;
}

// Returns the typed text, cut to kTextChars bytes, or an empty text if no edit is open. Enter is
// the one path that uses the result; the other callers discard it.
std::string CVSTParamProp::CloseEdit()
{
    if (!m_bEditing || !m_edit) {
        m_bEditing = false;
        return {};
    }
    std::string text = m_edit->GetValue().utf8_string();
    if (text.size() > kTextChars) text.resize(kTextChars);
    // The edit may be the window whose event is being handled: it goes once
    // that event is done.
    m_edit->Hide();
    // The hidden edit lives on for a while, so it gives up kEditId, which the next edit may take
    // before this one is gone.
    m_edit->SetId(wxID_ANY);
    if (wxTheApp) wxTheApp->ScheduleForDestruction(m_edit);
    else m_edit->Destroy();
    m_edit = nullptr;
    m_bEditing = false;
    return text;
}

void CVSTParamProp::OnEditKey(int key)
{
    if (!m_bEditing) return;
    if (key == WXK_RETURN) {
        // The edit is closed first and hands over its text; the search then runs with m_bEditing
        // already cleared.
        ApplyTypedValue(CloseEdit());
    } else if (key == WXK_ESCAPE) {
        CloseEdit();
    } else {
        return;
    }
    // The keyboard focus goes from the closed edit to the fader of the same row, if the row is
    // visible and has one.
    const int row = m_nEdited - m_nFirst;
    if (row >= 0 && row < static_cast<int>(m_faders.size()) && m_faders[row]) m_faders[row]->SetFocus();
}

// The plug-in itself interprets the typed text: the probe sets the real parameter to a trial
// position and reads back what the plug-in displays for it. The search therefore leaves the
// parameter wherever it probed last.
void CVSTParamProp::ApplyTypedValue(const std::string& typed)
{
    if (!m_pEffect || !m_pEffect->setParameter || !m_pEffect->getParameter) return;
    const int p = m_nEdited;
    if (p < 0 || p >= ParameterCount()) return;
    const float before = m_pEffect->getParameter(m_pEffect, p);
    auto probe = [this, p](float x) {
        m_pEffect->setParameter(m_pEffect, p, x);
        char text[512] = {};
        Dispatch(vst2::op::GetParameterDisplay, p, 0, text);
        return std::string(text, ::strnlen(text, sizeof text));
    };
    const auto found = SearchParameterValue(typed, probe);
    // Sets the position found, or puts the earlier value back so that text without a match changes
    // nothing.
    m_pEffect->setParameter(m_pEffect, p, found ? *found : before);
    RefreshAll();
}

HRESULT CVSTParamProp::PlugInClosing()
{
    // Typed text belongs to a parameter of the plug-in that is going, so it is dropped. The rows
    // keep their last texts until PlugInLoaded, while calls through the cleared record do nothing.
    CloseEdit();
    m_pEffect = nullptr;
    return S_OK;
}

HRESULT CVSTParamProp::PlugInLoaded(vst2::EffectRecord* effect)
{
    m_pEffect = effect;
    wxPanel* panel = m_window.get();
    if (!panel) return S_OK;
    const int params = ParameterCount();
    // With an equal count the windows and the scroll position are kept and only their contents are
    // read again.
    if (params == m_nParams) {
        RefreshAll();
        return S_OK;
    }
    // Another plug-in (or none, after a failed load): as many rows as the
    // page's height holds.
    for (auto* list : {&m_names, &m_values, &m_units})
        for (wxStaticText* text : *list) text->Destroy();
    // The panel stays, so its children have to be destroyed one by one before ForgetWindow drops
    // the pointers to them.
    for (wxWindow* fader : m_faders)
        if (fader) fader->Destroy();
    if (m_scroll) m_scroll->Destroy();
    ForgetWindow();
    // The page keeps the size it has, so the rows are counted from the panel's height: 304 pixels
    // and 40 parameters give 12 rows and a scroll bar.
    m_nRows = std::max(0, std::min(params, (panel->GetClientSize().y - 30) / RowPitch()));
    m_bScroll = m_nRows < params;
    BuildRows();
    return S_OK;
}

HRESULT CVSTParamProp::Deactivate()
{
    CloseEdit();
    if (wxPanel* panel = m_window.get()) {
        // The members are cleared before the panel is destroyed, so nothing can reach a dying
        // window through them. The destroy handler may call ForgetWindow again, which then finds
        // nothing left to clear.
        m_window = nullptr;
        ForgetWindow();
        panel->Destroy();
    }
    return S_OK;
}

HRESULT CVSTParamProp::Show(UINT command)
{
    wxPanel* panel = m_window.get();
    if (!panel) return E_UNEXPECTED;
    // SW_SHOW on a page that is already visible acts as a request to read the plug-in's values
    // again.
    if (command == SW_SHOW && panel->IsShown()) RefreshAll();
    return ShowWindow(command);
}
