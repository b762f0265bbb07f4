/*
 * Three modal dialogs: one picks the disc kind and template for a new cover, one asks for a
 * template name, and one sets paper, print positions and presets. The toolkit calls
 * TransferDataFromWindow on OK; the first two dialogs leave their results in members for the
 * caller, and the paper dialog hands its layout to the application. The paper dialog edits a copy,
 * m_layout: its handlers take in the typed text, change the copy and then rewrite the controls
 * from it. Cancel therefore leaves the application's layout alone, while presets are written or
 * removed at once.
 */
#include "coverapp/setup_dialogs.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

#include "coverapp/command_ids.h"
#include "coverapp/plakora_main.h"
#include "cover/cover_strings.h"
#include "cover/template_names.h"

namespace {

wxString W(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string U(const wxString& text)
{
    return std::string(text.utf8_str());
}

// A disc or a DVD box, 48 x 48, for the package list.
wxBitmap PackageIcon(bool dvd)
{
    wxBitmap bitmap(48, 48);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (dvd) {
        dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRoundedRectangle(10, 2, 28, 44, 3);
        dc.SetBrush(wxBrush(wxColour(200, 210, 240)));
        dc.DrawRectangle(13, 5, 22, 38);
    } else {
        dc.SetBrush(wxBrush(wxColour(200, 210, 240)));
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawCircle(24, 24, 21);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawCircle(24, 24, 5);
    }
    // The bitmap has to be released from the drawing context before it is used elsewhere, here in
    // the image list.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Accepts a text only if all of it is a number, apart from spaces at the end: "12.5 " passes,
// "12mm" and an empty text do not. The decimal mark is the one of the current C locale. The value
// is overwritten even on failure, so callers must test the result before using it.
bool ParseNumber(const wxString& text, double& value)
{
    std::string s = U(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    while (end && *end == ' ')
        ++end;
    return !s.empty() && end && *end == '\0';
}

} // namespace

// ---- CNewCoverDlg ---------------------------------------------------------------

CNewCoverDlg::CNewCoverDlg(wxWindow* parent, CPlakoraDoc& doc) : wxDialog(parent, wxID_ANY, "New Cover"), m_doc(doc)
{
    auto* images = new wxImageList(48, 48, true, 2);
    images->Add(PackageIcon(false));
    images->Add(PackageIcon(true));
    m_kinds = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(320, 90), wxLC_ICON | wxLC_SINGLE_SEL | wxLC_ALIGN_LEFT);
    // The list control takes ownership of the image list and deletes it, so nothing here may.
    m_kinds->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    // The position in the list is the disc kind that TransferDataFromWindow stores, 0 for the disc
    // and 1 for the DVD box, so the order of the two items matters.
    m_kinds->InsertItem(0, W(CoverString(142)), 0);
    m_kinds->InsertItem(1, W(CoverString(143)), 1);
    m_kinds->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);

    m_templates = new wxChoice(this, wxID_ANY);
    // Position 0 stands for no template. It is added before the sorted entries and must stay
    // first, because only positions above 0 are turned into a path.
    m_templates->Append(W(CoverString(144)));
    // Each folder is listed with its own string, 152 for factory and 151 for user templates.
    // TransferDataFromWindow passes the same pairs to TemplateEntryToPath to get back from an
    // entry to its file, so both places must agree.
    std::vector<std::string> entries = ListTemplateEntries(CoverString(152), doc.m_strFactoryTemplateDir);
    std::vector<std::string> user = ListTemplateEntries(CoverString(151), doc.m_strUserTemplateDir);
    entries.insert(entries.end(), user.begin(), user.end());
    // Factory and user entries are sorted as one list, by the bytes of their UTF-8 text.
    std::sort(entries.begin(), entries.end());
    for (const std::string& e : entries)
        m_templates->Append(W(e));
    m_templates->SetSelection(0);

    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(m_kinds, 1, wxEXPAND);
    body->Add(new wxStaticText(this, wxID_ANY, "Use Design Template:"), 0, wxTOP, 10);
    body->Add(m_templates, 0, wxEXPAND | wxTOP, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // There is no Cancel button, and by default the toolkit would then treat closing the window as
    // OK. With this id, closing counts as cancelled and the caller ignores the fields.
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(top);
    CentreOnParent();
}

bool CNewCoverDlg::TransferDataFromWindow()
{
    long mark = m_kinds->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // With nothing selected, mark is -1 and the kind falls back to 0.
    m_nDiscKind = mark == 1 ? 1 : 0;
    // Cleared first, so that position 0 or no selection at all leaves the path empty.
    m_strTemplatePath.clear();
    int chosen = m_templates->GetSelection();
    if (chosen > 0)
        m_strTemplatePath = TemplateEntryToPath(U(m_templates->GetString(static_cast<unsigned>(chosen))),
                                                CoverString(151), m_doc.m_strUserTemplateDir, CoverString(152),
                                                m_doc.m_strFactoryTemplateDir);
    return true;
}

// ---- CSaveTemplateDlg ---------------------------------------------------------------

CSaveTemplateDlg::CSaveTemplateDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Save User Template")
{
    m_name = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(260, -1));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Template name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(m_name, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

bool CSaveTemplateDlg::TransferDataFromWindow()
{
    // Taken as typed; the name is not checked here.
    m_strName = U(m_name->GetValue());
    return true;
}

// ---- CCustomPaperDlg ---------------------------------------------------------------

CCustomPaperDlg::CCustomPaperDlg(wxWindow* parent, CPlakoraMain& app)
    : wxDialog(parent, wxID_ANY, "Paper Setup"), m_app(app)
{
    // Starts from the paper the print data holds now, together with the application's current
    // print flags and positions.
    app.ReadPrintLayout(m_layout);
    // This and askYesNo are members, not direct calls, so the preset and OK handling can run with
    // other functions in place of the message boxes.
    showError = [this](const std::string& text) { wxMessageBox(W(text), GetTitle(), wxOK | wxICON_ERROR, this); };
    askYesNo = [this](const std::string& text) {
        return wxMessageBox(W(text), GetTitle(), wxYES_NO | wxICON_WARNING, this) == wxYES;
    };

    m_preset = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(260, -1), 0, nullptr, wxCB_DROPDOWN);
    // Factory presets come first and user presets after them. The other methods tell the two apart
    // by comparing the index with m_nFactoryPresets, so the box must not be sorted. Its text can
    // be edited, which is how a new preset gets its name.
    for (int i = 0; i < m_nFactoryPresets; ++i)
        m_preset->Append(W(FactoryPresetName(i)));
    for (const std::string& name : CPaperPresets::UserNames())
        m_preset->Append(W(name));
    m_preset->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnPresetChanged(); });
    auto* more = new wxButton(this, wxID_ANY, "More");
    more->Bind(wxEVT_BUTTON, [this, more](wxCommandEvent&) {
        wxMenu menu;
        menu.Append(ID_PRESET_ADD, "&Add Preset");
        menu.Append(ID_PRESET_REMOVE, "&Remove Preset");
        // Opens the menu at the button's lower left corner, in the dialog's coordinates.
        int chosen = GetPopupMenuSelectionFromUser(menu, more->GetPosition() + wxPoint(0, more->GetSize().y));
        if (chosen == ID_PRESET_ADD)
            OnAddPreset();
        else if (chosen == ID_PRESET_REMOVE)
            OnRemovePreset();
    });

