/*
 * Builds the designer's main window and routes its commands: a menu, toolbar or accelerator id
 * reaches a handler set in BindCommands, which acts on the document, on the editor inside the view
 * or on the print functions. The constructor relies on order, since BuildMenus makes the m_recent
 * that LoadRecent fills and BuildBars makes the m_view whose editor BindCommands captures. New,
 * Open, the recent files and a drop go through SaveModified before they replace the document. Edit
 * commands such as cut, paste and arrange end with UpdateTitle, so the star in the caption follows
 * the document's modified flag.
 */
#include "coverapp/main_frame.h"

#include <initializer_list>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include <filesystem>

#include "cover/cover_strings.h"
#include "coverapp/command_ids.h"
#include "coverapp/cover_print.h"
#include "coverapp/object_dialogs.h"
#include "coverapp/plakora_main.h"
#include "coverapp/plakora_view.h"
#include "coverdraw/cover_render.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

constexpr const char* kAppTitle = "Sonavelle Plakora";
// The toolkit reads this as pairs of description and pattern split by bars, and the first pair is
// preselected. It only narrows what the dialog lists; OpenFile passes on whatever path comes back.
constexpr const char* kCoverFilter = "Plakora Files (*.cover)|*.cover|Disc information (*.xml)|*.xml|All files (*)|*";
// Sets the length of the history, the range of menu ids bound for it and the number of profile
// entries, File1 to File6. The ids from ID_FILE_MRU_FIRST to ID_FILE_MRU_FIRST + 5 must therefore
// stay free of other commands.
constexpr int kRecentCount = 6;

// Text outside the toolkit is held as UTF-8. FromUTF8 gives an empty string when the bytes are not
// valid UTF-8.
wxString W(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

// Copies the bytes into a string, because the buffer from utf8_str may be a temporary that is gone
// after the statement.
std::string U(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Toolbar pictures, drawn so the program needs no image files.
wxBitmap ToolBitmap(int kind)
{
    // Matches the 22 by 22 size that BuildBars gives the bars. The coordinates below are fixed for
    // this square and do not scale with n.
    const int n = 22;
    wxBitmap bitmap(n, n);
    wxMemoryDC dc(bitmap);
    // The bitmap has no mask, so it is filled with the button colour to blend into the bar.
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(30, 30, 30)));
    const wxColour light(190, 205, 235);
    switch (kind) {
    case ID_DRAW_SELECT: {
        const wxPoint arrow[] = {{6, 3}, {6, 18}, {10, 14}, {13, 20}, {15, 19}, {12, 13}, {17, 13}};
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(7, arrow);
        break;
    }
    case ID_DRAW_RECTANGLES:
        dc.SetBrush(wxBrush(light));
        dc.DrawRectangle(3, 5, 16, 12);
        break;
    case ID_DRAW_TEXT:
        dc.SetFont(wxFont(wxFontInfo(13).Family(wxFONTFAMILY_ROMAN).Bold()));
        dc.DrawText("T", 6, 1);
        break;
    case ID_DRAW_IMAGES: {
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(2, 4, 18, 14);
        const wxPoint hill[] = {{3, 17}, {9, 9}, {13, 14}, {15, 12}, {19, 17}};
        dc.SetBrush(wxBrush(wxColour(90, 150, 90)));
        dc.DrawPolygon(5, hill);
        break;
    }
    case ID_VIEW_DISC:
        dc.SetBrush(wxBrush(light));
        dc.DrawCircle(11, 11, 9);
        // A small circle in the background colour turns the disc into a ring, with radius 9
        // outside and 3 inside.
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.DrawCircle(11, 11, 3);
        break;
    case ID_VIEW_INLAY:
        dc.SetBrush(wxBrush(light));
        dc.DrawRectangle(2, 4, 18, 14);
        dc.DrawLine(4, 4, 4, 18);
        dc.DrawLine(17, 4, 17, 18);
        break;
    // Both booklet sides share one picture and are told apart by the letter alone.
    case ID_VIEW_BOOKLET:
    case ID_VIEW_REAR_BOOKLET:
        dc.SetBrush(wxBrush(light));
        dc.DrawRectangle(3, 3, 16, 16);
        dc.SetFont(wxFont(wxFontInfo(8).Bold()));
        dc.DrawText(kind == ID_VIEW_BOOKLET ? "F" : "R", 8, 5);
        break;
    // An id without a picture gives a plain square in the button colour.
    default: break;
    }
    // A bitmap must be released from the memory DC before it is used elsewhere, so this comes
    // before the return.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

CMainFrame::CMainFrame(CPlakoraMain& app)
    : wxFrame(nullptr, wxID_ANY, kAppTitle, wxDefaultPosition, wxSize(1000, 760)), m_app(app), m_doc(app.Doc())
{
    SetName("Plakora:{51F4AC79-8F16-484e-8093-B81C41AD271F}");
    BuildMenus();
    BuildBars();
    BindCommands();
    LoadRecent();
    UpdateTitle();
    // Without this call the window gets no drop events for the handler below.
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& e) {
        std::vector<std::string> files;
        for (int i = 0; i < e.GetNumberOfFiles(); ++i)
            files.push_back(U(e.GetFiles()[i]));
        OpenDroppedFiles(files);
    });
    // The window's close button and the Exit command both arrive here, so each gets the question
    // about unsaved work.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // The tools show tips only while the frame is the active window. The
    // toolkit keeps a tip up until the pointer leaves its tool, so a dialog
    // opened by a key (or a window closed over the frame) left the tip of
    // the tool under the pointer standing on screen.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        ShowToolTips(e.GetActive());
        // Passes the event on, so the toolkit's own activation handling still runs.
        e.Skip();
    });
    // The frame's size is held as its client size. A frame sized only from
    // outside is first shown by the toolkit at a placeholder size while it
    // asks the window manager for the border's size, and the menu bar and
    // tool bars are laid out into that (a Gtk-CRITICAL and a tool bar
    // warning); one with its client size set is shown at that size at once.
    SetClientSize(GetClientSize());
}

