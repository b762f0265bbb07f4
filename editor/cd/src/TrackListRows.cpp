/*
 * Turns the focus and selection state of a list control into row indices.
 */
#include "TrackListRows.h"

#include <wx/listctrl.h>

int MarkedListRow(const wxListCtrl* list)
{
    if (!list)
        return -1;
    long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // Focus can rest on an unselected row: with focus on 5 and rows 2 and 3 selected, the result
    // is 2.
    if (row < 0 || !(list->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
        row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return int(row);
}

std::vector<int> SelectedListRows(const wxListCtrl* list)
{
    std::vector<int> rows;
    if (!list)
        return rows;
    for (long r = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = list->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(int(r));
    return rows;
}
