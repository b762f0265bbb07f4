/*
 * Holds what the property pages share: calls into the plug-in, the subscription to its reloads and
 * the handling of the page's window.
 */
#include <wx/panel.h>

#include "vsthost/VSTPages.h"

std::intptr_t CVSTPageBase::Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr) const
{
    return m_pEffect ? m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, 0.0f) : 0;
}

void CVSTPageBase::FollowReloads(IUnknown* object, IVSTPlugInSink* sink)
{
    // The former subscription ends first, because m_events has room for one source.
    StopFollowing(sink);
    if (object && SUCCEEDED(object->QueryInterface(IVSTPlugInEvents::iid, m_events.AsVoidOut())) && m_events)
        m_events->AdviseSink(sink);
}

// The transform keeps its sinks uncounted, so a page must call this before it dies.
void CVSTPageBase::StopFollowing(IVSTPlugInSink* sink)
{
    if (m_events) m_events->UnadviseSink(sink);
    m_events = nullptr;
}

HRESULT CVSTPageBase::ShowWindow(UINT command)
{
    wxPanel* panel = m_window.get();
    if (!panel) return E_UNEXPECTED;
    panel->Show(command != SW_HIDE);
    return S_OK;
}

HRESULT CVSTPageBase::MoveWindow(const RECT* rect)
{
    if (!rect) return E_POINTER;
    wxPanel* panel = m_window.get();
    if (!panel) return E_UNEXPECTED;
    panel->SetSize(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}
