#pragma once
// CCDProjectView: a CD project's window content: a tool bar over the track
// list (CTrackList). It plays single tracks, takes audio files (import,
// file drops) and audio dragged out of editing windows (controls/
// audio_drop.h), reorders tracks by drag and drop, opens the track dialog
// on a double-click or F2, and hands the disc to the cover designer.
//
// The list shows per track its title and, in "hh:mm:ss:mmm" at 44.1 kHz,
// where it begins and ends on the disc (pauses counted) and its duration.
// The list is refilled on every document update, so the selection is lost
// after any change of the project.
//
// User-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "appshell/ChildFrame.h"
#include "cdproject/CDProjectDoc.h"
#include "controls/audio_drop.h"
#include "engine/core_task.h"
#include "framework/docview.h"

class wxListCtrl;
class wxToolBar;

// The track list: a report list with drag reordering. A drag that ends with
// the pointer last over a row reports (from, to) to its owner; one that
// never passed over a row reports nothing.
class CTrackList : public CWnd {
public:
    // The list control's id.
    static constexpr UINT IDC_TRACKLIST = 1008;

    // Reorders: lParam = from x 0xFFFF + to, as the owner's item-moved
    // notification carries it.
    std::function<void(LPARAM)> m_onItemMoved;
    // A key the list passes to its owner (Delete, Insert, F2 ...); answers
    // whether the owner used it.
    std::function<bool(int keyCode)> m_onKey;

    wxListCtrl* Create(wxWindow* parent);
    wxListCtrl* GetList() const { return m_pList; }

    // The drag, in the steps the mouse drives; public so tests drive them.
    void BeginDrag(int row);
    void DragOver(const wxPoint& screenPoint);
    void EndDrag();
    bool IsDragging() const { return m_bDragging; }

private:
    wxListCtrl* m_pList = nullptr;
    bool m_bDragging = false;
    int m_nDragFrom = 0;
    int m_nDropTarget = -1;
};

class CCDProjectView : public CView, public CStatusSource {
public:
    // Commands of the view and its tool bar.
    static constexpr UINT ID_PLAY = 1401;
    static constexpr UINT ID_STOP = 1404;
    static constexpr UINT ID_DELETE = 32816;
    static constexpr UINT ID_IMPORT = 32819;
    static constexpr UINT ID_COVER_DESIGNER = 33081;
    static constexpr UINT ID_ERASE_DISC = 33087;
    // Height of the tool bar band at the top of the view.
    static constexpr int kToolBarHeight = 30;

    CCDProjectView();
    ~CCDProjectView() override;

    CCDProjectDoc* GetDocument() const { return dynamic_cast<CCDProjectDoc*>(CView::GetDocument()); }

    wxWindow* CreateViewWindow(wxWindow* parent) override;
    int OnCreate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDestroy() override;
    PaneSet GetStatusPaneSet() const override { return PaneSet::CD; }

    // "n out of m tracks are selected".
    wxString GetSelectionText() const;
    // "Total duration of CD is hh:mm:ss:mmm".
    wxString GetTotalText() const;

    // The rows now selected, ascending.
    std::vector<int> GetSelectedRows() const;
    // The marked row (the one with the focus), -1 for none.
    int GetMarkedRow() const;

    // Handlers, public so tests reach them without synthesising input.
    void OnPlay();
    void OnStop();
    bool IsPlaying() const;
    void OnDelete();
    void OnImport();
    // Adds the files in order; those that cannot be added are named in one
    // message.
    void AddFiles(const std::vector<std::string>& paths);
    void OnItemMoved(LPARAM lParam);
    // Audio handed over from an editing window (see controls/audio_drop.h).
    bool OnAudioHandOver(const AudioHandOver& handOver);
    // The track dialog for the marked row.
    void OnEditTrack();
    void OnStartCoverDesigner();

    CTrackList m_list;
    wxToolBar* m_toolBar = nullptr;
    CComPtr<ICoreTask> m_pPlayTask;

private:
    bool OnListKey(int keyCode);
    void Layout();
};

// The name a dropped piece of audio takes: the text of the source window,
// or of its nearest ancestor that has one (at most 99 characters).
std::string AudioSourceCaption(wxWindow* source);

// What the import command asks: the files to add (replaceable so tests run
// without a file dialog). Answers the previous prompt; empty restores the
// file dialog.
using ImportFilesPrompt = std::function<bool(std::vector<std::string>& paths)>;
ImportFilesPrompt SetImportFilesPrompt(ImportFilesPrompt prompt);

// The track dialog (replaceable so tests answer it): edits the track and
// answers whether the user pressed OK.
using TrackDialogRunner = std::function<bool(CCDTrack& track, bool bFirstTrack)>;
TrackDialogRunner SetTrackDialogRunner(TrackDialogRunner runner);

// The document template of CD projects (136): CCDProjectDoc in a child frame
// with CCDProjectView, for ".cdp" files.
CDocTemplate* CreateCDProjectTemplate();

// Makes a new CD project from the region markers of `audio`, one track per
// region in timeline order, each a copy of the region's audio named after
// it. False, with no project opened, when the audio has no region.
bool NewCDProjectFromRegions(CDocTemplate* pTemplate, IUnknown* audio);