CMainFrame::~CMainFrame()
{
    // The list is written here and not at each change, so it reaches the profile only when the
    // frame is destroyed.
    SaveRecent();
}

// Lays out the menus only; BindCommands gives the ids their handlers. The text after each tab is
// the item's accelerator. The menu bar owns the menus and the frame owns the bar, so nothing is
// deleted here.
void CMainFrame::BuildMenus()
{
    auto* file = new wxMenu;
    file->Append(ID_FILE_NEW, "&New\tCtrl+N");
    file->Append(ID_FILE_OPEN, "&Open...\tCtrl+O");
    file->Append(ID_FILE_SAVE, "&Save\tCtrl+S");
    file->Append(ID_FILE_SAVE_AS, "Save &As...");
    file->Append(ID_SAVE_TEMPLATE, "Save &Template...");
    file->AppendSeparator();
    file->Append(ID_EDIT_TITLE_INFO, "&Edit Title Information...");
    file->AppendSeparator();
    file->Append(ID_PAPER_SETUP, "Paper Set&up...");
    file->Append(ID_FILE_PRINT_PREVIEW, "Print Pre&view");
    file->Append(ID_FILE_PRINT, "&Print...\tCtrl+P");
    file->Append(ID_FILE_EXPORT_PDF, "Print to P&DF File...");
    file->AppendSeparator();
    // Entry i of the history gets the menu id ID_FILE_MRU_FIRST + i, with the newest at 0.
    // BindCommands turns the id back into the index.
    m_recent = std::make_unique<wxFileHistory>(kRecentCount, ID_FILE_MRU_FIRST);
    // Once the menu is attached, adding a file to the history updates the menu too.
    m_recent->UseMenu(file);
    file->AppendSeparator();
    file->Append(ID_APP_EXIT, "E&xit");

    auto* edit = new wxMenu;
    edit->Append(ID_EDIT_UNDO, "&Undo\tCtrl+Z");
    edit->Append(ID_EDIT_REDO, "&Redo\tCtrl+Y");
    edit->AppendSeparator();
    edit->Append(ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A");
    edit->Append(ID_EDIT_CUT, "Cu&t\tCtrl+X");
    edit->Append(ID_EDIT_COPY, "&Copy\tCtrl+C");
    edit->Append(ID_EDIT_PASTE, "&Paste\tCtrl+V");
    edit->Append(ID_EDIT_DELETE, "&Delete\tDel");
    edit->AppendSeparator();
    edit->Append(ID_OBJECT_PROPERTIES, "Object &Properties...");

    auto* view = new wxMenu;
    // Radio items that follow each other form one group, which the separator ends. The update
    // handlers in BindCommands set the checked one from the editor's canvas.
    view->AppendRadioItem(ID_VIEW_BOOKLET, "Booklet");
    view->AppendRadioItem(ID_VIEW_REAR_BOOKLET, "Rear Booklet");
    view->AppendRadioItem(ID_VIEW_INLAY, "Inlay");
    view->AppendRadioItem(ID_VIEW_DISC, "Disc");
    view->AppendSeparator();
    view->Append(ID_VIEW_ZOOM_IN, "Zoom In\tShift+I");
    view->Append(ID_VIEW_ZOOM_OUT, "Zoom Out\tShift+O");
    view->Append(ID_VIEW_ALL, "View All\tShift+A");
    view->AppendSeparator();
    view->AppendCheckItem(ID_VIEW_STATUS_BAR, "&Status Bar");

    auto* draw = new wxMenu;
    draw->AppendRadioItem(ID_DRAW_SELECT, "&Selection Mode");
    draw->AppendRadioItem(ID_DRAW_TEXT, "&Text");
    draw->AppendRadioItem(ID_DRAW_RECTANGLES, "&Rectangles");
    draw->AppendRadioItem(ID_DRAW_IMAGES, "&Images");
    draw->AppendSeparator();
    draw->Append(ID_DRAW_PEN_COLOR, "&Pen Color...");
    draw->Append(ID_DRAW_FILL_COLOR, "&Fill Color...");

    auto* arrange = new wxMenu;
    arrange->Append(ID_ARRANGE_FRONT, "Bring to &Front\tCtrl+Num +");
    arrange->Append(ID_ARRANGE_FORWARD, "&Bring Forward\tNum +");
    arrange->Append(ID_ARRANGE_BACKWARD, "&Send Backward\tNum -");
    arrange->Append(ID_ARRANGE_BACK, "Send to &Back\tCtrl+Num -");

    auto* help = new wxMenu;
    help->Append(ID_HELP_INDEX, "Help Index...");
    help->Append(ID_APP_ABOUT, "&About Plakora...");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(draw, "&Draw");
    bar->Append(arrange, "&Arrange");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    // The second keys of the accelerator table.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},        {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},
        {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},      {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
        {wxACCEL_CTRL | wxACCEL_ALT, WXK_BACK, ID_EDIT_REDO},
    };
    // These keys send the ids of the menu items, so they need no handlers of their own.
    // Ctrl+Insert, for instance, runs the Copy handler.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}

void CMainFrame::BuildBars()
{
    // The bars are plain children placed by a sizer, because a frame's own toolbar slot holds just
    // one and here three stand side by side.
    auto* standard = new wxToolBar(this, ID_BAR_STANDARD, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const wxSize size(22, 22);
    standard->SetToolBitmapSize(size);
    auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size); };
    standard->AddTool(ID_FILE_NEW, "New", art(wxART_NEW), "New");
    standard->AddTool(ID_FILE_OPEN, "Open", art(wxART_FILE_OPEN), "Open");
    standard->AddTool(ID_FILE_SAVE, "Save", art(wxART_FILE_SAVE), "Save");
    standard->AddSeparator();
    standard->AddTool(ID_EDIT_CUT, "Cut", art(wxART_CUT), "Cut");
    standard->AddTool(ID_EDIT_COPY, "Copy", art(wxART_COPY), "Copy");
    standard->AddTool(ID_EDIT_PASTE, "Paste", art(wxART_PASTE), "Paste");
    standard->AddSeparator();
    standard->AddTool(ID_FILE_PRINT, "Print", art(wxART_PRINT), "Print");
    standard->AddTool(ID_HELP_INDEX, "Help", art(wxART_HELP), "Help");
    // The tools are laid out at this call, so it has to follow the last AddTool.
    standard->Realize();

    // The mode bars: one tool of each is down, with the program's own pictures.
    struct RadioTool {
        // Serves both as the command the tool sends and as the kind ToolBitmap draws.
        int id;
        const char* label;
        // Becomes the tool's tip, which m_tips records further down.
        const char* help;
    };
    // Radio tools added one after another form a single group. Each mode bar holds one group and
    // no separator, so pressing a tool raises the others on that bar.
    const auto radioBar = [&](int barId, std::initializer_list<RadioTool> tools) {
        auto* bar = new wxToolBar(this, barId, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
        bar->SetToolBitmapSize(size);
        for (const RadioTool& t : tools)
            bar->AddRadioTool(t.id, t.label, ToolBitmap(t.id), wxNullBitmap, t.help);
        bar->Realize();
        return bar;
    };
    // The tools reuse the ids of the Draw menu items, so one command handler and one update
    // handler serve both.
    auto* draw = radioBar(ID_BAR_DRAW, {{ID_DRAW_SELECT, "Select", "Selection Mode"},
                                        {ID_DRAW_RECTANGLES, "Rectangles", "Rectangles"},
                                        {ID_DRAW_TEXT, "Text", "Text"},
                                        {ID_DRAW_IMAGES, "Images", "Images"}});
    auto* view = radioBar(ID_BAR_VIEW, {{ID_VIEW_DISC, "Disc", "Disc"},
                                        {ID_VIEW_INLAY, "Inlay", "Inlay"},
                                        {ID_VIEW_BOOKLET, "Booklet", "Booklet"},
                                        {ID_VIEW_REAR_BOOKLET, "Rear Booklet", "Rear Booklet"}});

    m_bars = {standard, draw, view};
    // The tips are recorded here because ShowToolTips blanks the live text while the frame is
    // inactive and needs the original to put back. The key includes the bar, so a tool is found
    // again on the bar that holds it. Separators have no tip and are left out.
    for (wxToolBar* bar : m_bars)
        for (std::size_t i = 0; i < bar->GetToolsCount(); ++i)
            if (const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i)); !tool->IsSeparator())
                m_tips[{bar, tool->GetId()}] = tool->GetShortHelp();

    auto* bars = new wxBoxSizer(wxHORIZONTAL);
    bars->Add(standard, 0, wxRIGHT, 12);
    bars->Add(draw, 0, wxRIGHT, 12);
    bars->Add(view, 0);
    // The view must exist before the hooks below and before BindCommands, as both reach the editor
    // through it. Being a child window, it is deleted with the frame.
    m_view = new CPlakoraView(this, m_doc);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(bars, 0, wxEXPAND);
    // Proportion 1 gives the view all the spare height, while the row of bars keeps its own.
    top->Add(m_view, 1, wxEXPAND);
    SetSizer(top);

    wxStatusBar* status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, ID_BAR_STATUS);
    // The negative width makes the first field take what the fixed field of 60 pixels leaves.
    const int widths[] = {-1, 60};
    status->SetStatusWidths(2, widths);
    SetStatusText("Ready", 0);

    // The editor asks for input through these hooks and the frame answers with modal dialogs. True
    // means that the user accepted and the dialog has written to the object; after Cancel the
    // object is as it was.
    m_view->Editor().Hooks().editText = [this](CTextObj& obj) {
        CTextDlg dlg(this, obj);
        return dlg.ShowModal() == wxID_OK;
    };
    m_view->Editor().Hooks().editRectangle = [this](CRectangleObj& obj) {
        CRectangleDlg dlg(this, obj);
        return dlg.ShowModal() == wxID_OK;
    };
    // No value means the user cancelled.
    m_view->Editor().Hooks().chooseImage = [this](const std::string& initial) -> std::optional<std::string> {
        std::string filter = CoverString(129);
        // The toolkit expects pairs with no bar at the end, so trailing bars are cut:
        // "Images|*.png||" becomes "Images|*.png". The test for empty protects back() when the
        // string is missing or holds only bars.
        while (!filter.empty() && filter.back() == '|')
            filter.pop_back();
        // The path is split so that the dialog opens in the folder of the present image with its
        // name filled in.
        wxFileName name(W(initial));
        wxFileDialog dlg(this, "Open", name.GetPath(), name.GetFullName(), W(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() != wxID_OK)
            return std::nullopt;
        return U(dlg.GetPath());
    };
}

