#pragma once
// CTransformBrowser: dialog 238 "Processing Tools Browser". The tree shows
// three libraries (the engine's built-in tools by category, the registered
// graph-filter plug-ins and the VST plug-ins, each with the folders of the
// user's "Plug Ins" tree); the list shows the tools of the chosen folder.
// After IDOK m_clsid, m_strName and, for a VST plug-in, m_strVSTPath hold
// the choice.
#include <functional>
#include <string>
#include <vector>

#include "appui/base_dialog.h"
#include "win32/guid.h"

class wxTreeCtrl;
class wxListCtrl;
class wxTreeItemId;

// The built-in tools in the browser's order: category (1 Volume, 2 Effects,
// 3 Enhancement) and class.
struct CBuiltInTool {
    int category;
    CLSID clsid;
};
const std::vector<CBuiltInTool>& BuiltInTools();

class CTransformBrowser : public CBaseDialog {
public:
    static constexpr UINT IDD = 238;
    static constexpr UINT IDC_TREE = 1137;
    static constexpr UINT IDC_LIST = 1138;

    explicit CTransformBrowser(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    // Stores the choice and enables "Add" exactly when clsid is not null.
    void SetSelection(const CLSID& clsid, const std::string& name, const std::string& vstPath);
    // Selects the folder with that path ("\root\folder...") and fills the list.
    void SelectPath(const std::string& path);
    // The list's row n was chosen.
    void OnListItemChanged(int n);
    // Names in the list now.
    std::vector<std::string> GetListNames() const;

    std::string m_strPath;
    CLSID m_clsid{};
    std::string m_strVSTPath;
    std::string m_strName;

private:
    void FillFolders(const wxTreeItemId& parent, const std::string& key);
    void FillList();
    std::string PathOf(const wxTreeItemId& item) const;
    wxTreeCtrl* m_tree = nullptr;
    wxListCtrl* m_list = nullptr;
};

// How the callers run the browser: DoModal unless a runner is set (tests and
// scripted checks answer for the user). Answers IDOK or IDCANCEL.
using TransformBrowserRunner = std::function<INT_PTR(CTransformBrowser&)>;
void SetTransformBrowserRunner(TransformBrowserRunner runner);
INT_PTR RunTransformBrowser(CTransformBrowser& browser);
