// The document's effect machinery: built-in effects, noise reduction and the
// plug-in entries of the user's "Plug Ins" tree, each through the effect
// dialog and a task over the range.
#include <functional>

#include <wx/menu.h>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "common/IVSTTransform.h"
#include "effectschain/EffectClasses.h"
#include "effectschain/PlugInTree.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsgraph/DXFilterTask.h"
#include "effecttasks/TransformTask.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDS_EMPTY_PLUGIN_FOLDER = 48640; // "(empty)"

void AppendNode(wxMenu* menu, const CPlugInMenuNode& node)
{
    for (const auto& folder : node.folders) {
        auto* sub = new wxMenu;
        AppendNode(sub, folder);
        // A folder without plug-ins says so instead of opening as a blank box.
        if (sub->GetMenuItemCount() == 0)
            sub->Append(wxID_ANY, LoadFrameworkString(IDS_EMPTY_PLUGIN_FOLDER))->Enable(false);
        menu->AppendSubMenu(sub, "&" + wxString::FromUTF8(folder.name));
    }
    for (std::size_t i = 0; i < node.items.size(); ++i)
        menu->Append(CommandToWxId(node.commands[i]), "&" + wxString::FromUTF8(node.items[i]));
}

// The effect dialog for `effect` (a transform or a graph filter) over the
// range and, on OK, the task `makeTask` makes for the document's temporary
// storage; true when that task started. Nothing starts without the storage
// or once a task runs (the dialog is modal: one may have started meanwhile).
bool RunEffect(CAudioDoc& doc, IUnknown* effect, const CLSID& clsid, BOOL loadLastSettings, const CSection& range,
               DWORD channelMask, const std::function<IAudioTask*(IAudioSink*)>& makeTask)
{
    CApplyTransformDlg dlg(doc.m_pAudio, &range, channelMask, effect, loadLastSettings, clsid);
    if (RunEffectDialog(dlg) != IDOK)
        return false;
    CComPtr<IAudioSink> sink = doc.m_pTempStorage.As<IAudioSink>();
    if (!sink || doc.IsBusy())
        return false;
    return doc.StartTask(makeTask(sink)) != FALSE;
}

} // namespace

BOOL CAudioDoc::ApplyTransform(const CLSID& clsid, const CSection& range, DWORD channelMask)
{
    CComPtr<IAudioTransform> transform;
    if (FAILED(CoCreateInstance(clsid, transform, CLSCTX_ALL)) || !transform) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        return TRUE;
    }
    transform->SetSection(range.m_nStart, range.m_nEnd);
    RunEffect(*this, transform, clsid, TRUE, range, channelMask, [&](IAudioSink* sink) {
        return new CTransformTask(m_pAudio, sink, transform, range, channelMask);
    });
    return TRUE;
}

BOOL CAudioDoc::ApplyNoiseReduction(const CSection& range, DWORD channelMask)
{
    CComPtr<IAudioTransform> transform;
    if (FAILED(CoCreateInstance(CLSID_NoiseReduction, transform, CLSCTX_ALL)) || !transform) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        return TRUE;
    }
    const bool hasProfile = !m_noiseProfile.IsNull();
    if (hasProfile)
        if (auto profile = transform.As<INoiseProfile>())
            profile->SetNoiseProfile(m_noiseProfile.GetArray());
    // A fresh profile is not overwritten by the last settings.
    const bool started =
        RunEffect(*this, transform, CLSID_NoiseReduction, hasProfile ? FALSE : TRUE, range, channelMask,
                  [&](IAudioSink* sink) { return new CTransformTask(m_pAudio, sink, transform, range, channelMask); });
    // Each profile serves one run: it goes once that run has started.
    if (started)
        m_noiseProfile.Destroy();
    return TRUE;
}

void CAudioDoc::RebuildPlugInMenu(wxMenu* menu)
{
    m_plugInCommands.clear();
    m_nPlugInCount = 0;
    if (!menu)
        return;
    CPlugInMenuNode root;
    BuildPlugInMenu(PlugInsKey(), root, m_plugInCommands);
    m_nPlugInCount = int(m_plugInCommands.size());
    const std::size_t before = menu->GetMenuItemCount();
    AppendNode(menu, root);
    if (menu->GetMenuItemCount() > before)
        menu->Insert(before, wxID_SEPARATOR);
}

BOOL CAudioDoc::OnPlugInCommand(UINT nID, const CSection& range, DWORD channelMask)
{
    const int n = PlugInCommandIndex(nID, m_plugInCommands.size());
    if (n < 0)
        return FALSE;
    const std::string entry = m_plugInCommands[std::size_t(n)];
    if (!entry.empty() && entry.front() == '{')
        return ApplyDirectXPlugIn(entry, range, channelMask);
    return ApplyVSTPlugIn(entry, range, channelMask);
}

BOOL CAudioDoc::ApplyDirectXPlugIn(const std::string& clsidText, const CSection& range, DWORD channelMask)
{
    const auto clsid = ParseGuid(clsidText);
    CComPtr<IBaseFilter> filter;
    if (!clsid || FAILED(CoCreateInstance(*clsid, filter, CLSCTX_ALL)) || !filter)
        return FALSE;
    RunEffect(*this, filter, *clsid, TRUE, range, channelMask, [&](IAudioSink* sink) {
        auto* task = new CDXFilterTask(FindPlugInName(PlugInsKey(), *clsid), m_pAudio, sink, channelMask, range);
        task->AddTransform(filter);
        return task;
    });
    return TRUE;
}

BOOL CAudioDoc::ApplyVSTPlugIn(const std::string& path, const CSection& range, DWORD channelMask)
{
    CComPtr<IVSTTransform> vst;
    if (FAILED(CoCreateInstance(CLSID_VSTTransform, vst, CLSCTX_ALL)) || !vst)
        return FALSE;
    CComPtr<IAudioTransform> transform = vst.As<IAudioTransform>();
    if (!transform || vst->LoadVST(CComBSTR(path)) != S_OK)
        return FALSE;
    transform->SetSection(range.m_nStart, range.m_nEnd);
    RunEffect(*this, transform, CLSID_VSTTransform, TRUE, range, channelMask, [&](IAudioSink* sink) {
        return new CTransformTask(m_pAudio, sink, transform, range, channelMask);
    });
    return TRUE;
}
