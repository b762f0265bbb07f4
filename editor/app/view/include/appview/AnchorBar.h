#pragma once
// CAnchorBar: a docking pane that lists the markers of the active wave
// view's recording. The label list shows labels with their position; the
// region list shows regions and sampler loops with begin, end and duration.
// The pane follows the active view as a view link of the application and
// refills itself when that view's document sends a frame update.
//
// Clicking a row selects the marker in the view and moves the play cursor
// there; F2 renames the marker in place and Delete removes the selected
// markers, each change one undo step of the document. While the document
// runs a task its markers stay as they are: renames and deletes are refused.
// Other keys typed in the list also reach the view's wave display.
#include <vector>

#include <wx/listctrl.h>

#include "appshell/ViewLink.h"
#include "engine/audio_data.h"
#include "framework/wnd.h"

class CWaveView;

class CAnchorBar : public CWnd, public CViewLink {
public:
    static constexpr int kListId = 100;

    CAnchorBar() = default;

    // True for the label list, false for the region list; set before Create.
    bool m_bLabels = true;

    // Makes the pane's window under parent, with the list and its columns.
    bool Create(wxWindow* parent, int id);
    wxListCtrl* GetList() const { return m_pList; }
    CWaveView* GetAttachedView() const { return m_pView; }

    // CViewLink.
    void OnActiveViewChanged(CView* pView) override;
    void OnViewUpdate(LPARAM lHint, CObject* pHint) override;

    // Rebuilds the rows from the attached view's markers.
    void FillList();

    // Each row remembers its marker's place in the collection and position.
    struct RowRecord {
        ANCHORPOS place = 0;
        LONGLONG position = 0;
    };
    const std::vector<RowRecord>& GetRows() const { return m_rows; }

    // The user's actions, also reachable from tests.
    // Selects the row's marker in the view (selection and cursor).
    bool SelectMarker(long row);
    // Removes the markers of all selected rows in one undo step; false when
    // nothing was removed (no selection, no view, or the document is busy).
    bool DeleteSelected();
    // Renames the row's marker in one undo step; false when refused.
    bool RenameMarker(long row, const wxString& name);
    // Whether the attached view's document may change its markers now.
    bool CanEditMarkers() const;

private:
    void OnListKey(wxListEvent& e);
    void ForwardToDisplay(wxEvent& e);
    CComPtr<IAnchorCollection> GetAnchors() const;
    IAudioData* GetAudio() const;
    void NotifyDocument();

    wxListCtrl* m_pList = nullptr;
    CWaveView* m_pView = nullptr;
    std::vector<RowRecord> m_rows;
};
