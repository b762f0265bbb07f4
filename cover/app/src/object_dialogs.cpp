/*
 * Holds the modal dialogs that edit a cover's rectangles, texts and title information, the about
 * box, and the colour conversions the main frame also uses. An editing dialog fills its controls
 * in the constructor and hands results back only on OK, when the toolkit calls
 * TransferDataFromWindow, so Cancel changes nothing. The rectangle and text dialogs write straight
 * to their object. The title dialog works on copies of the tracks and gives them to the document
 * at the end, while the track dialog leaves its results in its own members for the caller to copy.
 */
#include "coverapp/object_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "coverapp/command_ids.h"
#include "cover/cover_strings.h"
#include "win32/paths.h"

namespace {

// The unnamed namespace keeps this and U apart from the main frame's helpers of the same names
// when the program is linked.
wxString W(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string U(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Lines are CR LF in the document and LF in the edit.
std::string ToCrLf(const std::string& text)
{
    // Each CR is dropped and each LF gets one in front, so text that already has CR LF is not
    // doubled: "a", LF, "b" and "a", CR, LF, "b" both end up with one CR LF.
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string FromCrLf(const std::string& text)
{
    // Drops a CR only when an LF follows directly. The bounds test comes before the look ahead, so
    // a CR at the very end is kept and nothing past the text is read.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Fills two cells, so the grid must have two columns; the three-column grid of CRectangleDlg adds
// its cells itself.
void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const wxString& label, wxWindow* control)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
}

// Call this last, when the body holds all its controls, because the dialog's size is computed from
// them.
void FinishLayout(wxDialog* dlg, wxSizer* body, long buttons = wxOK | wxCANCEL)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    // The standard ids let the toolkit handle the buttons: OK validates, calls
    // TransferDataFromWindow and closes the dialog if that returns true.
    top->Add(dlg->CreateStdDialogButtonSizer(buttons), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dlg->SetSizerAndFit(top);
    // Centring needs the final size, so it follows the fit.
    dlg->CentreOnParent();
}

} // namespace

// Red sits in the lowest byte, then green, then blue: 0x336699 gives red 0x99, green 0x66 and blue
// 0x33. The casts cut off the higher bits.
wxColour ToWxColour(CoverColor color)
{
    return wxColour(static_cast<unsigned char>(color), static_cast<unsigned char>(color >> 8),
                    static_cast<unsigned char>(color >> 16));
}

CoverColor FromWxColour(const wxColour& colour)
{
    // The reverse of ToWxColour. Each channel is widened before the shift, the bits above blue
    // stay zero and any alpha is dropped.
    return static_cast<CoverColor>(colour.Red()) | (static_cast<CoverColor>(colour.Green()) << 8) |
           (static_cast<CoverColor>(colour.Blue()) << 16);
}

// ---- CRectangleDlg -----------------------------------------------------------

CRectangleDlg::CRectangleDlg(wxWindow* parent, CRectangleObj& obj)
    : wxDialog(parent, wxID_ANY, "Rectangle Properties"), m_obj(obj)
{
    auto* grid = new wxFlexGridSizer(3, 8, 8);
    // The two controls are references to pointers, so one helper can fill the members for both pen
    // and fill.
    auto addColour = [&](const wxString& label, CoverColor value, wxColourPickerCtrl*& picker, wxCheckBox*& none) {
        // kColorNone is not a real colour, so the picker shows black and stays disabled while the
        // box is ticked.
        picker = new wxColourPickerCtrl(this, wxID_ANY, ToWxColour(value == kColorNone ? 0 : value));
        none = new wxCheckBox(this, wxID_ANY, W(CoverString(136)));
        none->SetValue(value == kColorNone);
        picker->Enable(value != kColorNone);
        // The handler runs long after this helper has returned, so it captures a copy of the
        // pointer and not the reference parameter.
        wxColourPickerCtrl* p = picker;
        none->Bind(wxEVT_CHECKBOX, [p](wxCommandEvent& e) { p->Enable(!e.IsChecked()); });
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(picker);
        grid->Add(none, 0, wxALIGN_CENTER_VERTICAL);
    };
    addColour("Pen color:", obj.m_clrPen, m_pen, m_penNone);
    addColour("Fill color:", obj.m_clrFill, m_fill, m_fillNone);
    FinishLayout(this, grid);
}

bool CRectangleDlg::TransferDataFromWindow()
{
    // The tick wins over the picker, so the black shown for "none" is not stored as a colour.
    m_obj.m_clrPen = m_penNone->GetValue() ? kColorNone : FromWxColour(m_pen->GetColour());
    m_obj.m_clrFill = m_fillNone->GetValue() ? kColorNone : FromWxColour(m_fill->GetColour());
    return true;
}

// ---- CTextDlg ----------------------------------------------------------------

CTextDlg::CTextDlg(wxWindow* parent, CTextObj& obj)
    : wxDialog(parent, wxID_ANY, "Text Properties", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_obj(obj)
{
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    faces.Sort();
    // The box can be typed in, so a face from the document that is not installed here is still
    // shown and kept.
    m_font = new wxComboBox(this, wxID_ANY, W(obj.m_lf.GetFaceName()), wxDefaultPosition, wxSize(200, -1), faces,
                            wxCB_DROPDOWN | wxCB_SORT);
    const wxString styles[] = {"Regular", "Bold", "Italic", "Bold italic"};
    m_style = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, styles);
    // Only 700 counts as bold, matching the two weights TransferDataFromWindow writes, 700 and
    // 400.
    const bool bold = obj.m_lf.lfWeight == 700;
    // The index follows the order of styles above: bold adds 1 and italic adds 2, so both give 3.
    m_style->SetSelection(obj.m_lf.lfItalic ? (bold ? 3 : 2) : (bold ? 1 : 0));
    const wxString sizes[] = {"8", "10", "12", "14", "16", "18", "20", "24", "28", "36", "48", "72"};
    m_size = new wxComboBox(this, wxID_ANY, wxString::Format("%d", static_cast<int>(obj.m_lf.lfHeight)),
                            wxDefaultPosition, wxDefaultSize, 12, sizes, wxCB_DROPDOWN);
    m_color = new wxColourPickerCtrl(this, wxID_ANY, ToWxColour(obj.m_clrText));
    const wxString aligns[] = {"Left", "Center", "Right"};
    m_align = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, aligns);
    // Bit 2 means right and bit 1 centre, and right is tested first. The indexes 0, 1 and 2 equal
    // the stored values, so OK can store the index as it is.
    m_align->SetSelection((obj.m_nAlign & 2) ? 2 : (obj.m_nAlign & 1) ? 1 : 0);
    const wxString angles[] = {"0", "90", "180", "270"};
    m_orientation = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, angles);
    // The angle is held in tenths of a degree, so 2700 / 900 gives index 3, "270". The clamp keeps
    // other values inside the list, and an angle between the steps, such as 450, shows as "0".
    m_orientation->SetSelection(std::clamp(static_cast<int>(obj.m_lf.lfOrientation / 900), 0, 3));
    m_text = new wxTextCtrl(this, wxID_ANY, W(FromCrLf(obj.m_strText)), wxDefaultPosition, wxSize(360, 140),
                            wxTE_MULTILINE);
    auto* insert = new wxButton(this, wxID_ANY, "Insert field");
    insert->Bind(wxEVT_BUTTON, [this, insert](wxCommandEvent&) {
        wxMenu menu;
        menu.Append(ID_FIELD_DISC_TITLE, "Disc &Title");
        menu.Append(ID_FIELD_DISC_ARTIST, "Disc &Artist");
        menu.Append(ID_FIELD_TRACK_NUMBERS, "Track &Numbers");
        menu.Append(ID_FIELD_TRACK_TITLES, "Track T&itles");
        menu.Append(ID_FIELD_TRACK_ARTISTS, "Track A&rtists");
        menu.Append(ID_FIELD_TRACK_PLAYTIMES, "Track &Play Times");
        // Opens the menu right under the button and waits. The chosen id comes back directly, so
        // the items need no bindings, and wxID_NONE means the menu was dismissed.
        int chosen = GetPopupMenuSelectionFromUser(menu, insert->GetPosition() + wxPoint(0, insert->GetSize().y));
        if (chosen != wxID_NONE)
            OnInsertField(chosen);
    });

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    AddRow(grid, this, "Font:", m_font);
    AddRow(grid, this, "Style:", m_style);
    AddRow(grid, this, "Size:", m_size);
    AddRow(grid, this, "Color:", m_color);
    AddRow(grid, this, "Alignment:", m_align);
    AddRow(grid, this, "Orientation:", m_orientation);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(grid, 0, wxEXPAND);
    body->Add(new wxStaticText(this, wxID_ANY, "Text:"), 0, wxTOP, 8);
    // The text box takes the extra height when the dialog is enlarged.
    body->Add(m_text, 1, wxEXPAND | wxTOP, 4);
    body->Add(insert, 0, wxTOP, 6);
    FinishLayout(this, body);
}

