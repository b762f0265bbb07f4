#pragma once
// The drop-downs of the Undo (57643) and Redo (57644) buttons of the
// standard tool bar. The popup lists the active document's undo (or redo)
// steps, newest first. Pointing at an entry selects it and every newer one
// and shows "Undo %d Actions" (or "Redo %d Actions"); a click undoes that
// many steps at once in the document that was listed. The button itself, the
// menu and the keys undo one step.
//
//   CUndoButton    the tool bar button: its command, redo flag and names
//   CUndoMenu      the popup window, which shows a CUndoBar
//   CUndoBar       the popup's content: the list and a label below it
//   CUndoListBox   the list, selecting from the top down to the pointer
//
// User-interface thread only; one popup at a time.
#include <functional>
#include <string>
#include <vector>

#include <wx/popupwin.h>
#include <wx/vlbox.h>
#include <wx/weakref.h>

#include "framework/docview.h"

class wxAuiToolBar;
class CUndoBar;
class CUndoButton;

// What an editing view offers the drop-downs. The wave view answers it.
class CUndoListSource {
public:
    virtual ~CUndoListSource() = default;
    // The document's step names, oldest first.
    virtual std::vector<std::string> GetUndoListNames(bool bRedo) const = 0;
    // Undoes (bRedo: redoes) `steps` steps now, as one command.
    virtual void UndoSteps(bool bRedo, int steps) = 0;
};

class CUndoListBox : public wxVListBox {
public:
    static constexpr long kStyle = wxLB_MULTIPLE;
    CUndoListBox(CUndoBar* bar, wxWindow* parent);

    void SetNames(const std::vector<wxString>& names);
    const std::vector<wxString>& GetNames() const { return m_names; }
    // The pointer is over entry i: entries 0 .. i selected, the rest not,
    // and the bar's label counts i + 1. Outside every entry (i < 0): nothing.
    void PointAt(int i);
    // A click on entry i (< 0: below the entries): the bar's choice runs
    // with the number of selected entries.
    void ClickAt(int i);
    int GetSelectedCount() const { return int(wxVListBox::GetSelectedCount()); }

private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    CUndoBar* m_pBar;
    std::vector<wxString> m_names;
};

class CUndoBar : public wxWindow {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 115;
    static constexpr DWORD kBackColour = 0xFFEEE8; // 0x00BBGGRR

    CUndoBar(CUndoButton* button, wxWindow* parent);

    CUndoListBox* GetList() const { return m_pList; }
    const wxString& GetLabelText() const { return m_strLabel; }
    void SetLabelCount(int count);
    // Fills the list from the button's names (newest first).
    void FillList();
    // A click chose `count` steps.
    void OnChoose(int count);
    CUndoButton* GetButton() const { return m_pButton; }

private:
    void LayoutBar();
    CUndoButton* m_pButton;
    CUndoListBox* m_pList = nullptr;
    wxRect m_rcLabel;
    int m_nLabelHeight = 0;
    wxString m_strLabel;
};

class CUndoMenu : public wxPopupTransientWindow {
public:
    CUndoMenu(CUndoButton* button, wxWindow* parent);
    CUndoBar* GetMenuBar() const { return m_pBar; }
    // Closes the popup without a choice; it is destroyed afterwards.
    void Close();

protected:
    void OnDismiss() override;

private:
    CUndoBar* m_pBar;
};

class CUndoButton {
public:
    // nID 57643 (undo) or 57644 (redo). chooser runs the choice: the count
    // of steps for the view that was listed.
    CUndoButton(UINT nID, bool bRedo);

    UINT GetCommand() const { return m_nID; }
    bool IsRedo() const { return m_bRedo; }
    // Names newest first.
    void SetNames(std::vector<wxString> names) { m_names = std::move(names); }
    const std::vector<wxString>& GetNames() const { return m_names; }
    // Where a choice goes: set when the popup is filled, to the view listed.
    std::function<void(int steps)> m_onChoose;

    // Makes the button's tool on the tool bar a drop-down and opens the popup
    // from its arrow; fill runs before the popup shows (CMainFrame::FillUndoMenu).
    void Install(wxAuiToolBar* bar, std::function<void(CUndoMenu*)> fill);
    // Opens the popup below `at` (screen) on parent; the popup it made.
    CUndoMenu* OpenPopup(wxWindow* parent, const wxPoint& at);
    CUndoMenu* GetOpenPopup() const;

private:
    UINT m_nID;
    bool m_bRedo;
    std::vector<wxString> m_names;
    std::function<void(CUndoMenu*)> m_fill;
    wxWindowRef m_pOpen;
    wxAuiToolBar* m_pInstalledOn = nullptr;
};