void CMainFrame::BindCommands()
{
    // The handlers capture the editor itself and not this local name, so they stay valid after
    // this method returns, for as long as the view lives.
    CCoverEditor& ed = m_view->Editor();
    // The handler is copied into the bound function. The event is not skipped, so the command ends
    // here.
    auto on = [this](int id, auto handler) { Bind(wxEVT_MENU, [handler](wxCommandEvent&) { handler(); }, id); };
    // Update handlers run again and again, in idle time and when a menu opens, so they should be
    // quick and only report state.
    auto ui = [this](int id, auto handler) { Bind(wxEVT_UPDATE_UI, handler, id); };

    on(ID_FILE_NEW, [this] { NewDocument(); });
    on(ID_FILE_OPEN, [this] {
        // The question comes before the dialog, so nobody picks a file in vain. If the user
        // answers No and then cancels the dialog, the document stays open with its changes.
        if (!SaveModified())
            return;
        wxFileDialog dlg(this, "Open", wxString(), wxString(), kCoverFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK)
            OpenFile(U(dlg.GetPath()));
    });
    on(ID_FILE_SAVE, [this] { Save(); });
    on(ID_FILE_SAVE_AS, [this] { SaveAs(); });
    on(ID_SAVE_TEMPLATE, [this] { m_doc.OnSaveTemplate(); UpdateTitle(); });
    on(ID_EDIT_TITLE_INFO, [this] { m_doc.OnEditTitleInfo(); UpdateTitle(); });
    on(ID_PAPER_SETUP, [this] { m_doc.OnPaperSetup(); });
    on(ID_FILE_PRINT, [this] { OnPrint(true); });
    on(ID_FILE_PRINT_DIRECT, [this] { OnPrint(false); });
    on(ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); });
    on(ID_FILE_EXPORT_PDF, [this] { OnExportPdf(); });
    // Close sends the close event, so OnClose can still ask and veto; Destroy would pass it by.
    on(ID_APP_EXIT, [this] { Close(); });
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        std::size_t i = static_cast<std::size_t>(e.GetId() - ID_FILE_MRU_FIRST);
        // All six ids are bound even when the history is shorter, so the index is checked.
        if (i < m_recent->GetCount()) {
            // The path is fetched before SaveModified because saving can put another file on top
            // and shift the entries. With A and B listed, picking B at index 1 and then saving C
            // would leave A at index 1.
            std::string path = U(m_recent->GetHistoryFile(i));
            if (SaveModified())
                OpenFile(path);
        }
    }, ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + kRecentCount - 1);

    // The test is repeated because the item's enabled state follows update events and may lag
    // behind a key press. The caption is refreshed since undoing can change the modified flag.
    on(ID_EDIT_UNDO, [this] { if (m_doc.CanUndo()) m_doc.OnEditUndo(); UpdateTitle(); });
    on(ID_EDIT_REDO, [this] { if (m_doc.CanRedo()) m_doc.OnEditRedo(); UpdateTitle(); });
    ui(ID_EDIT_UNDO, [this](wxUpdateUIEvent& e) { e.Enable(m_doc.CanUndo()); });
    ui(ID_EDIT_REDO, [this](wxUpdateUIEvent& e) { e.Enable(m_doc.CanRedo()); });
    on(ID_EDIT_SELECT_ALL, [&ed] { ed.SelectAll(); });
    on(ID_EDIT_CUT, [this, &ed] { ed.Cut(); UpdateTitle(); });
    on(ID_EDIT_COPY, [&ed] { ed.Copy(); });
    on(ID_EDIT_PASTE, [this, &ed] { ed.Paste(); UpdateTitle(); });
    on(ID_EDIT_DELETE, [this, &ed] { ed.Delete(); UpdateTitle(); });
    // These three act on the selection, so they are greyed when nothing is selected.
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE})
        ui(id, [&ed](wxUpdateUIEvent& e) { e.Enable(ed.SelectedCount() > 0); });
    ui(ID_EDIT_PASTE, [&ed](wxUpdateUIEvent& e) { e.Enable(ed.CanPaste()); });
    on(ID_OBJECT_PROPERTIES_DONE, [this] { UpdateTitle(); });
    on(ID_OBJECT_PROPERTIES, [this, &ed] {
        // The editor gets the pointer's present position, changed from screen to view coordinates.
        wxPoint p = m_view->ScreenToClient(wxGetMousePosition());
        ed.ShowProperties({p.x, p.y});
        UpdateTitle();
    });

    // One table feeds both the command and its update handler, so an id cannot select one canvas
    // and show the check for another.
    const std::pair<int, LONG> canvases[] = {{ID_VIEW_BOOKLET, kCanvasBooklet}, {ID_VIEW_REAR_BOOKLET, kCanvasRearBooklet},
                                             {ID_VIEW_INLAY, kCanvasInlay}, {ID_VIEW_DISC, kCanvasDisc}};
    for (auto [id, kind] : canvases) {
        // A structured binding cannot be captured by its bare name before C++20, so it is copied
        // with an initialiser. This also gives each handler its own value from the loop.
        on(id, [&ed, kind = kind] { ed.SetCanvas(kind); });
        ui(id, [&ed, kind = kind](wxUpdateUIEvent& e) {
            // A canvas the editor does not have is greyed. The check comes from the editor and not
            // from the click, so menu and bar agree however the canvas was set.
            e.Enable(ed.HasCanvas(kind));
            e.Check(ed.m_nCanvas == kind);
        });
    }
    const std::pair<int, CoverDrawMode> modes[] = {{ID_DRAW_SELECT, CoverDrawMode::Select}, {ID_DRAW_RECTANGLES, CoverDrawMode::Rectangles},
                                                   {ID_DRAW_TEXT, CoverDrawMode::Text}, {ID_DRAW_IMAGES, CoverDrawMode::Images}};
    for (auto [id, mode] : modes) {
        on(id, [&ed, mode = mode] { ed.SetDrawMode(mode); });
        // The mode is read back from the editor too. It is stored as a LONG, hence the cast.
        ui(id, [&ed, mode = mode](wxUpdateUIEvent& e) { e.Check(ed.m_nDrawMode == static_cast<LONG>(mode)); });
    }
    // Changes the colour in place on OK and leaves it alone on Cancel.
    auto pickColour = [this](CoverColor& colour) {
        wxColourData data;
        // kColorNone marks the absence of a colour and cannot be shown, so the dialog starts from
        // black instead.
        data.SetColour(ToWxColour(colour == kColorNone ? 0 : colour));
        data.SetChooseFull(true);
        wxColourDialog dlg(this, &data);
        if (dlg.ShowModal() == wxID_OK)
            colour = FromWxColour(dlg.GetColourData().GetColour());
    };
    // pickColour is captured by value because the local is gone by the time the command runs. The
    // same holds for the fill colour.
    on(ID_DRAW_PEN_COLOR, [&ed, pickColour] { pickColour(ed.m_clrPen); });
    on(ID_DRAW_FILL_COLOR, [&ed, pickColour] { pickColour(ed.m_clrFill); });
    on(ID_VIEW_ZOOM_IN, [&ed] { ed.ZoomIn(); });
    on(ID_VIEW_ZOOM_OUT, [&ed] { ed.ZoomOut(); });
    on(ID_VIEW_ALL, [this, &ed] {
        // Measured at each use, since the window may have been resized.
        wxSize client = m_view->GetClientSize();
        ed.ZoomToFit(client.x, client.y);
    });
    on(ID_VIEW_STATUS_BAR, [this] {
        GetStatusBar()->Show(!GetStatusBar()->IsShown());
        // Hiding or showing the bar does not lay out the frame again; the size event lets the view
        // take or give up the space.
        SendSizeEvent();
    });
    ui(ID_VIEW_STATUS_BAR, [this](wxUpdateUIEvent& e) { e.Check(GetStatusBar()->IsShown()); });

    const std::pair<int, CoverZOrder> orders[] = {{ID_ARRANGE_FRONT, CoverZOrder::Front}, {ID_ARRANGE_FORWARD, CoverZOrder::Forward},
                                                  {ID_ARRANGE_BACKWARD, CoverZOrder::Backward}, {ID_ARRANGE_BACK, CoverZOrder::Back}};
    for (auto [id, order] : orders) {
        on(id, [this, &ed, order = order] { ed.Arrange(order); UpdateTitle(); });
        ui(id, [&ed](wxUpdateUIEvent& e) { e.Enable(ed.CanArrange()); });
    }
    on(ID_APP_ABOUT, [this] {
        CSplashScreen dlg(this);
        dlg.ShowModal();
    });
    on(ID_HELP_INDEX, [this] { OnHelpIndex(); });
}