void CTextDlg::OnInsertField(int commandId)
{
    // Indexed by the distance from ID_FIELD_DISC_TITLE, so the six field ids must be consecutive
    // and in this order. An id 3 above the first inserts "<tracktitles>".
    static const char* const fields[] = {"<disctitle>", "<discartist>", "<tracknumbers>",
                                         "<tracktitles>", "<trackartists>", "<trackplaytimes>"};
    int index = commandId - ID_FIELD_DISC_TITLE;
    // Ids outside the table are ignored; 5 is its last index.
    if (index < 0 || index > 5)
        return;
    // Inserts at the caret and leaves the text around it in place.
    m_text->WriteText(fields[index]);
}

bool CTextDlg::TransferDataFromWindow()
{
    std::string face = U(m_font->GetValue());
    // An empty font box keeps the face the object had.
    if (!face.empty())
        m_obj.m_lf.SetFaceName(face);
    // Reads the leading number and ignores what follows, so "12 pt" gives 12.
    m_obj.m_lf.lfHeight = static_cast<LONG>(std::strtol(U(m_size->GetValue()).c_str(), nullptr, 10));
    const int style = m_style->GetSelection();
    // Undoes the index made in the constructor: 1 and 3 are bold, 2 and 3 are italic.
    m_obj.m_lf.lfWeight = (style == 1 || style == 3) ? 700 : 400;
    m_obj.m_lf.lfItalic = (style == 2 || style == 3) ? 1 : 0;
    // With nothing selected the old alignment is kept.
    if (m_align->GetSelection() != wxNOT_FOUND)
        m_obj.m_nAlign = m_align->GetSelection();
    const int angle = m_orientation->GetSelection();
    // Both angles get the same value, so the line of text and its letters turn together. Index 1
    // gives 900, a quarter turn.
    m_obj.m_lf.lfOrientation = m_obj.m_lf.lfEscapement = angle == wxNOT_FOUND ? 0 : angle * 900;
    m_obj.m_clrText = FromWxColour(m_color->GetColour());
    m_obj.m_strText = ToCrLf(U(m_text->GetValue()));
    return true;
}

