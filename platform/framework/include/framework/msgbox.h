#pragma once
// Message boxes. Every message box of the programs goes through
// AfxMessageBox, whose presenter can be replaced so tests answer boxes
// without a person (and without blocking).
#include <functional>

#include "framework/types.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

// Shows text with the application's name as caption; answers IDOK, IDCANCEL,
// IDYES or IDNO.
int AfxMessageBox(const wxString& text, UINT nType = MB_OK, UINT nIDHelp = 0);
// The same with the text of string nIDPrompt ("§APPNAME§" replaced).
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = 0);

// Replaces the presenter; answers the previous one. The presenter gets the
// text, the caption and the type and answers the button id.
using MessageBoxPresenter = std::function<int(const wxString& text, const wxString& caption, UINT type)>;
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Text of a string-table entry with "§APPNAME§" replaced by the application's
// name; empty when there is no such string.
wxString LoadFrameworkString(UINT id);
// "§APPNAME§" replaced by the application's name.
wxString ReplaceAppNamePlaceholder(const wxString& text);
// The application's name ("Sonavelle"); set by CWinApp.
const wxString& AfxGetAppName();
void AfxSetAppName(const wxString& name);

// Message text broken into lines of at most `width` characters at spaces
// (a word longer than a line stands alone); the text's own line breaks stay.
// Message boxes show their text this way so none is wider than a small
// screen, whatever dialog the toolkit uses.
inline constexpr size_t kMessageLineChars = 72;
wxString WrapMessageText(const wxString& text, size_t width = kMessageLineChars);
