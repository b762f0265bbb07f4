/*
 * Lets the user pick a tool by folder, from a fixed table of built-in tools or from the plug-in
 * folders in the user's registry. The path in m_strPath ties the parts together: the tree sets it,
 * FillList turns it into names, and OnListItemChanged turns a row back into a class. The list
 * stores no identifiers, so both sides must read the same source in the same order. Results are
 * written through SetSelection alone, and a null class means that nothing is chosen.
 */
#include "effectsdialog/TransformBrowser.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "common/IVSTTransform.h"
#include "common/Registry.h"
#include "effectschain/EffectClasses.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

namespace {

std::string ToolName(const CLSID& clsid)
{
    CComPtr<IAudioTransform> t;
    // The tool is created just to ask its name. On failure the name is empty but GetListNames
    // still adds the row, so row numbers stay in step with the table.
    if (FAILED(CoCreateInstance(clsid, t, CLSCTX_ALL)) || !t) return {};
    BSTR name = nullptr;
    t->GetName(&name);
    std::string text = Utf16ToUtf8(BstrView(name));
    SysFreeString(name);
    return text;
}

// Root text and the rest ("" or "\folder...") of a path "\root\...".
void SplitPath(const std::string& path, std::string& root, std::string& rest)
{
    // "\A\B\C" gives root "A" and rest "\B\C"; "\A" gives an empty rest. The rest keeps its
    // leading backslash so that it can be appended to a registry key as it is.
    const std::size_t start = path.empty() || path[0] != '\\' ? 0 : 1;
    const std::size_t next = path.find('\\', start);
    root = path.substr(start, next == std::string::npos ? std::string::npos : next - start);
    rest = next == std::string::npos ? std::string() : path.substr(next);
}

void ReadValues(const std::string& key, std::vector<std::string>& names, std::vector<std::string>& data)
{
    CRegistry reg;
    // A key that cannot be opened leaves both vectors empty. names[i] and data[i] belong together.
    if (reg.Open(HKEY_CURRENT_USER, key, TRUE) == ERROR_SUCCESS) reg.EnumValues(names, data);
}

TransformBrowserRunner& BrowserRunner()
{
    static TransformBrowserRunner runner;
    return runner;
}

} // namespace

void SetTransformBrowserRunner(TransformBrowserRunner runner) { BrowserRunner() = std::move(runner); }

INT_PTR RunTransformBrowser(CTransformBrowser& browser)
{
    return BrowserRunner() ? BrowserRunner()(browser) : browser.DoModal();
}

const std::vector<CBuiltInTool>& BuiltInTools()
{
    // The order within a category is the row order in the list: in category 3, CLSID_ClickFilter
    // is row 0 and CLSID_NoiseReduction row 1.
    static const std::vector<CBuiltInTool> tools = {
        {1, CLSID_ChannelMixer}, {2, CLSID_Chorus},     {3, CLSID_ClickFilter},          {2, CLSID_Echo},
        {2, CLSID_ConvolutionReverb}, {3, CLSID_NoiseReduction}, {2, CLSID_DynamicProcessor}, {3, CLSID_Equalizer},
        {2, CLSID_Flanger},      {2, CLSID_Harmonizer}, {3, CLSID_HighFrequencyRebirth}, {2, CLSID_Transpose},
        {2, CLSID_Reverb},       {3, CLSID_StereoEnhancer}, {2, CLSID_TimeStretch},      {1, CLSID_VolumeCurve},
        {1, CLSID_Fades},        {1, CLSID_AdjustVolume}, {3, CLSID_Declipper},          {2, CLSID_Limiter},
        {2, CLSID_Distortion},
    };
    return tools;
}

CTransformBrowser::CTransformBrowser(CWnd* parent) : CBaseDialog(IDD, parent) {}

BOOL CTransformBrowser::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_tree = dynamic_cast<wxTreeCtrl*>(GetDlgItem(IDC_TREE));
    m_list = dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_LIST));
    if (!m_tree || !m_list) return TRUE;
    // The three libraries are the top level; the tree's own root stays hidden.
    m_tree->SetWindowStyle(m_tree->GetWindowStyle() | wxTR_HIDE_ROOT);
    const wxTreeItemId top = m_tree->AddRoot("");
    const wxTreeItemId internal = m_tree->AppendItem(top, LoadFrameworkString(201));
    const wxTreeItemId directx = m_tree->AppendItem(top, LoadFrameworkString(202));
    const wxTreeItemId vst = m_tree->AppendItem(top, LoadFrameworkString(270));
    // These texts have to read "Volume", "Effects" and "Enhancement", because the list code
    // compares the path with those words. Any other text gives category 0, which holds no tools.
    for (UINT id : {204u, 203u, 205u}) m_tree->AppendItem(internal, LoadFrameworkString(id));
    FillFolders(directx, PlugInsKey() + "\\DirectX");
    FillFolders(vst, PlugInsKey() + "\\VST");
    for (const auto& root : {internal, directx, vst}) m_tree->Expand(root);
    m_list->InsertColumn(0, "", wxLIST_FORMAT_LEFT, 200);
    // Bound after the tree is built, so filling and expanding it cannot start a list fill.
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        m_strPath = PathOf(e.GetItem());
        FillList();
    });
    // Whatever changed, the row the notification names is the choice: a row
    // that has just lost its selection stays chosen.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnListItemChanged(int(e.GetIndex())); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { OnListItemChanged(int(e.GetIndex())); });
    // A double click or Enter closes the dialog only when a class is chosen, the same condition
    // that enables "Add".
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (m_clsid != GUID_NULL) EndDialog(IDOK);
    });
    SetSelection(GUID_NULL, {}, {});
    return TRUE;
}

