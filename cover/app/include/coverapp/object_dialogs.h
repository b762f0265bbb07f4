#pragma once
// Property dialogs of graphic objects and of the disc information.
#include <wx/dialog.h>

#include "cover/plakora_doc.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"

class wxChoice;
class wxComboBox;
class wxColourPickerCtrl;
class wxCheckBox;
class wxTextCtrl;
class wxListCtrl;

// COLORREF (0x00BBGGRR) and wxColour.
wxColour ToWxColour(CoverColor color);
CoverColor FromWxColour(const wxColour& colour);

// Rectangle Properties: pen and fill colour, each may be "None".
class CRectangleDlg : public wxDialog {
public:
    CRectangleDlg(wxWindow* parent, CRectangleObj& obj);
    bool TransferDataFromWindow() override;

    wxColourPickerCtrl* m_pen;
    wxColourPickerCtrl* m_fill;
    wxCheckBox* m_penNone;
    wxCheckBox* m_fillNone;

private:
    CRectangleObj& m_obj;
};

// Text Properties: font, style, size, colour, alignment, orientation, text.
class CTextDlg : public wxDialog {
public:
    CTextDlg(wxWindow* parent, CTextObj& obj);
    bool TransferDataFromWindow() override;
    // Replaces the text's selection by the placeholder of a field command.
    void OnInsertField(int commandId);

    wxComboBox* m_font;
    wxChoice* m_style;
    wxComboBox* m_size;
    wxColourPickerCtrl* m_color;
    wxChoice* m_align;
    wxChoice* m_orientation;
    wxTextCtrl* m_text;

private:
    CTextObj& m_obj;
};

// Track Properties.
class CTrackInfoDlg : public wxDialog {
public:
    CTrackInfoDlg(wxWindow* parent, const CTrackInfo& track);
    std::string m_strTitle, m_strArtist, m_strPlayTime;
    bool TransferDataFromWindow() override;

private:
    wxTextCtrl* m_title;
    wxTextCtrl* m_artist;
    wxTextCtrl* m_playTime;
};

// Edit Title Information: disc title and artist, and the track list, edited
// on copies until OK.
class CTitleInfoDlg : public wxDialog {
public:
    CTitleInfoDlg(wxWindow* parent, CPlakoraDoc& doc);
    bool TransferDataFromWindow() override;
    void FillList();
    void OnAddTrack();
    void OnDeleteTrack();
    void OnEditTrack();
    long SelectionMark() const;

    CoverTrackList m_tracks;
    wxTextCtrl* m_title;
    wxTextCtrl* m_artist;
    wxListCtrl* m_list;
    // Runs the Track Properties dialog; tests replace it.
    std::function<bool(CTrackInfo&)> editTrack;

private:
    CPlakoraDoc& m_doc;
};

// About Plakora: version, copyright and the maker's web address.
class CSplashScreen : public wxDialog {
public:
    explicit CSplashScreen(wxWindow* parent);
};
