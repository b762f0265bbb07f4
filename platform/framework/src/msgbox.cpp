/*
 * Shows message boxes and loads framework texts, with the application name put in place of its
 * marker. Each AfxMessageBox call ends in the text overload, which hands the box to the installed
 * presenter or, without one, to a wx dialog. The name and the presenter are process-wide state
 * kept in function statics.
 */
#include "framework/msgbox.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/msgdlg.h>

#include "framework_strings.h"

#include "resources/string_table.h"

namespace {
// Built on first use, so the name is ready even for code that runs during static initialization.
wxString& AppName()
{
    static wxString name = "Sonavelle";
    return name;
}

MessageBoxPresenter& Presenter()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

int ShowWithWx(const wxString& text, const wxString& caption, UINT type)
{
    long style = 0;
    // The low four bits choose the buttons and the next four the icon: 0x24 splits into 4 and
    // 0x20. An unlisted button value gives a plain OK box.
    switch (type & 0xF) {
    case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style = wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style = wxYES_NO; break;
    default: style = wxOK; break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
    }
    wxMessageDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, WrapMessageText(text), caption, style);
    switch (dlg.ShowModal()) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
    }
}
} // namespace

// Breaks lines at spaces, counting characters. With width 10, "one two three" reaches 7 after
// "two"; "three" would make 13, so it starts a new line. A word longer than the width stays whole.
wxString WrapMessageText(const wxString& text, size_t width)
{
    if (width == 0)
        return text;
    wxString out;
    // Escape character 0 turns off wxSplit's backslash handling, so backslashes in paths survive.
    const wxArrayString lines = wxSplit(text, '\n', 0);
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l)
            out += '\n';
        size_t used = 0;
        const wxArrayString words = wxSplit(lines[l], ' ', 0);
        for (size_t w = 0; w < words.size(); ++w) {
            const wxString& word = words[w];
            if (w == 0) {
                out += word;
                used = word.length();
            } else if (used + 1 + word.length() > width && used > 0) {
                out += '\n';
                out += word;
                used = word.length();
            } else {
                out += ' ';
                out += word;
                used += 1 + word.length();
            }
        }
    }
    return out;
}

const wxString& AfxGetAppName() { return AppName(); }

void AfxSetAppName(const wxString& name)
{
    AppName() = name;
    SetResAppName(name.utf8_string());
}

wxString ReplaceAppNamePlaceholder(const wxString& text)
{
    wxString out = text;
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \xA7 escape.
    out.Replace(wxString::FromUTF8("\xC2\xA7" "APPNAME" "\xC2\xA7"), AppName(), true);
    return out;
}

wxString LoadFrameworkString(UINT id)
{
    wxString text;
    text = wxString::FromUTF8(LoadResString(id));
    if (text.empty())
        text = wxString::FromUTF8(FrameworkBuiltinString(id));
    return ReplaceAppNamePlaceholder(text);
}

// Returns the previous presenter so that a caller can put it back; an empty one brings back the wx
// dialog.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    return std::exchange(Presenter(), std::move(presenter));
}

int AfxMessageBox(const wxString& text, UINT nType, UINT)
{
    wxString shown = ReplaceAppNamePlaceholder(text);
    if (Presenter())
        return Presenter()(shown, AppName(), nType);
    return ShowWithWx(shown, AppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    return AfxMessageBox(LoadFrameworkString(nIDPrompt), nType, nIDHelp);
}