// For a changed document at /covers/mix.cover the caption starts with "mix.cover* - ", and for a
// new unchanged one with "Untitled - ". Call this after anything that may alter the path or the
// modified flag.
void CMainFrame::UpdateTitle()
{
    std::string path = m_doc.GetPathName();
    std::string name = path.empty() ? "Untitled" : std::filesystem::path(path).filename().string();
    SetTitle(W(name + (m_doc.IsModified() ? "*" : "") + " - " + kAppTitle));
}

// True means the caller may go on and replace or close the document. False means the user
// cancelled or the save did not succeed.
bool CMainFrame::SaveModified()
{
    if (!m_doc.IsModified())
        return true;
    std::string path = m_doc.GetPathName();
    std::string name = path.empty() ? "Untitled" : std::filesystem::path(path).filename().string();
    const std::string question = "Save changes to " + name + "?";
    // When askSaveChanges is set it replaces the message box, and it must answer with wxYES, wxNO
    // or wxCANCEL as the box does.
    int answer = askSaveChanges ? askSaveChanges(question)
                                : wxMessageBox(W(question), kAppTitle, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (answer == wxCANCEL)
        return false;
    // No goes on without saving. Yes goes on only if Save succeeds, so a failed or cancelled save
    // keeps the changes in the window.
    return answer == wxNO || Save();
}

bool CMainFrame::OpenDroppedFiles(const std::vector<std::string>& files)
{
    // A drop replaces the cover like File Open: unsaved work is asked about first.
    if (files.empty() || !SaveModified())
        return false;
    // The window holds one document, so only the first of several dropped files is opened.
    return OpenFile(files.front());
}

bool CMainFrame::NewDocument()
{
    if (!SaveModified())
        return false;
    // The result is kept for the caller and not tested here, so the path, flag, view and caption
    // are brought into line either way.
    bool ok = m_doc.OnNewDocument();
    m_doc.SetPathName({});
    // Cleared after the new document is set up, so that the setup does not count as a change by
    // the user.
    m_doc.SetModifiedFlag(false);
    m_view->OnUpdate();
    UpdateTitle();
    return ok;
}

// Does not ask about unsaved work; callers run SaveModified first. If the document cannot be
// opened, the history, view and caption are left untouched.
bool CMainFrame::OpenFile(const std::string& path)
{
    if (!m_doc.OnOpenDocument(path))
        return false;
    AddToRecent(path);
    m_view->OnUpdate();
    UpdateTitle();
    return true;
}

bool CMainFrame::Save()
{
    bool ok = m_doc.DoFileSave();
    // The path is read after saving because a document without one may have been given it during
    // the save.
    if (ok && !m_doc.GetPathName().empty())
        AddToRecent(m_doc.GetPathName());
    // Runs after a failure too, so the caption shows the state the document is really in.
    UpdateTitle();
    return ok;
}

bool CMainFrame::SaveAs()
{
    // Offers the bare file name of the present document, which is empty for an untitled one.
    wxFileDialog dlg(this, "Save As", wxString(), W(std::filesystem::path(m_doc.GetPathName()).filename().string()),
                     "Plakora Files (*.cover)|*.cover", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    std::string path = U(dlg.GetPath());
    // A name typed without an extension gets one: "mix" becomes "mix.cover", while "mix.xml" is
    // kept.
    if (std::filesystem::path(path).extension().empty())
        path += ".cover";
    bool ok = m_doc.OnSaveDocument(path);
    if (ok)
        AddToRecent(path);
    UpdateTitle();
    return ok;
}

void CMainFrame::AddToRecent(const std::string& path)
{
    // The history puts the path on top, removes an earlier entry for the same file and drops the
    // oldest when it is full.
    m_recent->AddFileToHistory(W(path));
}

std::vector<std::string> CMainFrame::RecentFiles() const
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < m_recent->GetCount(); ++i)
        files.push_back(U(m_recent->GetHistoryFile(i)));
    return files;
}

