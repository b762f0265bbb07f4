#pragma once
// The "Preferences" sheet (string 326) of the Preferences command: the
// editor page, the view page, the directories page and the FreeDB page, in
// that order. The pages are members, built (and so loaded from the profile)
// with the sheet; DoModal runs it.
#include "framework/propsheet.h"
#include "options/OptionsPages.h"
#include "options/ViewPage.h"

class CPreferencesSheet : public CPropertySheet {
public:
    static constexpr UINT IDS_CAPTION = 326;
    explicit CPreferencesSheet(CWnd* pParent = nullptr);

    CEditorPage m_editorPage;
    CViewPage m_viewPage;
    CDirectoriesPage m_directoriesPage;
    CFreeDBPage m_freeDBPage;
};
