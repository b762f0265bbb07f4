#pragma once
// The main window: menus, accelerators, the standard, draw and view
// toolbars, the status bar, the recent-file list and the commands.
#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxFileHistory;
class wxToolBar;
class CPlakoraMain;
class CPlakoraView;
class CPlakoraDoc;

class CMainFrame : public wxFrame {
public:
    explicit CMainFrame(CPlakoraMain& app);
    ~CMainFrame() override;

    CPlakoraView* View() { return m_view; }
    // Title from the document's name and modified state.
    void UpdateTitle();
    // Opens a file like the File Open command (asks to save changes first).
    bool OpenFile(const std::string& path);
    // File New: asks to save changes, then the New Cover dialog.
    bool NewDocument();
    // Asks whether to save a modified document; false when the user cancels.
    bool SaveModified();
    // Files dropped on the window: the first is opened as File Open does,
    // after the same question about unsaved changes. False when nothing
    // was opened.
    bool OpenDroppedFiles(const std::vector<std::string>& files);
    // The question SaveModified asks: answers wxYES, wxNO or wxCANCEL. A
    // message box unless a test replaces it.
    std::function<int(const std::string& question)> askSaveChanges;
    bool Save();
    bool SaveAs();
    void AddToRecent(const std::string& path);
    // The files in the recent-file list, newest first.
    std::vector<std::string> RecentFiles() const;
    // The standard, draw and view bars, in that order.
    const std::vector<wxToolBar*>& ToolBars() const { return m_bars; }

private:
    void BuildMenus();
    void BuildBars();
    void BindCommands();
    void LoadRecent();
    void SaveRecent();
    void OnClose(wxCloseEvent& event);
    void OnPrint(bool prompt);
    void OnPrintPreview();
    void OnExportPdf();
    void OnHelpIndex();
    // Gives the tools their tips back (show) or takes them away, which also
    // takes down a tip on screen.
    void ShowToolTips(bool show);

    CPlakoraMain& m_app;
    CPlakoraDoc& m_doc;
    CPlakoraView* m_view = nullptr;
    std::unique_ptr<wxFileHistory> m_recent;
    std::vector<wxToolBar*> m_bars;
    std::map<std::pair<wxToolBar*, int>, wxString> m_tips; // each tool's tip, by bar and id
};
