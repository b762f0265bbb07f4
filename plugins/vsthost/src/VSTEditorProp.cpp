#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "common/IVSTTransform.h"
#include "vsthost/MorvaneModule.h"
#include "vsthost/VSTPages.h"

namespace {

constexpr UINT kEditorTitleId = 101;
constexpr UINT kHelpFileId = 104;
constexpr UINT kDocStringId = 105;
constexpr int kIdleMs = 100;

// The page's text colours: white on the page background.
const wxColour kPageBackground(0x34, 0x6E, 0xA7);

} // namespace

CVSTEditorProp::CVSTEditorProp() = default;

CVSTEditorProp::~CVSTEditorProp()
{
    Deactivate();
    LetGo();
}

void CVSTEditorProp::LetGo()
{
    StopFollowing(this);
    m_pEffect = nullptr;
    m_transform = nullptr;
}

bool CVSTEditorProp::HasEditor() const
{
    return m_pEffect && (m_pEffect->flags & vst2::kFlagHasEditor);
}

HRESULT CVSTEditorProp::SetObjects(ULONG count, IUnknown** objects)
{
    if (count > 1) return E_FAIL;
    if (count == 0) {
        LetGo();
        return S_OK;
    }
    if (!objects || !objects[0]) return E_POINTER;
    CComPtr<IVSTTransform> vst;
    CComPtr<IAudioTransform> transform;
    if (FAILED(objects[0]->QueryInterface(IVSTTransform::iid, vst.AsVoidOut())) ||
        FAILED(objects[0]->QueryInterface(IAudioTransform::iid, transform.AsVoidOut())))
        return E_FAIL;
    IUnknown* effect = nullptr;
    if (FAILED(vst->GetVSTEffect(&effect)) || !effect) return E_FAIL;
    CComBSTR name;
    transform->GetName(&name);
    LetGo();
    m_pEffect = reinterpret_cast<vst2::EffectRecord*>(effect);
    m_transform = transform;
    m_name = name.ToUtf8();
    // Told when a reload takes this record away (a transform of this module
    // always answers; another one simply never reloads under the page).
    FollowReloads(objects[0], this);
    return S_OK;
}

HRESULT CVSTEditorProp::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return E_POINTER;
    info->pszTitle = SysAllocString(m_name + " (" + MorvaneString(kEditorTitleId) + ")");
    info->pszHelpFile = SysAllocString(MorvaneString(kHelpFileId));
    info->pszDocString = SysAllocString(MorvaneString(kDocStringId));
    info->size = SIZE{kTemplateWidth, kTemplateHeight};
    if (HasEditor()) {
        // The rectangle is copied at once: it is the plug-in's memory and
        // may go with its editor.
        auto askRect = [this] {
            vst2::EditorRect* rect = nullptr;
            Dispatch(vst2::op::EditorGetRect, 0, 0, &rect);
            vst2::EditorRect copy{};
            if (rect) copy = *rect;
            return copy;
        };
        auto empty = [](const vst2::EditorRect& r) { return r.top >= r.bottom || r.left >= r.right; };
        vst2::EditorRect rect = askRect();
        if (empty(rect) && !m_editorOpen) {
            // Some plug-ins know their size only once their editor is open.
            // Before activation the page has no window: the editor is opened
            // in a hidden one of its own, as plug-ins expect a parent.
            wxFrame* measuring = nullptr;
            wxWindow* host = m_window.get();
            if (!host) {
                measuring = new wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition,
                                        wxSize(kTemplateWidth, kTemplateHeight), wxFRAME_NO_TASKBAR);
                host = new wxPanel(measuring, wxID_ANY);
            }
            void* parent = reinterpret_cast<void*>(NativeWindowId(host));
            Dispatch(vst2::op::EditorOpen, 0, 0, parent);
            rect = askRect();
            Dispatch(vst2::op::EditorClose, 0, 0, parent);
            if (measuring) measuring->Destroy();
        }
        if (!empty(rect)) info->size = SIZE{rect.right - rect.left, rect.bottom - rect.top};
    }
    return S_OK;
}

HRESULT CVSTEditorProp::Activate(wxWindow* parent, const RECT* rect, BOOL)
{
    if (!parent || !rect) return E_POINTER;
    Deactivate();
    auto* panel = new wxPanel(parent, wxID_ANY, wxPoint(rect->left, rect->top),
                              wxSize(rect->right - rect->left, rect->bottom - rect->top), wxTAB_TRAVERSAL);
    panel->SetBackgroundColour(kPageBackground);
    m_window = panel;
    Show(SW_SHOW);
    m_timer = new wxTimer(panel);
    panel->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Dispatch(vst2::op::EditorIdle); });
    // The window may die with its parent before Deactivate: close the editor then.
    panel->Bind(wxEVT_DESTROY, [this, panel](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == panel) {
            CloseEditor();
            delete m_timer;
            m_timer = nullptr;
        }
        event.Skip();
    });
    OpenEditor();
    return S_OK;
}

void CVSTEditorProp::OpenEditor()
{
    wxPanel* panel = m_window.get();
    if (!panel) return;
    if (HasEditor() && !m_editorOpen) {
        m_editorParent = NativeWindowId(panel);
        Dispatch(vst2::op::EditorOpen, 0, 0, reinterpret_cast<void*>(m_editorParent));
        m_editorOpen = true;
    }
    if (m_timer && m_pEffect) m_timer->Start(kIdleMs);
}

HRESULT CVSTEditorProp::PlugInClosing()
{
    // The editor belongs to the plug-in that goes: closed while it lives.
    CloseEditor();
    m_pEffect = nullptr;
    return S_OK;
}

HRESULT CVSTEditorProp::PlugInLoaded(vst2::EffectRecord* effect)
{
    CloseEditor();
    m_pEffect = effect;
    OpenEditor();
    return S_OK;
}

void CVSTEditorProp::CloseEditor()
{
    if (m_timer) m_timer->Stop();
    if (m_editorOpen) Dispatch(vst2::op::EditorClose, 0, 0, reinterpret_cast<void*>(m_editorParent));
    m_editorOpen = false;
}

HRESULT CVSTEditorProp::Deactivate()
{
    if (wxPanel* panel = m_window.get()) {
        CloseEditor();
        delete m_timer;
        m_timer = nullptr;
        m_window = nullptr;
        panel->Destroy();
    }
    return S_OK;
}