// Reads from File6 down to File1 because each added file goes on top. With File1 = A and File2 =
// B, B is added first and A second, which restores the order A, B.
void CMainFrame::LoadRecent()
{
    for (int i = kRecentCount; i >= 1; --i) {
        std::string entry = "File" + std::to_string(i);
        std::string path = GetProfileString("Recent File List", entry.c_str(), "");
        if (!path.empty())
            m_recent->AddFileToHistory(W(path));
    }
}

// Writes all six entries, even for a shorter list. With two files, File3 to File6 are written
// empty, which clears older values; LoadRecent skips empty ones.
void CMainFrame::SaveRecent()
{
    for (int i = 1; i <= kRecentCount; ++i) {
        std::string entry = "File" + std::to_string(i);
        // Entry names count from 1 and the history from 0, so File1 holds index 0, the newest.
        std::string path = static_cast<std::size_t>(i - 1) < m_recent->GetCount() ? U(m_recent->GetHistoryFile(i - 1)) : "";
        WriteProfileString("Recent File List", entry.c_str(), path.c_str());
    }
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed goes ahead without the question, since a Cancel could not be
    // honoured.
    if (event.CanVeto() && !SaveModified()) {
        event.Veto();
        return;
    }
    // The toolkit deletes the frame later, once pending events are handled, and the destructor
    // then saves the recent files.
    Destroy();
}

