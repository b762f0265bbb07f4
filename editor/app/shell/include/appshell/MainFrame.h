#pragma once
// The editor's main window: the menu bar, the tool bars, the vertical zoom
// bar, the status bar and the docking panes, with every document window as
// a tab. It hands the analyzer panes to the playback device, shows and hides
// its bars and panes, chooses the time display format, and keeps its layout
// in the profile ("Settings"/"Layout"). The panes that follow the editing view
// and the view's keys are those registered with the shell (EditorParts.h).
#include <array>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/aui/auibar.h>

#include "appshell/AnalyzerBar.h"
#include "appshell/OutLevelBar.h"
#include "appshell/UndoDropDown.h"
#include "appshell/ZoomBar.h"
#include "appservices/audio_handover.h"
#include "framework/frames.h"

struct EditorViewPane;

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate() override;
    bool OnCloseMainFrame() override;
    void OnDestroy() override;

    // Gives the analyzers of the four analyzer panes to the application's
    // playback device; panes without a control are passed over.
    void AttachAnalyzers();
    // Takes them back (before the panes' windows go).
    void DetachAnalyzers();

    // Brings the File menu's recent-file items in line with the
    // application's list (count and texts).
    void SyncRecentFileItems();

    CZoomBar m_wndZoomBar;
    // The registered view pane of that name (the marker panes, the effect
    // chain), or null.
    CWnd* GetViewPane(const char* name) const;
    // Makes a view pane as OnCreate makes the registered ones, docked at the
    // end of the bottom row, and owns it until the frame goes; a pane that is
    // a view link follows the active view from now on. Answers the pane, or
    // null when it could not be made. UI thread.
    CWnd* AddViewPane(const EditorViewPane& pane);

    // Names of the bars and panes in the dock manager.
    static constexpr const char* kStandardBar = "StandardBar";
    static constexpr const char* kTransportBar = "TransportBar";
    static constexpr const char* kZoomBar = "ZoomBar";
    static constexpr const char* kVolumeBar = "VolumeBar";
    static constexpr const char* kEffectsBar = "EffectsBar";
    static constexpr const char* kEnhancementBar = "EnhancementBar";
    static constexpr const char* kChannelsBar = "ChannelsBar";
    static constexpr const char* kLevelMeters = "LevelMeters";
    static constexpr const char* kPlaybackPosition = "PlaybackPosition";
    static constexpr const char* kFftAnalyzer = "FFTAnalyzer";
    static constexpr const char* kPhaseCorrelation = "PhaseCorrelation";
    static constexpr const char* kRegionList = "RegionList";
    static constexpr const char* kLabelList = "LabelList";
    static constexpr const char* kFileBrowser = "FileBrowser";
    static constexpr const char* kOutputLevel = "OutputLevel";
    static constexpr const char* kUserBar = "UserBar";

    static constexpr const char* kEffectChain = "EffectChain";

    // Whether the bar or pane of that name is shown.
    bool IsBarVisible(const char* name);
    // The view's keys (plain letters and digits among them) are the frame's
    // accelerators except while a text field of the frame has the focus:
    // typing there goes to the field. Called before each key.
    void UpdateViewKeys(wxWindow* focus);
    bool AreViewKeysOn() const { return m_bViewKeys; }
    CAnalyzerBar& GetAnalyzerBar(size_t index) { return m_analyzers[index]; }

    // --- Menus, drop-downs, full screen (MainFrameMenus.cpp).
    // The drop-downs of the standard tool bar: New (1000) and the channel
    // switches (512) as menus, Undo and Redo as step lists. Run when the
    // standard bar is made and when its buttons are reset.
    void InstallDropDowns();
    // Fills an undo (redo) popup with the active document's step names,
    // newest first, and points its choice at the view listed. Answers true.
    bool FillUndoMenu(CUndoMenu* popup, bool bRedo);
    CUndoButton& GetUndoButton(bool bRedo) { return bRedo ? m_redoButton : m_undoButton; }
    // Every "§APPNAME§" in the item texts of the menu (and its submenus)
    // becomes the application's name; other texts are left alone.
    static void ReplaceAppNameInMenu(wxMenu* menu);
    // Command 32923: the frame fills the screen or returns to where it was.
    void OnFullScreen();
    bool m_bFullScreen = false;
    // The placement before full screen: the normal rectangle and whether the
    // window was maximised.
    wxRect m_wpPrev;
    bool m_bPrevMaximized = false;
    // The drop-down menu of a tool (1000: File > New; 512: the channels).
    static wxMenu* BuildDropDownMenu(UINT nID);
    wxAuiToolBar* GetStandardBar() const { return m_pStandardBar; }
    COutLevelBar& GetOutLevelBar() { return m_wndOutLevel; }

    // --- Tool bar customisation (command 32945, CCustomizeDlg). The
    // standard and transport bars show their buttons but those the user hid;
    // the user bar shows the buttons the user put there. Kept in the
    // profile ("Settings") with the layout.
    void OnCustomize();
    // The commands a bar shows now, in order.
    std::vector<UINT> GetToolBarCommands(const char* bar) const;
    void SetToolShown(const char* bar, UINT nID, bool shown);
    // The bar as made (drop-downs installed again); the user bar emptied.
    void ResetToolBar(const char* bar);

    // --- The look ("General"/"UseSkin", MainFrameLook.cpp): skinned dock
    // captions with gradients, or the plain ones. Applied at creation and
    // whenever the view options switch it.
    void ApplySkin(bool bSkinned);
    bool IsSkinned() const { return m_bSkinned; }

    // --- Audio handed over by another process (MainFrameHandover.cpp).
    // Opens the checked image in `received.path` with its import filter as a
    // job, then as a new untitled document (mask 0xFFFF, with the image's
    // markers) or pasted into the active view with that channel mask. The
    // file is removed in every case; a failure opens nothing. Answers 2.
    // User-interface thread; the application queues hand-overs while a
    // modal dialog runs.
    static constexpr long kHandoverAnswer = 2;
    long OnAudioHandover(const ReceivedAudioHandover& received);

