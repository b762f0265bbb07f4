#pragma once
// The "Effect Chain" pane: one effect chain shown as a list of effects with
// check boxes (CEffectList), edited with the pane's tool bar (Add through the
// tools browser, Remove, Open, Save), reordered by dragging, configured in
// each entry's settings window (double click), previewed live over the
// active wave view's selection (checked effects only, the play cursor
// following), and applied to the selection as the document's task
// "Effect Chain" (exactly the checked effects, in the order shown: what the
// user hears is what is written).
//
// While a graph holds the chain's effects (a document runs the chain's
// task) neither Play nor any edit of the chain is offered: one effect object
// never runs in two graphs at once.
//
// User-interface thread only; the preview and the task stream on the graph's
// threads.
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "appcore/AudioTask.h"
#include "appshell/EditorParts.h"
#include "appshell/ViewLink.h"
#include "effectschain/TransformChain.h"
#include "effectsgraph/TransformGraph.h"
#include "framework/wnd.h"

class CWaveView;
class CMainFrame;
class wxListCtrl;
class wxListEvent;
class wxToolBar;

namespace ChainCmd {
inline constexpr UINT Add = 32894;
inline constexpr UINT Remove = 32895;
inline constexpr UINT Apply = 32896;
inline constexpr UINT Save = 32897;
inline constexpr UINT Play = 32898;
inline constexpr UINT Stop = 32899;
inline constexpr UINT Open = 32900;
} // namespace ChainCmd

// The effect list: one row per chain entry with its check box; a row dragged
// onto another tells its owner (from, to) as the reorder message does.
class CEffectList {
public:
    static constexpr UINT kId = 1150;
    CEffectList(wxWindow* parent, std::function<void(unsigned from, unsigned to)> moved,
                std::function<void()> checksChanged, std::function<void()> activated);
    wxListCtrl* GetWindow() const { return m_list; }
    int GetSelectedIndex() const;
    void Refill(const CTransformChain& chain);
    bool IsChecked(int index) const;
    void SetChecked(int index, bool on);
    // The chain's entry in the selected row, or null.
    CTransformInfo* GetSelectedEntry(const CTransformChain& chain) const;
    // Sets every entry's enabled flag from its row's check box; true when
    // one of them changed.
    bool ApplyChecksTo(CTransformChain& chain) const;

private:
    wxListCtrl* m_list;
    bool m_bDragging = false;
    bool m_bFilling = false;
    int m_nDragFrom = -1;
    int m_nDropTo = -1;
};

// Shows the settings window of the entry's effect (made on first use, kept
// with the entry), its pages brought up to date with the effect; nothing
// for null or an entry without its effect.
void ShowEffectSettings(CTransformInfo* entry);

class CChainerBar : public CWnd, public CViewLink {
public:
    CChainerBar();
    ~CChainerBar() override;

    // Makes the pane's window under parent, a main frame, which asks the pane
    // for the commands of its tools while the window lives; the plug-in
    // menu and ".aec" files opened from outside reach the pane until then.
    // The frame docks the window (EffectChainPane). False when parent is no
    // main frame.
    bool Create(wxWindow* parent, int nID);
    wxWindow* GetWindow() const { return m_pPanel; }
    // The pane's tool bar (id 412); its tools carry the toolkit ids of the
    // ChainCmd commands (CommandToWxId).
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    // The commands the tool bar's tools stand for.
    static bool IsToolCommand(UINT id);

    // Loads a chain file into the pane (also for ".aec" files opened from
    // outside). A file that is not a chain: message 414, the pane's chain as
    // it was; entries left out are named in a message.
    bool LoadChainFile(const wxString& path);

    // CViewLink
    void OnActiveViewChanged(CView* pView) override;
    // The window is going: the preview stops and the frame and the
    // application let go of the pane.
    void OnDestroy() override;
    void OnViewUpdate(LPARAM, CObject*) override {}

    // Commands and their enable rules.
    void OnAdd();
    void OnRemove();
    void OnApply();
    void OnSave();
    void OnPlay();
    void OnStop();
    void OnOpen();
    bool CanApply() const;
    bool CanPlay() const;
    bool CanEdit() const;
    // Reorder message and check boxes.
    void OnItemMoved(unsigned from, unsigned to);
    void OnChecksChanged();
    void OnSettings();

    CTransformChain& GetChain() { return m_chain; }
    CEffectList* GetList() const { return m_pList.get(); }
    CTransformGraph& Graph() { return m_graph; }
    bool IsPlaying() { return m_graph.IsRunning(); }

    // Where Add takes its effect from: the tools browser unless a test sets
    // a chooser (answers the new entry, or null when cancelled).
    using EntryChooser = std::function<std::unique_ptr<CTransformInfo>()>;
    void SetEntryChooser(EntryChooser chooser) { m_chooser = std::move(chooser); }
    // Save and Open ask for a path unless a test sets one.
    void SetFileChooser(std::function<wxString(bool save)> chooser) { m_fileChooser = std::move(chooser); }

private:
    void Refill();
    // Builds a running preview again (after the checks or the order changed).
    void Rebuild();
    // Makes `change` to the chain and shows it: a running preview lets go of
    // the effects first (an effect that goes is out of the graph before it
    // goes) and plays on from where it was.
    void ChangeChain(const std::function<void()>& change);
    // The chain file to save to or open: the user's choice (or the test's);
    // empty when none.
    wxString ChooseChainFile(bool save);
    bool BuildPreview();
    DWORD ChannelMask() const;
    bool ChainInUse() const;

    CWaveView* m_pView = nullptr;
    wxPanel* m_pPanel = nullptr;
    wxToolBar* m_pToolBar = nullptr;
    CTransformGraph m_graph;
    CTransformChain m_chain;
    std::unique_ptr<CEffectList> m_pList;
    // The task the chain's effects are lent to, while a document runs it.
    IAudioTask* m_pAppliedTask = nullptr;
    std::unique_ptr<wxTimer> m_pTimer;
    EntryChooser m_chooser;
    std::function<wxString(bool)> m_fileChooser;
    CMainFrame* m_pFrame = nullptr;
};

// The pane as a view pane of the main frame (the program registers it):
// "Effect Chain" (string 150), id 0xE826, right of the file browser.
EditorViewPane EffectChainPane();