// ---- CTrackInfoDlg -------------------------------------------------------------

CTrackInfoDlg::CTrackInfoDlg(wxWindow* parent, const CTrackInfo& track)
    : wxDialog(parent, wxID_ANY, "Track Properties")
{
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    m_title = new wxTextCtrl(this, wxID_ANY, W(track.m_strTitle), wxDefaultPosition, wxSize(260, -1));
    m_artist = new wxTextCtrl(this, wxID_ANY, W(track.m_strArtist));
    m_playTime = new wxTextCtrl(this, wxID_ANY, W(track.m_strPlayTime));
    AddRow(grid, this, "Title:", m_title);
    AddRow(grid, this, "Artist:", m_artist);
    AddRow(grid, this, "Play Time:", m_playTime);
    FinishLayout(this, grid);
}

bool CTrackInfoDlg::TransferDataFromWindow()
{
    // The track passed in is const, so the results go to the dialog's own members and the caller
    // copies them after OK.
    m_strTitle = U(m_title->GetValue());
    m_strArtist = U(m_artist->GetValue());
    m_strPlayTime = U(m_playTime->GetValue());
    return true;
}

// ---- CTitleInfoDlg -------------------------------------------------------------

CTitleInfoDlg::CTitleInfoDlg(wxWindow* parent, CPlakoraDoc& doc)
    : wxDialog(parent, wxID_ANY, "Edit Title Information", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_doc(doc)
{
    // The tracks are copied one by one, so adding, deleting and editing leave the document alone
    // until OK.
    for (const auto& t : doc.m_tracks)
        m_tracks.push_back(std::make_unique<CTrackInfo>(t->m_strTitle, t->m_strArtist, t->m_strPlayTime));
    // Kept as a replaceable function that OnAddTrack and OnEditTrack call. It must return false
    // when the user cancels and leave the track unchanged then.
    editTrack = [this](CTrackInfo& track) {
        CTrackInfoDlg dlg(this, track);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        track.m_strTitle = dlg.m_strTitle;
        track.m_strArtist = dlg.m_strArtist;
        track.m_strPlayTime = dlg.m_strPlayTime;
        return true;
    };
    // Lookup gives null for a field the document does not have, which is shown as an empty edit.
    const std::string* title = doc.m_fields.Lookup("disctitle");
    const std::string* artist = doc.m_fields.Lookup("discartist");
    m_title = new wxTextCtrl(this, wxID_ANY, title ? W(*title) : wxString(), wxDefaultPosition, wxSize(300, -1));
    m_artist = new wxTextCtrl(this, wxID_ANY, artist ? W(*artist) : wxString());
    // Single selection means SelectionMark has at most one row to find.
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(380, 200),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_list->InsertColumn(0, W(CoverString(139)), wxLIST_FORMAT_LEFT, 140);
    m_list->InsertColumn(1, W(CoverString(140)), wxLIST_FORMAT_LEFT, 140);
    m_list->InsertColumn(2, W(CoverString(141)), wxLIST_FORMAT_LEFT, 80);
    auto* add = new wxButton(this, wxID_ANY, "Add track");
    auto* del = new wxButton(this, wxID_ANY, "Delete track");
    auto* edit = new wxButton(this, wxID_ANY, "Edit track");
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddTrack(); });
    del->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteTrack(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditTrack(); });
    // Activating a row, by double click or Enter, does the same as the edit button.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditTrack(); });

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    AddRow(grid, this, "Disc Title:", m_title);
    AddRow(grid, this, "Disc Artist / Producer:", m_artist);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Track / Chapter List");
    group->Add(m_list, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(add);
    buttons->Add(del, 0, wxLEFT, 6);
    buttons->Add(edit, 0, wxLEFT, 6);
    group->Add(buttons, 0, wxALL, 4);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(grid, 0, wxEXPAND);
    body->Add(group, 1, wxEXPAND | wxTOP, 8);
    // Needs the columns inserted above and the copied tracks.
    FillList();
    FinishLayout(this, body);
}