private:
    bool m_bSkinned = false;
    void CreateMenuBar();
    void CreateToolBars();
    void CreateAnalyzerPanes();
    void CreateViewPanes();
    void CreateOutLevelPane();
    void AddShellCommands();
    void InstallMenuDropDown(wxAuiToolBar* bar, UINT nID);
    void LoadToolCustomization();
    void SaveToolCustomization() const;
    void RebuildToolBar(const char* bar);
    wxAuiToolBar* ToolBarOf(const char* bar) const;
    void RemoveViewPanesFromApp();
    void AddToggle(UINT nID, const char* bar, bool windowVisibility);
    void AddTimeFormat(UINT nID, int mode);
    void SaveLayout();
    void RestoreLayout();

    // The registered view panes with their names, in the order registered.
    std::vector<std::pair<std::string, std::unique_ptr<CWnd>>> m_viewPanes;
    // Level meters, playback position, FFT analyzer, phase correlation.
    std::array<CAnalyzerBar, 4> m_analyzers;
    bool m_bAnalyzersAttached = false;
    bool m_bAnalyzerLinks = false;
    bool m_bLayoutSaved = false;
    bool m_bViewLinks = false;
    bool m_bViewKeys = false;
    wxAuiToolBar* m_pStandardBar = nullptr;
    CUndoButton m_undoButton{57643, false};
    CUndoButton m_redoButton{57644, true};
    std::vector<UINT> m_menuDropDowns;
    wxAuiToolBar* m_pTransportBar = nullptr;
    wxAuiToolBar* m_pUserBar = nullptr;
    std::vector<UINT> m_hiddenStandard;
    std::vector<UINT> m_hiddenTransport;
    std::vector<UINT> m_userTools;
    COutLevelBar m_wndOutLevel;
};
