#pragma once
// Rows of the track lists (the CD project's, the extraction dialog's).
#include <vector>

class wxListCtrl;

// The row the user marked: the focused row when it is selected, else the
// first selected one; -1 for none (or no list).
int MarkedListRow(const wxListCtrl* list);
// Every selected row, top to bottom; none without a list.
std::vector<int> SelectedListRows(const wxListCtrl* list);