long CTitleInfoDlg::SelectionMark() const
{
    // The search starts before the first row and gives -1 when nothing is selected. The result
    // also serves as an index into m_tracks, because FillList keeps the rows in that order.
    return m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Rebuilds the whole list, so row i shows m_tracks[i] again after any change. Deleting the rows
// also clears the selection.
void CTitleInfoDlg::FillList()
{
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        long item = m_list->InsertItem(static_cast<long>(i), W(m_tracks[i]->m_strTitle));
        m_list->SetItem(item, 1, W(m_tracks[i]->m_strArtist));
        m_list->SetItem(item, 2, W(m_tracks[i]->m_strPlayTime));
    }
}

void CTitleInfoDlg::OnAddTrack()
{
    auto track = std::make_unique<CTrackInfo>();
    // The track is filled in before it joins the list, so Cancel leaves no empty row behind.
    if (!editTrack(*track))
        return;
    long mark = SelectionMark();
    // The new track goes before the selected one: with row 1 selected it becomes row 1 and the old
    // one moves to row 2. With no selection it is added at the end.
    if (mark >= 0 && static_cast<std::size_t>(mark) < m_tracks.size())
        m_tracks.insert(m_tracks.begin() + mark, std::move(track));
    else
        m_tracks.push_back(std::move(track));
    FillList();
}

