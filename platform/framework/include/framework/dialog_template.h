#pragma once
// Dialog templates as data: a dialog is a caption, a size and a table of
// controls, each with id, kind, text, rectangle in dialog units and style.
// The tables live in resources/dialogs/*.dlg and are embedded into the
// program; see resources/dialogs/README for the file format.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "win32/types.h"

class wxWindow;

struct DialogItem {
    std::string kind;                // static, edit, button, check, radio, group, combo, list, ...
    int id = -1;
    wxRect rect;                     // dialog units
    std::vector<std::string> styles; // words such as "multiline", "group", "hidden"
    wxString text;
    bool Has(std::string_view style) const;
};

struct DialogTemplate {
    UINT id = 0;
    wxRect rect; // dialog units; only the size matters
    std::vector<std::string> styles; // "child", "caption", "resizable", ...
    wxString caption;
    std::vector<DialogItem> items;
    bool Has(std::string_view style) const;
};

// Parses template text; answers false with a message naming the line on error
// (templates already parsed before the error are kept in out).
bool ParseDialogTemplates(std::string_view text, std::vector<DialogTemplate>& out, std::string* error);

// The template with that id from the embedded files or from an earlier
// RegisterDialogTemplates; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);
// Adds templates (e.g. of a plug-in or a test); a later one replaces an
// earlier one of the same id. Answers false when the text does not parse.
bool RegisterDialogTemplates(std::string_view text, std::string* error = nullptr);

// Dialog units: x in quarters of the font's average character width, y in
// eighths of its height.
struct CDialogUnits {
    int baseX = 6;
    int baseY = 13;
};
CDialogUnits GetDialogBaseUnits(wxWindow* window);
wxRect MapDialogRect(const CDialogUnits& units, const wxRect& dlu);

// Creates the controls of the template as children of parent at their
// converted positions, in table order (which is also the tab order).
void CreateDialogControls(wxWindow* parent, const DialogTemplate& tmpl, const CDialogUnits& units);

// Makes a control of kind "control" (a hosted component, the text holds its
// class id); installed by the control hosting layer. Without a factory such
// items become empty panels.
using HostedControlFactory = std::function<wxWindow*(wxWindow* parent, const DialogItem& item, const wxRect& pixels)>;
void SetHostedControlFactory(HostedControlFactory factory);
