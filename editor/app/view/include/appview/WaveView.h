#pragma once
// CWaveView: the editing view of an audio document. It hosts three controls
// of the control library: the wave display (waveform, selection, cursor,
// zoom, channel mask, playback), the time ruler above it and the value axis
// to its left, and paints one small button per channel (eight at most) in a
// strip at its left edge. The controls draw the content; the view paints
// only its background strips and the channel buttons.
//
// The view follows its document through numbered hints (0 task finished,
// 1 frame update, 2 audio attached, 3 task started, 4 settings changed,
// 5 new selection with a CSection), polls the document's running task every
// 100 ms, keeps histories of replaced selections and visible ranges, and
// handles the selection, channel, zoom and navigation commands.
//
// Everything here runs on the user-interface thread.
#include <deque>
#include <memory>
#include <vector>

#include "appcore/Section.h"
#include "appshell/ChildFrame.h"
#include "appshell/UndoDropDown.h"
#include "appui/ax_control.h"
#include "appview/EditRule.h"
#include "appview/WaveViewDocument.h"
#include "engine/anchors.h"
#include "controls/scales.h"
#include "controls/wave_display.h"
#include "framework/docview.h"

class CControlEvent;

class CWaveView : public CView, public CStatusSource, public CUndoListSource {
public:
    static constexpr UINT kDisplayId = 1027;
    static constexpr UINT_PTR kTaskTimer = 100;
    static constexpr UINT_PTR kWindTimer = 101;
    static constexpr UINT kTaskPollMs = 100;
    static constexpr size_t kMaxChannelButtons = 8;
    // Layout of the client area (pixels).
    static constexpr int kDisplayLeft = 55;
    static constexpr int kDisplayTop = 35;
    static constexpr int kButtonStrip = 20;
    // Colours (0x00BBGGRR).
    static constexpr DWORD kBackColour = 0xFFEEE8;
    static constexpr DWORD kForeColour = 0xB49678;

    CWaveView();
    ~CWaveView() override;

    // Selection and visible range as the wave display has them.
    CSection& GetSelection(CSection& out) const;
    CSection& GetViewRange(CSection& out) const;
    // Sets the selection start, then its end.
    void SetSelection(const CSection& s);
    void SetViewRange(const CSection& r);
    LONGLONG GetCursor() const;
    void SetCursor(LONGLONG cursor);
    // Length in frames as the wave display reports it (0 without audio).
    LONGLONG GetLength() const;
    bool IsPlaying() const;
    // The application's playback device is in use.
    bool IsOutputBusy() const;
    // The display's channel mask limited to the document's channels.
    DWORD GetChannelMask() const;
    // 1 selection, 2 zoom, 3 scrubbing.
    int GetWorkMode() const;
    // The image of channel button `channel`; 0 for channels without a button.
    UINT GetChannelBitmap(int channel) const;
    static UINT ChannelBitmap(int channel, int channelCount);
    // "<rate> Hz, <bits> bits, " and "mono", "stereo" or "<n> channels".
    CString GetFormatText() const;

    // The document's side of the view; null when the document does not
    // offer it.
    CWaveViewDocument* GetViewDocument() const;
    int GetDocChannelCount() const;
    IWaveDisplayCtrl* GetWaveDisplay() const { return m_pWaveDisplay; }
    ITimeRulerCtrl* GetTimeRuler() const { return m_pTimeRuler; }
    IValueAxisCtrl* GetValueAxis() const { return m_pValueAxis; }
    wxWindow* GetWaveDisplayWindow() const { return m_wndWaveDisplay.GetSafeHwnd(); }
    wxWindow* GetTimeRulerWindow() const { return m_wndTimeRuler.GetSafeHwnd(); }
    wxWindow* GetValueAxisWindow() const { return m_wndValueAxis.GetSafeHwnd(); }
    // Channel buttons as last painted (client coordinates).
    const std::vector<wxRect>& GetChannelButtons() const { return m_channelButtons; }
    // Recomputes the channel buttons without painting.
    void LayoutChannelButtons();
    const std::deque<CSection>& GetSelectionHistory() const { return m_selectionHistory; }
    const std::deque<CSection>& GetViewHistory() const { return m_viewHistory; }

    // A left click in the client area (channel buttons).
    void OnLButtonDown(const wxPoint& point);
    // Whether the point lies on a button of one of the document's channels.
    bool IsOverChannelButton(const wxPoint& point) const;

    // Next and previous marker from the cursor; the cursor stays without one.
    void OnNextLabel();
    void OnPreviousLabel();

    // CView.
    wxWindow* CreateViewWindow(wxWindow* parent) override;
    int OnCreate() override;
    // Attaches the document's audio when it was there before the view.
    void OnInitialUpdate() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    // CStatusSource.
    PaneSet GetStatusPaneSet() const override { return PaneSet::Edit; }
    IAudioTask* GetStatusTask() const override;

    // --- Edit commands -----------------------------------------------------
    // The clipboard as the direct-edit rule sees it (nothing without one).
    static CClipboardInfo GetClipboardInfo();
    // The route the view's command takes now (channel mask, clipboard).
    EditRoute GetEditRoute(EditCommand command) const;
    bool CanPasteDirectly() const;
    // The program-wide step count of the next Undo or Redo (the undo and
    // redo drop-downs choose it); it returns to 1 after each.
    static void SetUndoStepCount(int steps);
    static int GetUndoStepCount();
    // CUndoListSource: the document's step names; several steps at once
    // through the Undo or Redo command with the step count set.
    std::vector<std::string> GetUndoListNames(bool bRedo) const override;
    void UndoSteps(bool bRedo, int steps) override;

