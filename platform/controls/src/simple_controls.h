#pragma once
// The small controls: fader, skinned button, option button, toggle button
// (switch), captioned panel and the wizard step header. Each object keeps
// its state and draws it in a window of its own (SimpleWindow), so it can
// be set before its window exists.
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "appui/window_control.h"
#include "com/out_value.h"
#include "controls/buttons.h"
#include "win32/bstr.h"

namespace sv::controls {

// A window that hands painting and input to its control.
class SimpleWindow;

struct SimpleControlBase {
    virtual ~SimpleControlBase() = default;
    virtual void Paint(wxDC& dc, wxSize size) = 0;
    virtual void Mouse(wxMouseEvent& e) { e.Skip(); }
    virtual void Key(wxKeyEvent& e) { e.Skip(); }
    // The size that shows everything the control draws (its caption whole)
    // in `window`'s font; wxDefaultSize when the control has no such size.
    virtual wxSize BestSize(const wxWindow&) const { return wxDefaultSize; }
    // The least size that still shows the caption whole (a skinned button
    // gives up its picture for it); wxDefaultSize when that is BestSize.
    virtual wxSize MinSize(const wxWindow&) const { return wxDefaultSize; }
    void Redraw();
    // Gives the window the caption as its label (what layouts and tests read).
    void SetCaptionText(std::string& caption, BSTR text);
    void Fire(int dispid, std::vector<CComVariant> args = {});
    HRESULT MakeWindow(wxWindow* parent, int id, const wxRect& rect, IUnknown* self);
    wxWindow* window_ = nullptr;
    DWORD back_ = 0xF0F0F0;
};

class CFaderCtrl final : public CComObject<CFaderCtrl, IFaderCtrl, IFaderStyle, IWindowControl>, public SimpleControlBase {
public:
    HRESULT SetMaximum(LONG value) override;
    HRESULT GetValue(LONG* value) override;
    HRESULT SetValue(LONG value) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT SetMinimum(LONG value) override;
    HRESULT GetMinimum(LONG* value) override;
    HRESULT GetMaximum(LONG* value) override;
    HRESULT SetOrientation(LONG orientation) override;
    HRESULT SetTickCount(LONG count) override;
    HRESULT SetStep(LONG step) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }

    void Paint(wxDC& dc, wxSize size) override;
    void Mouse(wxMouseEvent& e) override;
    void Key(wxKeyEvent& e) override;
    // Value under a point of the window.
    LONG ValueAt(wxPoint p, wxSize size) const;

private:
    void UserSet(LONG value);
    LONG min_ = 0, max_ = 100, value_ = 0, step_ = 1, ticks_ = 0;
    bool horizontal_ = false;
    bool dragging_ = false;
};

class CSkinButtonCtrl final
    : public CComObject<CSkinButtonCtrl, ISkinButtonCtrl, ISkinButtonState, IWindowControl>, public SimpleControlBase {
public:
    HRESULT SetCaption(BSTR caption) override;
    HRESULT SetEnabled(VARIANT_BOOL enabled) override;
    HRESULT SetPicture(IStream* picture) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT GetEnabled(VARIANT_BOOL* enabled) override;
    HRESULT GetPictureSize(LONG* cx, LONG* cy) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
    void Paint(wxDC& dc, wxSize size) override;
    void Mouse(wxMouseEvent& e) override;
    wxSize BestSize(const wxWindow& window) const override;
    wxSize MinSize(const wxWindow& window) const override;

private:
    std::string caption_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool hover_ = false;
    wxBitmap picture_;
};

// What the option button and the switch share: a caption beside an on/off
// state. Control is the interface the object is known by, State the one
// tests read it through; each names the state its own way.
template <class Derived, class Control, class State>
class CaptionedStateCtrl : public CComObject<Derived, Control, State, IWindowControl>, public SimpleControlBase {
public:
    HRESULT SetCaption(BSTR caption) override
    {
        SetCaptionText(caption_, caption);
        return S_OK;
    }
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override
    {
        const HRESULT hr = MakeWindow(parent, id, rect, static_cast<Control*>(this));
        if (SUCCEEDED(hr))
            window_->SetLabel(wxString::FromUTF8(caption_));
        return hr;
    }
    wxWindow* GetControlWindow() override { return window_; }

protected:
    HRESULT StoreState(VARIANT_BOOL on)
    {
        on_ = on != VARIANT_FALSE;
        Redraw();
        return S_OK;
    }
    HRESULT ReturnState(VARIANT_BOOL* on) const { return ReturnOut(on, on_ ? VARIANT_TRUE : VARIANT_FALSE); }

    bool on_ = false;
    std::string caption_;
};

class COptionButtonCtrl final
    : public CaptionedStateCtrl<COptionButtonCtrl, IOptionButtonCtrl, IOptionButtonState> {
public:
    HRESULT SetChecked(VARIANT_BOOL checked) override { return StoreState(checked); }
    HRESULT GetChecked(VARIANT_BOOL* checked) override { return ReturnState(checked); }
    void Paint(wxDC& dc, wxSize size) override;
    void Mouse(wxMouseEvent& e) override;
    wxSize BestSize(const wxWindow& window) const override;
};

class CToggleButtonCtrl final
    : public CaptionedStateCtrl<CToggleButtonCtrl, IToggleButtonCtrl, IToggleButtonState> {
public:
    HRESULT SetValue(VARIANT_BOOL on) override { return StoreState(on); }
    HRESULT GetValue(VARIANT_BOOL* on) override { return ReturnState(on); }
    void Paint(wxDC& dc, wxSize size) override;
    void Mouse(wxMouseEvent& e) override;
    wxSize BestSize(const wxWindow& window) const override;
};

class CPanelCtrl final : public CComObject<CPanelCtrl, IPanelCtrl, IWindowControl>, public SimpleControlBase {
public:
    HRESULT SetCaption(BSTR caption) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT SetForeColor(OLE_COLOR colour) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
    void Paint(wxDC& dc, wxSize size) override;

private:
    std::string caption_;
    DWORD fore_ = 0x000000;
};

// Height of the band along the top of the wizard step header that the
// wizard view leaves uncovered by its page.
inline constexpr int kWizardStepsBand = 32;

class CWizardStepsCtrl final
    : public CComObject<CWizardStepsCtrl, IWizardStepsCtrl, IWizardStepsState, IWindowControl>, public SimpleControlBase {
public:
    HRESULT AddStep(BSTR title) override;
    HRESULT SetCurrentStep(SHORT index) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT GetStepCount(SHORT* count) override;
    HRESULT GetCurrentStep(SHORT* index) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
    void Paint(wxDC& dc, wxSize size) override;
    void Mouse(wxMouseEvent& e) override;
    // The step under a point, -1 for none.
    int StepAt(wxPoint p, wxSize size) const;

private:
    std::vector<std::string> steps_;
    SHORT current_ = -1;
};

} // namespace sv::controls