void CTransformBrowser::FillFolders(const wxTreeItemId& parent, const std::string& key)
{
    CRegistry reg;
    // The recursion ends at a key without subkeys or one that cannot be opened.
    if (reg.Open(HKEY_CURRENT_USER, key, TRUE) != ERROR_SUCCESS) return;
    std::vector<std::string> subs;
    reg.EnumKeys(subs);
    for (const auto& sub : subs) {
        const wxTreeItemId item = m_tree->AppendItem(parent, wxString::FromUTF8(sub));
        FillFolders(item, key + "\\" + sub);
    }
}

std::string CTransformBrowser::PathOf(const wxTreeItemId& item) const
{
    std::string path;
    // Climbs from the item and puts each parent's text in front. The hidden root is left out, so
    // the path starts with the library's name; an invalid item gives an empty path.
    for (wxTreeItemId i = item; i.IsOk() && i != m_tree->GetRootItem(); i = m_tree->GetItemParent(i))
        path = "\\" + m_tree->GetItemText(i).utf8_string() + path;
    return path;
}

void CTransformBrowser::SetSelection(const CLSID& clsid, const std::string& name, const std::string& vstPath)
{
    m_clsid = clsid;
    m_strName = name;
    m_strVSTPath = vstPath;
    if (wxWindow* add = GetDlgItem(IDOK)) add->Enable(clsid != GUID_NULL);
}

void CTransformBrowser::SelectPath(const std::string& path)
{
    // Works from the path alone, so the list is the same as after a click on that folder.
    m_strPath = path;
    FillList();
}

void CTransformBrowser::FillList()
{
    // The old choice belongs to rows about to be removed, so it is cleared first, which also
    // disables "Add".
    SetSelection(GUID_NULL, {}, {});
    if (!m_list) return;
    m_list->DeleteAllItems();
    for (const auto& name : GetListNames()) m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(name));
}

std::vector<std::string> CTransformBrowser::GetListNames() const
{
    std::string root, rest;
    SplitPath(m_strPath, root, rest);
    std::vector<std::string> names;
    if (root == LoadResString(201)) {
        // substr(1) drops the backslash: "\Volume" becomes "Volume", category 1. The library's top
        // item has an empty rest and so lists nothing.
        const std::string category = rest.empty() ? std::string() : rest.substr(1);
        const int number = category == "Volume" ? 1 : category == "Effects" ? 2 : category == "Enhancement" ? 3 : 0;
        for (const auto& tool : BuiltInTools())
            if (tool.category == number) names.push_back(ToolName(tool.clsid));
        return names;
    }
    std::vector<std::string> data;
    // Any root that is neither the built-in library nor string 202 is read as VST.
    ReadValues(PlugInsKey() + (root == LoadResString(202) ? "\\DirectX" : "\\VST") + rest, names, data);
    return names;
}

void CTransformBrowser::OnListItemChanged(int n)
{
    // Cleared first, so every early return below leaves nothing chosen.
    SetSelection(GUID_NULL, {}, {});
    if (n < 0) return;
    std::string root, rest;
    SplitPath(m_strPath, root, rest);
    if (root == LoadResString(201)) {
        const std::string category = rest.empty() ? std::string() : rest.substr(1);
        const int number = category == "Volume" ? 1 : category == "Effects" ? 2 : category == "Enhancement" ? 3 : 0;
        int i = 0;
        // The counter advances only on tools of the chosen category. For category 3 and n = 1 it
        // passes CLSID_ClickFilter at 0 and stops at CLSID_NoiseReduction.
        for (const auto& tool : BuiltInTools())
            if (tool.category == number && i++ == n) {
                SetSelection(tool.clsid, ToolName(tool.clsid), {});
                return;
            }
        return;
    }
    const bool directx = root == LoadResString(202);
    std::vector<std::string> names, data;
    ReadValues(PlugInsKey() + (directx ? "\\DirectX" : "\\VST") + rest, names, data);
    // The values are read afresh, so the row may no longer exist.
    if (std::size_t(n) >= names.size()) return;
    if (directx) {
        // For these plug-ins the value's data is the class ID as text. Text that does not parse
        // gives a null class, and "Add" stays disabled.
        const auto clsid = ParseGuid(data[std::size_t(n)]);
        SetSelection(clsid ? *clsid : GUID_NULL, names[std::size_t(n)], {});
    } else {
        // All VST plug-ins share one class, so the path in the value's data is what tells them
        // apart.
        SetSelection(CLSID_VSTTransform, names[std::size_t(n)], data[std::size_t(n)]);
    }
}