    // Numbers of the next default marker names; both start at 1.
    int m_nLabelCounter = 1;
    int m_nRegionCounter = 1;
    // 0 none, 1 rewinding, 2 fast forwarding.
    int m_nWinding = 0;

protected:
    // Applies the wave display options of the profile ("General").
    void ApplyDisplayOptions();
    // Rescales the value axis and the ruler after a hint.
    void RefreshScales();
    void OnControlEvent(CControlEvent& e);
    void OnAudioDropped(CControlEvent& e);
    void ShowContextMenu();
    void PaintBackground(wxDC& dc);
    void OnTaskPoll();
    // Has the document's running task call for a poll the moment it ends, so
    // that its result does not wait for the poll timer (kept as the fallback
    // for tasks that cannot tell).
    void AskForTaskEndNotice();
    void OnWindTimer();
    void SetChannelMask(DWORD mask);
    void OnVerticalZoomChanged();

private:
    void AddCommands();
    void AddSelectionCommands();
    void AddViewCommands();
    void AddCursorCommands();
    void AddChannelCommands();
    void AddStatusPanes();
    void AddEditCommands();
    void AddEditUpdates();
    // Spectrogram, spectrum, wavelet transform and statistics.
    void AddAnalysisCommands();
    void OnAnalysis(int kind);
    void OnStatistics();
    // The effect commands: built-in effects, noise reduction, the plug-in
    // entries (5000-5999) under the effect rule.
    void AddEffectCommands();
    // Record (1400): the recording dialog, then the take at the cursor.
    void AddRecordCommand();
    void OnRecord();
    void AddDocumentCommands();
    // Play, pause, stop, rewind and fast forward; labels, regions and
    // sampler loops (WaveViewTransport.cpp).
    void AddTransportCommands();
    void AddMarkerCommands();
    void Play(LONG range, LONG loop);
    // 1 rewinds, 2 fast forwards (playback pauses); the 20 ms timer moves
    // the cursor a tenth of a second of audio per tick.
    void StartWinding(int direction);
    void StopWinding();
    void OnAddLabel(bool bTitled);
    void OnAddRegion(bool bTitled);
    void OnAddSamplerLoop();
    // The marker collection of the document's audio when it may change now.
    IAnchorCollection* MarkerTarget(CComPtr<IAnchorCollection>& anchors) const;
    // Adds the marker inside an undo step named by string stepName.
    bool AddMarker(IBaseAnchor* anchor, UINT stepName);
    void AfterMarkerAdded();
    // The edit commands.
    void OnEditCopy();
    bool OnSaveSelectionAs();
    void OnInsertAudioFile();
    void OnEditCut();
    void OnEditPaste();
    void OnEditOverwritePaste();
    void OnEditMixPaste();
    void OnEditDelete();
    void OnEditCrop();
    void OnEditMute();
    void OnEditInsertSilence();
    void OnEditUndoRedo(bool redo);
    // Starts a task of the document; false (the task gone) when refused.
    bool StartDocumentTask(std::unique_ptr<IAudioTask> task);
    // The document's audio when it may be edited now (no task runs).
    IAudioData* EditableAudio() const;
    // An audio without channels (an empty document) first gets the sample
    // format the user picks, and all its channels are selected; false when
    // the user cancelled. Audio with channels passes unchanged.
    bool GiveEmptyAudioAFormat(IAudioData* audio);
    // Copies the selection into a new clipboard object.
    bool CopySelectionToClipboard();
    // Tells the document's views that the audio changed under them.
    void AfterDirectEdit();
    // Removes the selection from every channel as one undo step named by
    // string `stepName`, then collapses the selection to where it began.
    void RemoveSelection(IAudioData* audio, UINT stepName);
    // After a range was removed: an empty selection and the cursor where the
    // range began, so nothing stays selected over the audio that moved up.
    void CollapseSelectionTo(LONGLONG position);
    // Distance to the nearest marker after (forward) or before the cursor;
    // false when there is none.
    bool FindNearestMarker(bool forward, LONGLONG& distance) const;
    bool SelectionIsView() const;
    static CSection TakeNewest(std::deque<CSection>& history);
    CChildFrame* GetChildFrame() const;

    // The document's side for documents that do not answer it themselves.
    mutable std::unique_ptr<CWaveViewDocument> m_pDocAdapter;
    mutable CDocument* m_pAdaptedDoc = nullptr;

    std::deque<CSection> m_viewHistory;
    std::deque<CSection> m_selectionHistory;
    CComPtr<ITimeRulerCtrl> m_pTimeRuler;
    CComPtr<IWaveDisplayCtrl> m_pWaveDisplay;
    CComPtr<IValueAxisCtrl> m_pValueAxis;
    std::vector<wxRect> m_channelButtons;
    CAXControl m_wndTimeRuler;
    CAXControl m_wndValueAxis;
    CAXControl m_wndWaveDisplay;
    // Handed out weakly to notices from other threads (AskForTaskEndNotice);
    // let go of when the window goes. Used on the user-interface thread only.
    std::shared_ptr<CWaveView*> m_self = std::make_shared<CWaveView*>(this);
};
