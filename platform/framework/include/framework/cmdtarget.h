#pragma once
// Command targets: objects that handle numbered commands and say whether a
// command is enabled, checked or what its text is (update-UI).
//
// Handlers are registered at construction (the equivalent of a message map):
//     AddCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
//     AddUpdateUI(ID_EDIT_COPY, [this](CCmdUI* ui) { ui->Enable(HasSelection()); });
// OnCmdMsg looks in the object's own tables; frames, views and documents
// override it to route a command further (see CMDIFrameWnd).
#include <functional>
#include <unordered_map>
#include <vector>

#include "framework/types.h"

// The state of one user-interface item for a command. The framework makes one
// for each menu item, tool bar button and status pane before it is shown.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    UINT m_nID;
    bool m_bEnableChanged = false; // some handler called Enable
    bool m_bHandled = false;       // some handler was found

    virtual void Enable(BOOL on = TRUE) { m_bEnabled = on != FALSE; m_bEnableChanged = true; }
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetRadio(BOOL on = TRUE) { m_nCheck = on ? 1 : 0; m_bRadio = true; }
    virtual void SetText(const wxString& text) { m_strText = text; m_bTextSet = true; }

    bool m_bEnabled = true;
    int m_nCheck = -1; // -1: never set
    bool m_bRadio = false;
    bool m_bTextSet = false;
    wxString m_strText;
};

class CCmdTarget : public CObject {
public:
    using CommandFn = std::function<void()>;
    using RangeFn = std::function<void(UINT)>;
    using UpdateFn = std::function<void(CCmdUI*)>;

    // Executes command nID (pCmdUI null) or fills pCmdUI's state; answers true
    // when this target or one it routes to handled it.
    virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);

    // Runs the command or update through this target's own tables only.
    bool DispatchOwn(UINT nID, CCmdUI* pCmdUI);

protected:
    void AddCommand(UINT nID, CommandFn fn);
    void AddCommandRange(UINT first, UINT last, RangeFn fn);
    void AddUpdateUI(UINT nID, UpdateFn fn);
    void AddUpdateUIRange(UINT first, UINT last, UpdateFn fn);

private:
    struct Range {
        UINT first, last;
        RangeFn fn;
    };
    struct UpdateRange {
        UINT first, last;
        UpdateFn fn;
    };
    std::unordered_map<UINT, CommandFn> m_commands;
    std::vector<Range> m_commandRanges;
    std::unordered_map<UINT, UpdateFn> m_updates;
    std::vector<UpdateRange> m_updateRanges;
};
