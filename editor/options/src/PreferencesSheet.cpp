/*
 * Builds the property sheet of options; the pages are members, added in tab order.
 */
#include "options/PreferencesSheet.h"

CPreferencesSheet::CPreferencesSheet(CWnd* pParent) : CPropertySheet(IDS_CAPTION, pParent)
{
    AddPage(&m_editorPage);
    AddPage(&m_viewPage);
    AddPage(&m_directoriesPage);
    AddPage(&m_freeDBPage);
}
