#pragma once
// Shared pieces of the window tests: the toolkit set up once per process,
// an event pump that waits on a condition, a recorder for message boxes and a
// hosted test control that logs the calls it gets.
#include <functional>
#include <string>
#include <vector>

#include "testsupport/toolkit.h"
#include <wx/panel.h>

#include "appui/control_interfaces.h"
#include "appui/window_control.h"
#include "framework/msgbox.h"

// Runs the event loop until cond() holds or about 5 s passed; answers cond().
bool PumpUntil(const std::function<bool()>& cond, int limitMs = kGenerousWaitMs);
void PumpEvents();

// Records every message box and answers with a fixed button.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    std::vector<wxString> texts;
    std::vector<UINT> types;
    int answer;

private:
    MessageBoxPresenter previous_;
};

// One control class answering all the control interfaces the bases use. Its
// window is a plain panel; each call is appended to log as "Method(arg)".
class CTestControl final
    : public CComObject<CTestControl, IWindowControl, IFaderCtrl, ISkinButtonCtrl, IOptionButtonCtrl, IToggleButtonCtrl, IWizardStepsCtrl> {
public:
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window; }
    HRESULT SetMaximum(LONG v) override { return Log("SetMaximum", v); }
    HRESULT GetValue(LONG* v) override { *v = value; return S_OK; }
    HRESULT SetValue(LONG v) override { value = v; return Log("SetValue", v); }
    HRESULT SetBackColor(OLE_COLOR c) override { return Log("SetBackColor", long(c)); }
    HRESULT SetCaption(BSTR caption) override;
    HRESULT SetEnabled(VARIANT_BOOL e) override { return Log("SetEnabled", e); }
    HRESULT SetPicture(IStream* picture) override;
    HRESULT SetChecked(VARIANT_BOOL c) override { return Log("SetChecked", c); }
    HRESULT SetValue(VARIANT_BOOL on) override { return Log("SetSwitch", on); }
    HRESULT AddStep(BSTR title) override;
    HRESULT SetCurrentStep(SHORT index) override { return Log("SetCurrentStep", index); }

    // The test control behind a hosted window, or null.
    static CTestControl* FromWindow(wxWindow* w);
    // Registers the class under the control CLSIDs the bases use (once per process).
    static void RegisterAll();

    wxWindow* window = nullptr;
    std::vector<std::string> log;
    std::vector<unsigned char> lastPicture;
    LONG value = 0;

private:
    HRESULT Log(const char* what, long v);
};
