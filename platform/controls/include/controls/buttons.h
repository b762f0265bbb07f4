#pragma once
// Operations of the fader and the buttons beyond what the window bases call
// (appui/control_interfaces.h), and the captioned panel.
//
// Events: fader 1 (new value, VT_I4) when the user moves it, 2 (value,
// VT_I4) when the user lets go of it; skinned button 1 on a click; option
// button 1 when the user checks it; toggle button (switch) 1 with the new
// state (VT_I2, VARIANT_TRUE or VARIANT_FALSE) on a click. Setting a value
// from the program raises no event.
#include "appui/control_interfaces.h"
#include "controls/control_ids.h"

// Fader orientations of IFaderStyle::SetOrientation.
inline constexpr LONG FADER_VERTICAL = 0;
inline constexpr LONG FADER_HORIZONTAL = 1;

struct IFaderStyle : IUnknown {
    static constexpr IID iid = MakeGuid("{A1E3F6C2-5B7D-4E19-8C2A-0F4D6B8E9A31}");
    // Range; the value is clamped into it. Default 0 .. 100, value 0.
    virtual HRESULT SetMinimum(LONG value) = 0;
    virtual HRESULT GetMinimum(LONG* value) = 0;
    virtual HRESULT GetMaximum(LONG* value) = 0;
    virtual HRESULT SetOrientation(LONG orientation) = 0;
    // Tick marks along the track (0 = none).
    virtual HRESULT SetTickCount(LONG count) = 0;
    // Steps of one key press or wheel notch (at least 1).
    virtual HRESULT SetStep(LONG step) = 0;

protected:
    ~IFaderStyle() = default;
};

struct IToggleButtonState : IUnknown {
    static constexpr IID iid = MakeGuid("{5C0B7E14-93A2-4F6D-B8E1-2A7C4D9F0B63}");
    virtual HRESULT GetValue(VARIANT_BOOL* on) = 0;
    virtual HRESULT SetCaption(BSTR caption) = 0;

protected:
    ~IToggleButtonState() = default;
};

struct IOptionButtonState : IUnknown {
    static constexpr IID iid = MakeGuid("{E2D94A07-6C1B-4B3E-9F58-7D0A1C3E5B92}");
    virtual HRESULT GetChecked(VARIANT_BOOL* checked) = 0;
    virtual HRESULT SetCaption(BSTR caption) = 0;

protected:
    ~IOptionButtonState() = default;
};

struct ISkinButtonState : IUnknown {
    static constexpr IID iid = MakeGuid("{8B4F1D26-0E7A-4C95-A3B2-6F1E9D7C4A08}");
    virtual HRESULT GetEnabled(VARIANT_BOOL* enabled) = 0;
    // The picture's size in pixels (0 x 0 without one).
    virtual HRESULT GetPictureSize(LONG* cx, LONG* cy) = 0;

protected:
    ~ISkinButtonState() = default;
};

// A frame with a caption, drawn behind other controls.
struct IPanelCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{6B53ED3A-944E-4520-AD8C-ADEA8AD2A00B}");
    virtual HRESULT SetCaption(BSTR caption) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;
    virtual HRESULT SetForeColor(OLE_COLOR colour) = 0;

protected:
    ~IPanelCtrl() = default;
};

struct IWizardStepsState : IUnknown {
    static constexpr IID iid = MakeGuid("{0F6A2C58-D14B-4E73-8A9C-3B5E7F1D2C46}");
    virtual HRESULT GetStepCount(SHORT* count) = 0;
    virtual HRESULT GetCurrentStep(SHORT* index) = 0;

protected:
    ~IWizardStepsState() = default;
};
