#pragma once
// The two property pages of a VST transform: the editor page, which hosts
// the plug-in's own editor window, and the parameter page, which shows every
// parameter as a row of name, fader (the control library's), value text and
// unit.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/weakref.h>

#include "com/unknown.h"
#include "common/IAudioTransform.h"
#include "vst2/effect.h"
#include "common/PropertyPage.h"
#include "appui/control_interfaces.h"
#include "vsthost/VSTPlugInEvents.h"

class wxPanel;
class wxStaticText;
class wxScrollBar;
class wxTextCtrl;
class wxTimer;
class wxWindow;

// The X11 window id of a window (0 when the window system is not X11 or the
// window has no native window yet). The editor page hands this to plug-ins,
// which talk to the X server over their own connection: the toolkit's
// pending requests are sent and processed first (a round trip to the
// server), so the window exists there before its id is passed on.
std::uintptr_t NativeWindowId(wxWindow* window);

// What both pages hold: the plug-in record of the transform they show, the
// transform, the reload events they follow, and the page window.
class CVSTPageBase {
public:
    wxWindow* GetWindow() const { return m_window.get(); }

protected:
    CVSTPageBase() = default;
    CVSTPageBase(const CVSTPageBase&) = delete;
    CVSTPageBase& operator=(const CVSTPageBase&) = delete;
    ~CVSTPageBase() = default;

    // The plug-in's dispatcher; 0 without a plug-in.
    std::intptr_t Dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr) const;
    // sink (the page) is told of the reloads of object's plug-in from now on,
    // when object tells them; the events followed before are let go.
    void FollowReloads(IUnknown* object, IVSTPlugInSink* sink);
    void StopFollowing(IVSTPlugInSink* sink);
    // IPropertyPage::Show and Move on the page window: E_UNEXPECTED without
    // one, E_POINTER without a rectangle.
    HRESULT ShowWindow(UINT command);
    HRESULT MoveWindow(const RECT* rect);

    vst2::EffectRecord* m_pEffect = nullptr;
    CComPtr<IAudioTransform> m_transform;
    CComPtr<IVSTPlugInEvents> m_events;
    std::string m_name;
    wxWeakRef<wxPanel> m_window;
};

class CVSTEditorProp final : public CComObject<CVSTEditorProp, IPropertyPage, IVSTPlugInSink>, public CVSTPageBase {
public:
    // The page's size when the plug-in tells none, in pixels.
    static constexpr int kTemplateWidth = 360;
    static constexpr int kTemplateHeight = 145;

    CVSTEditorProp();
    ~CVSTEditorProp() override;

    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Activate(wxWindow* parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT Show(UINT command) override { return ShowWindow(command); }
    HRESULT Move(const RECT* rect) override { return MoveWindow(rect); }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }

    // IVSTPlugInSink: a reload closes the editor of the plug-in that goes
    // and opens the new one's in the same window.
    HRESULT PlugInClosing() override;
    HRESULT PlugInLoaded(vst2::EffectRecord* effect) override;


private:
    bool HasEditor() const;
    // Opens the plug-in's editor in the page window and starts the idle timer.
    void OpenEditor();
    void CloseEditor();
    // Lets go of the transform: unadvises and forgets the record.
    void LetGo();

    wxTimer* m_timer = nullptr;
    std::uintptr_t m_editorParent = 0;
    bool m_editorOpen = false;
};

class CVSTParamProp final : public CComObject<CVSTParamProp, IPropertyPage, IVSTPlugInSink>, public CVSTPageBase {
public:
    static constexpr int kTemplateWidth = 423;
    static constexpr int kTemplateHeight = 102;
    // Rows are at least this many pixels apart; RowPitch is the real distance.
    static constexpr int kRowHeight = 22;
    // Without an editor the page grows up to this many rows, then scrolls.
    static constexpr int kMaxUnscrolledRows = 12;
    static constexpr int kFaderMax = 10000;
    // Control ids of row k: name 1000 + k, value 2000 + k, unit 3000 + k,
    // fader 4000 + k; the scroll bar 5000, the value edit 6000.
    static constexpr int kNameId = 1000, kValueId = 2000, kUnitId = 3000, kFaderId = 4000;
    static constexpr int kScrollId = 5000, kEditId = 6000;
    // Texts are cut to this many characters.
    static constexpr std::size_t kTextChars = 12;

    CVSTParamProp();
    ~CVSTParamProp() override;

    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Activate(wxWindow* parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT Show(UINT command) override;
    HRESULT Move(const RECT* rect) override { return MoveWindow(rect); }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }

    // IVSTPlugInSink: the rows stop reading the plug-in that goes and show
    // the new one (rebuilt when its parameter count differs).
    HRESULT PlugInClosing() override;
    HRESULT PlugInLoaded(vst2::EffectRecord* effect) override;

    // What GetPageInfo worked out, and the first parameter shown.
    int GetVisibleRows() const { return m_nRows; }
    bool NeedsScrollBar() const { return m_bScroll; }
    int GetFirstParameter() const { return m_nFirst; }
    // Pixels from one row to the next (kRowHeight: the faders are drawn to
    // fit any height).
    static int RowPitch();

private:
    int ParameterCount() const;
    std::string ParameterText(std::int32_t opcode, int parameter) const;
    void BuildRows();
    void RefreshAll();
    void RefreshTexts();
    void OnFader(int row, int position);
    void OnScroll(int code, int position);
    void OpenEdit(int row);
    // Closes the value edit; answers its text (at most 12 characters).
    std::string CloseEdit();
    void OnEditKey(int key);
    void ApplyTypedValue(const std::string& typed);
    void ForgetWindow();

    int m_nParams = 0;  // the parameter count the rows were built for
    int m_nRows = 0;
    bool m_bScroll = false;
    int m_nFirst = 0;
    SIZE m_size;
    std::vector<wxStaticText*> m_names, m_values, m_units;
    // The control library's faders (hosted controls), one per row, and
    // their interfaces.
    std::vector<wxWindow*> m_faders;
    std::vector<CComPtr<IFaderCtrl>> m_faderCtrls;
    wxScrollBar* m_scroll = nullptr;
    wxTextCtrl* m_edit = nullptr;
    bool m_bEditing = false;
    int m_nEdited = 0;
};