    const wxString orientations[] = {"Portrait", "Landscape"};
    m_orientation = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, orientations);
    // The same order is used by the codes below, by RefreshControls and by CaptureTyped, which
    // tests for position 3.
    const wxString formats[] = {"A4", "Letter", "Legal", "Custom"};
    m_format = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, formats);
    m_width = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(60, -1));
    m_height = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(60, -1));
    m_orientation->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // Must come before RefreshControls, which rewrites every text field from m_layout and
        // would wipe out anything typed but not yet taken in. The result is ignored: a position
        // that cannot be read goes back to its last good value.
        CaptureTyped();
        m_layout.nOrientation = static_cast<std::int16_t>(m_orientation->GetSelection() == 1 ? 2 : 1);
        RefreshControls();
    });
    m_format->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // The selection has already moved when this runs, so a size typed for a custom paper is
        // not taken in once a fixed format is chosen; the table size replaces it.
        CaptureTyped();
        static const std::int16_t codes[] = {kPaperA4, kPaperLetter, kPaperLegal, kPaperCustom};
        // No selection gives -1, which the lower limit turns into A4.
        int i = std::clamp(m_format->GetSelection(), 0, 3);
        m_layout.nPaperSize = codes[i];
        GetPaperSize(codes[i], m_layout.nPaperWidth, m_layout.nPaperLength);
        RefreshControls();
    });

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    presetRow->Add(new wxStaticText(this, wxID_ANY, "Preset:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    presetRow->Add(m_preset, 1, wxEXPAND);
    presetRow->Add(more, 0, wxLEFT, 6);
    top->Add(presetRow, 0, wxEXPAND | wxALL, 10);

    auto* paper = new wxFlexGridSizer(2, 6, 8);
    paper->Add(new wxStaticText(this, wxID_ANY, "Orientation:"), 0, wxALIGN_CENTER_VERTICAL);
    paper->Add(m_orientation);
    paper->Add(new wxStaticText(this, wxID_ANY, "Paper format:"), 0, wxALIGN_CENTER_VERTICAL);
    paper->Add(m_format);
    paper->Add(new wxStaticText(this, wxID_ANY, "Paper size:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* size = new wxBoxSizer(wxHORIZONTAL);
    size->Add(m_width);
    size->Add(new wxStaticText(this, wxID_ANY, " x "), 0, wxALIGN_CENTER_VERTICAL);
    size->Add(m_height);
    size->Add(new wxStaticText(this, wxID_ANY, " mm"), 0, wxALIGN_CENTER_VERTICAL);
    paper->Add(size);
    top->Add(paper, 0, wxLEFT | wxRIGHT, 10);

    auto* parts = new wxFlexGridSizer(5, 6, 8);
    // The order of the rows on screen. The control arrays and the layout are indexed by the canvas
    // number k, not by the row n, so rows can be moved here without changing what is saved.
    const int order[] = {kCanvasDisc, kCanvasInlay, kCanvasBooklet, kCanvasRearBooklet};
    const char* labels[] = {"Print disc", "Print inlay", "Print booklet", "Print rear booklet"};
    for (int n = 0; n < 4; ++n) {
        const int k = order[n];
        m_print[k] = new wxCheckBox(this, wxID_ANY, labels[n]);
        m_x[k] = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(70, -1));
        m_y[k] = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(70, -1));
        // k is captured by value, because the loop variable is gone by the time the box is
        // clicked.
        m_print[k]->Bind(wxEVT_CHECKBOX, [this, k](wxCommandEvent& e) {
            CaptureTyped();
            m_layout.bPrint[k] = e.IsChecked() ? 1 : 0;
            RefreshControls();
        });
        parts->Add(m_print[k], 0, wxALIGN_CENTER_VERTICAL);
        parts->Add(m_x[k]);
        parts->Add(new wxStaticText(this, wxID_ANY, "mm from left"), 0, wxALIGN_CENTER_VERTICAL);
        parts->Add(m_y[k]);
        parts->Add(new wxStaticText(this, wxID_ANY, "mm from top"), 0, wxALIGN_CENTER_VERTICAL);
    }
    top->Add(parts, 0, wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // Needs all the controls above to exist, since it fills each of them from m_layout.
    RefreshControls();
    CentreOnParent();
}

// Copies the typed text into m_layout and returns false if any of the eight positions cannot be
// used. Good values are stored even then, and a bad one leaves the earlier value in place.
// Positions of parts that are not printed are checked too; their disabled fields show the stored
// values.
bool CCustomPaperDlg::CaptureTyped()
{
    bool all = true;
    double v = 0;
    for (int k = 0; k < 4; ++k) {
        // A position off every paper (or beyond the record's range) is
        // refused like text that is no number.
        if (ParseNumber(m_x[k]->GetValue(), v) && IsPrintPosition(v))
            m_layout.x[k] = MillimetresToTenths(v);
        else
            all = false;
        if (ParseNumber(m_y[k]->GetValue(), v) && IsPrintPosition(v))
            m_layout.y[k] = MillimetresToTenths(v);
        else
            all = false;
    }
    // Only a custom paper takes its size from the fields; for the fixed formats they are disabled
    // and merely show it.
    if (m_format->GetSelection() == 3) {
        // A typed custom size counts like the positions.
        if (ParseNumber(m_width->GetValue(), v) && v > 0 && v < 3276)
            m_layout.nPaperWidth = static_cast<std::int16_t>(v * 10 + 0.5);
        if (ParseNumber(m_height->GetValue(), v) && v > 0 && v < 3276)
            m_layout.nPaperLength = static_cast<std::int16_t>(v * 10 + 0.5);
    }
    return all;
}

void CCustomPaperDlg::RefreshControls()
{
    // A paper code outside the three fixed ones is shown as custom.
    int format = 3;
    switch (m_layout.nPaperSize) {
    case kPaperA4: format = 0; break;
    case kPaperLetter: format = 1; break;
    case kPaperLegal: format = 2; break;
    default: break;
    }
    m_format->SetSelection(format);
    // Any other orientation value leaves the choice as it is; 1 selects position 0, portrait.
    if (m_layout.nOrientation == 1 || m_layout.nOrientation == 2)
        m_orientation->SetSelection(m_layout.nOrientation - 1);
    for (int k = 0; k < 4; ++k) {
        m_print[k]->SetValue(m_layout.bPrint[k] != 0);
        m_x[k]->Enable(m_layout.bPrint[k] != 0);
        m_y[k]->Enable(m_layout.bPrint[k] != 0);
        // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look
        // like typing.
        m_x[k]->ChangeValue(W(TenthsToText(m_layout.x[k])));
        m_y[k]->ChangeValue(W(TenthsToText(m_layout.y[k])));
    }
    m_width->Enable(format == 3);
    m_height->Enable(format == 3);
    // Shown in whole millimetres: 2970 appears as 297.
    m_width->ChangeValue(wxString::Format("%d", m_layout.nPaperWidth / 10));
    m_height->ChangeValue(wxString::Format("%d", m_layout.nPaperLength / 10));
}

void CCustomPaperDlg::OnPresetChanged()
{
    // Typed positions are not taken in first, because the chosen preset is meant to take their
    // place.
    int i = m_preset->GetSelection();
    if (i == wxNOT_FOUND)
        return;
    if (i < m_nFactoryPresets)
        m_layout = FactoryPaperPresets()[i].layout;
    else
        CPaperPresets::Read(U(m_preset->GetString(static_cast<unsigned>(i))), m_layout);
    RefreshControls();
}

void CCustomPaperDlg::OnAddPreset()
{
    // The name comes from the editable text, not from the list selection, so it may match an entry
    // or be new.
    std::string name = U(m_preset->GetValue());
    std::vector<std::string> user;
    // Skips the factory entries, so CheckName gets just the user names to look for a clash.
    for (unsigned i = static_cast<unsigned>(m_nFactoryPresets); i < m_preset->GetCount(); ++i)
        user.push_back(U(m_preset->GetString(i)));
    switch (CPaperPresets::CheckName(name, user)) {
    case CPaperPresets::AddCheck::Empty: return;
    case CPaperPresets::AddCheck::FactoryName: showError(CoverString(155)); return;
    case CPaperPresets::AddCheck::UserExists:
        // On yes the existing entry stays in the list and only its stored layout is replaced; on
        // no nothing changes.
        if (!askYesNo(CoverString(156)))
            return;
        break;
    case CPaperPresets::AddCheck::New: m_preset->Append(W(name)); break;
    }
    // What is typed is what gets saved.
    CaptureTyped();
    CPaperPresets::Write(name, m_layout);
    RefreshControls();
}

void CCustomPaperDlg::OnRemovePreset()
{
    int i = m_preset->GetSelection();
    // Also covers no selection, which is -1; factory presets cannot be removed.
    if (i < m_nFactoryPresets)
        return;
    // The name has to be read before the entry is deleted, since the index then belongs to the
    // next one.
    CPaperPresets::Remove(U(m_preset->GetString(static_cast<unsigned>(i))));
    m_preset->Delete(static_cast<unsigned>(i));
    // Clears the removed name from the text part; the layout being edited stays as it is.
    m_preset->SetValue(wxString());
}

bool CCustomPaperDlg::TransferDataFromWindow()
{
    if (!CaptureTyped()) {
        showError(wxString::Format("Enter a number between 0 and %.1f.", kMaxPrintPositionMm).utf8_string());
        // Returning false keeps the dialog open. The application's layout is untouched until every
        // position can be used.
        return false;
    }
    m_app.ApplyPrintLayout(m_layout);
    return true;
}
