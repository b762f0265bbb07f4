#pragma once
// The operations the window bases call on the hosted controls of the control
// library (faders, switches, option and skinned buttons, the wizard step
// header), with their class and interface ids. The control library
// implements them; it may add operations after these.
#include "com/unknown.h"
#include "framework/types.h"
#include "win32/bstr.h"
#include "win32/stream.h"

using OLE_COLOR = DWORD; // 0x00BBGGRR

inline constexpr CLSID CLSID_FaderCtrl = MakeGuid("{6362B278-0402-4A40-A221-4CF155DD5E27}");
inline constexpr CLSID CLSID_SkinButtonCtrl = MakeGuid("{B5ABED7F-FA3E-45A3-A594-BA9ECDA09BEC}");
inline constexpr CLSID CLSID_OptionButtonCtrl = MakeGuid("{AF911DB8-E231-43F5-8354-D6690F226886}");
inline constexpr CLSID CLSID_ToggleButtonCtrl = MakeGuid("{A88A597A-BF3D-4596-81BE-20040C0E8FF9}");
inline constexpr CLSID CLSID_WizardStepsCtrl = MakeGuid("{3A304C6D-22F7-412B-92F0-B03CD69BD007}");

struct IFaderCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{6E60A802-14B0-416F-9DCE-030F0EAC1163}");
    virtual HRESULT SetMaximum(LONG value) = 0;
    virtual HRESULT GetValue(LONG* value) = 0;
    virtual HRESULT SetValue(LONG value) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;

protected:
    ~IFaderCtrl() = default;
};

struct ISkinButtonCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{07DB839B-8C42-45B5-A546-047065B1C87C}");
    virtual HRESULT SetCaption(BSTR caption) = 0;
    virtual HRESULT SetEnabled(VARIANT_BOOL enabled) = 0;
    // A stream positioned at the start of a BMP file image; the control reads
    // it during the call.
    virtual HRESULT SetPicture(IStream* picture) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;

protected:
    ~ISkinButtonCtrl() = default;
};

struct IOptionButtonCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{D7528F9D-CD9A-47DF-967E-7B2C915FA5B2}");
    virtual HRESULT SetChecked(VARIANT_BOOL checked) = 0;

protected:
    ~IOptionButtonCtrl() = default;
};

struct IToggleButtonCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{4E601D73-8F7E-4C9E-8306-9B2ECAC4A20F}");
    virtual HRESULT SetValue(VARIANT_BOOL on) = 0;

protected:
    ~IToggleButtonCtrl() = default;
};

// Event 1: a step was clicked, its index as VT_I2.
struct IWizardStepsCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{23A63167-1500-4B9F-BFCE-C0B799B5CA3A}");
    virtual HRESULT AddStep(BSTR title) = 0;
    virtual HRESULT SetCurrentStep(SHORT index) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;

protected:
    ~IWizardStepsCtrl() = default;
};
