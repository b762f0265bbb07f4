#pragma once
// Small vocabulary shared by every window class of the framework.
#include <wx/string.h>
#include <wx/gdicmn.h>

#include <stdexcept>
#include <vector>

#include "win32/types.h"

class wxWindow;

// UI text. Every window class takes and returns wxString (UTF-8 in and out).
using CString = wxString;
using CStringList = std::vector<wxString>;

// Base of objects handed around by pointer without knowing their type
// (document update hints, list items).
class CObject {
public:
    virtual ~CObject() = default;
};

// Thrown when the system cannot create a bitmap, palette or window that an
// operation depends on; callers let it end the operation.
class CResourceException : public std::runtime_error {
public:
    CResourceException() : std::runtime_error("resource could not be created") {}
};

// Colours are 0x00BBGGRR as the program's tables give them.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
wxColour ColourFromRef(COLORREF c);
COLORREF RefFromColour(const wxColour& c);

// Keyboard messages offered to PreTranslateMessage before a window sees them.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
struct MSG {
    wxWindow* hwnd = nullptr; // the window the key is addressed to (the focused one)
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Command notification codes carried in the high word of OnCommand's wParam.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD STN_CLICKED = 0;

// Window styles the programs pass when they create child windows.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog results and the ids of the standard buttons in templates.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int IDC_STATIC = -1;
