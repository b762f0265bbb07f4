#pragma once
// The document window of every template: a tab with the view and, except for
// wizards, a status bar of its own whose panes depend on the view. While the
// document's task runs the status bar shows its name, a progress bar, the
// percentage done and the time remaining.
#include <vector>

#include <wx/gauge.h>
#include <wx/statusbr.h>

#include "appcore/AudioTask.h"
#include "framework/frames.h"

// What a view tells its child frame; views that do not implement it keep a
// frame without status panes.
class CStatusSource {
public:
    enum class PaneSet { None, Edit, CD, Analysis, Wizard };
    virtual ~CStatusSource() = default;
    virtual PaneSet GetStatusPaneSet() const = 0;
    // The running task of the view's document, or null.
    virtual IAudioTask* GetStatusTask() const { return nullptr; }
    // Text the frame appends to the document's title (analysis windows).
    virtual wxString GetTitleSuffix() const { return {}; }
};

class CChildFrame : public CMDIChildWnd {
public:
    // Pane ids (their strings give the panes' sizing texts).
    static constexpr UINT kPaneSelection = 149;
    static constexpr UINT kPaneView = 155;
    static constexpr UINT kPaneCursor = 349;
    static constexpr UINT kPaneProperties = 200;
    static constexpr UINT kPaneCDSelection = 374;
    static constexpr UINT kPaneTaskName = 233;
    static constexpr UINT kPaneTaskProgress = 586;
    static constexpr UINT kPaneTaskDone = 218;
    static constexpr UINT kPaneTaskRemaining = 236;

    CChildFrame();
    BOOL Create(CMDIFrameWnd* pMain, CDocument* pDoc, CView* pView) override;
    // The document's title followed by the view's title suffix.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // Switches to the task panes (the view saw its document's task start).
    void BeginTaskStatus();
    // Back to the edit panes (the task has stopped).
    void EndTaskStatus();
    bool IsShowingTask() const { return m_bTask; }

    // The pane texts now shown (tests and the idle update read them).
    wxString GetStatusText(size_t pane) const;
    const std::vector<UINT>& GetPaneIds() const { return m_panes; }
    // Refreshes every pane from its update handler (done at idle time).
    void UpdateStatusPanes();
    wxStatusBar* GetStatusBar() const { return m_pStatus; }
    // Smallest size of the window: 640 x 460 for wizards, else 200 x 150.
    wxSize GetMinimumSize() const;

private:
    // The panes in order; `stretch` takes the room the others leave and
    // `yielding` (-1 for none) gives up its room first when the stretching
    // pane's text would not fit.
    void SetPanes(const std::vector<UINT>& panes, int stretch, int yielding);
    // Gives the stretching pane the width its text needs when what the
    // other panes leave is not enough, taking it from the yielding pane.
    void FitStretchPane();
    int PaneTextWidth(const wxString& text) const;
    void PlaceGauge();
    CStatusSource* Source() const;
    IAudioTask* Task() const;

    wxStatusBar* m_pStatus = nullptr;
    wxGauge* m_pGauge = nullptr;
    std::vector<UINT> m_panes;
    // Widths in pixels from the panes' sizing texts; the stretching pane's
    // and yielding panes' indexes (-1 for none) and the widths last given to
    // the status bar.
    std::vector<int> m_sizedWidths;
    int m_nStretch = -1;
    int m_nYielding = -1;
    std::vector<int> m_appliedWidths;
    bool m_bTask = false;
    DWORD m_dwTaskStart = 0;
    DWORD m_dwLastRemaining = 0;
};