void CMainFrame::ShowToolTips(bool show)
{
    for (const auto& [key, tip] : m_tips) {
        const auto& [bar, id] = key;
        // The text is set only where it differs, so repeated activation events do not touch the
        // tools again.
        if (bar->GetToolShortHelp(id) != (show ? tip : wxString()))
            bar->SetToolShortHelp(id, show ? tip : wxString());
    }
}

// ID_FILE_PRINT passes true and ID_FILE_PRINT_DIRECT passes false.
void CMainFrame::OnPrint(bool prompt)
{
    PrintCover(this, m_app, prompt);
}

void CMainFrame::OnPrintPreview()
{
    PreviewCover(this, m_app);
}

void CMainFrame::OnExportPdf()
{
    wxFileDialog dlg(this, "Print to PDF File", wxString(), "cover.pdf", "PDF files (*.pdf)|*.pdf",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return;
    PRINTLAYOUT layout;
    m_app.ReadPrintLayout(layout);
    // Only a failure is reported; a written file brings no message.
    if (!PrintCoverToPdf(&m_doc, layout, U(dlg.GetPath())))
        wxMessageBox("The PDF file could not be written.", kAppTitle, wxOK | wxICON_ERROR, this);
}

void CMainFrame::OnHelpIndex()
{
    // The manual lies beside the program under the program's own name.
    std::string base = GetModuleFolder() + "/plakora";
    // With an error code the check does not throw. A path that cannot be examined counts as no
    // manual, and the command then does nothing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(base + ".pdf", ec))
        ShellOpen(FilePathToUri(base + ".pdf"));
}