void CTitleInfoDlg::OnDeleteTrack()
{
    long mark = SelectionMark();
    // Covers both no selection, which is -1, and a row beyond the tracks. OnEditTrack makes the
    // same test.
    if (mark < 0 || static_cast<std::size_t>(mark) >= m_tracks.size())
        return;
    // The vector owns its tracks, so erasing one also frees it.
    m_tracks.erase(m_tracks.begin() + mark);
    FillList();
}

void CTitleInfoDlg::OnEditTrack()
{
    long mark = SelectionMark();
    if (mark < 0 || static_cast<std::size_t>(mark) >= m_tracks.size())
        return;
    // Edits the dialog's own copy and redraws only when the change was accepted.
    if (editTrack(*m_tracks[mark]))
        FillList();
}

bool CTitleInfoDlg::TransferDataFromWindow()
{
    // An emptied edit keeps what the document had.
    std::string title = U(m_title->GetValue()), artist = U(m_artist->GetValue());
    const std::string* oldTitle = m_doc.m_fields.Lookup("disctitle");
    const std::string* oldArtist = m_doc.m_fields.Lookup("discartist");
    // The old value is copied before ApplyTitleInfo may change the field it comes from. A field
    // the document never had simply stays empty.
    if (title.empty() && oldTitle)
        title = *oldTitle;
    if (artist.empty() && oldArtist)
        artist = *oldArtist;
    // Hands the working copies over to the document, which then owns them.
    m_doc.ApplyTitleInfo(title, artist, std::move(m_tracks));
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    m_tracks.clear();
    return true;
}

// ---- CSplashScreen -------------------------------------------------------------

CSplashScreen::CSplashScreen(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Plakora")
{
    // The version of this build and the maker's lines of the string table.
    std::string format = CoverString(159);
    // The first line of the string is the format for the version; what follows it is shown below
    // as it stands.
    std::string firstLine = format.substr(0, format.find('\n'));
    // The missing newline needs its own case: npos + 1 wraps to 0, and the first line would be
    // shown twice.
    std::string rest = format.find('\n') == std::string::npos ? std::string() : format.substr(format.find('\n') + 1);
    char version[128];
    // With an empty first line the built-in format gives "Version 1.0.0 (build 1)". The output is
    // cut to fit the buffer.
    std::snprintf(version, sizeof version, firstLine.empty() ? "Version %d.%d.%d (build %d)" : firstLine.c_str(), 1, 0,
                  0, 1);
    std::string url = CoverString(161);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the 7 characters of the scheme are left out of the text shown.
    std::string shown = url.rfind("http://", 0) == 0 ? url.substr(7) : url;

    auto* body = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxStaticText(this, wxID_ANY, "Sonavelle Plakora");
    name->SetFont(name->GetFont().Bold().Scaled(1.6f));
    body->Add(name, 0, wxBOTTOM, 8);
    body->Add(new wxStaticText(this, wxID_ANY, W(std::string(version) + "\n" + rest)), 0, wxBOTTOM, 8);
    // Without an address there is no link, as the hyperlink control needs one.
    if (!url.empty())
    {
        auto* link = new wxHyperlinkCtrl(this, wxID_ANY, W(shown), W(url));
        // Opened through the suite's checked opener, never a shell.
        link->Bind(wxEVT_HYPERLINK, [url](wxHyperlinkEvent&) { ShellOpen(url); });
        body->Add(link, 0, wxBOTTOM, 4);
    }
    // There is nothing to change here, so the dialog has no Cancel button.
    FinishLayout(this, body, wxOK);
}
