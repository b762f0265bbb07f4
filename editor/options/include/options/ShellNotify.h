#pragma once
// How the folder combo and the file list tell their parent what happened:
// the parent window's object implements CShellNotifyTarget and gets
// OnNotify(code, header). The header names the sending control's window
// (hwndFrom), so a parent with both controls tells them apart.
#include "framework/types.h"

class wxWindow;

struct NMHDR {
    wxWindow* hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Codes (the wParam of the notification).
inline constexpr WPARAM NOTIFY_FOLDER_CHOSEN = 1000; // folder combo: the user chose another folder
inline constexpr WPARAM NOTIFY_FILE_OPENED = 1000;   // file list: a file was opened (double-click, Enter)
inline constexpr WPARAM NOTIFY_ITEM_CLICKED = 1001;  // file list: pressed on an item (current path set or empty)
inline constexpr WPARAM NOTIFY_FOLDER_CHANGED = 1002; // file list: another folder is shown
// file list: the listing of the shown folder ended (completely or with the
// reason it could not be read, CFileListCtrl::GetFolderError).
inline constexpr WPARAM NOTIFY_LISTING_DONE = 1003;

class CShellNotifyTarget {
public:
    virtual ~CShellNotifyTarget() = default;
    // Called on the user-interface thread; answers TRUE when handled.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) = 0;
};

// Sends code from control to the object of its parent window, when that is a
// CShellNotifyTarget.
void SendShellNotify(wxWindow* control, WPARAM code);
