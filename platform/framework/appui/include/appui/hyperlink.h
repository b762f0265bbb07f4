#pragma once
// CHyperLink turns a static text of a dialog into a link: link colour, red and
// underlined while the pointer is over it, a hand cursor, a tool tip with the
// address, and a click opens the address with the desktop's safe opener
// (web and mail addresses only; nothing runs through a shell).
#include <memory>

#include <wx/font.h>

#include "framework/wnd.h"

class CHyperLink : public CWnd {
public:
    CHyperLink();
    ~CHyperLink() override;

    COLORREF m_crLink = 0xEE0000;    // blue
    COLORREF m_crVisited = 0x8B1A55; // purple
    COLORREF m_crHover = 0x0000FF;   // red
    COLORREF m_crBackground;         // the system's button face
    bool m_bOverControl = false;
    bool m_bVisited = false;
    int m_nUnderline = -1; // -1: underlined only under the pointer; 1: the underline stays
    bool m_bAdjustToFit = true;
    CString m_strURL;
    UINT m_nTimerID = 100;

    void SetURL(const CString& url);
    CString GetURL() const { return m_strURL; }
    void SetColours(COLORREF link, COLORREF visited, COLORREF hover, COLORREF background);
    void SetVisited(bool visited);
    void SetUnderline(int mode);
    // Opens the address; greater than 32 on success, else a failure code.
    virtual int GotoURL(const CString& url);
    // Shows "Unable to open hyperlink:" with the text for the code.
    void ReportError(int code);
    static CString ErrorText(int code);
    // Resizes the control to its text in the underlined font.
    void PositionWindow();

    // Takes the static over. A native static text gets no pointer events on
    // every desktop, so it is replaced by a drawn one with the same id,
    // place and text before the link attaches to it.
    bool SubclassDlgItem(UINT nID, CWnd* pParent);

    // Pointer handling (also driven by tests).
    void OnMouseMove();
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnClicked();
    BOOL DestroyWindow() override;

    // The text colour the link shows now.
    COLORREF GetTextColour() const;
    bool IsUnderlined() const;

protected:
    void PreSubclassWindow() override;
    // Where the pointer is, in screen coordinates.
    virtual wxPoint GetPointerPosition() const;

private:
    void ApplyLook();
    wxFont m_UnderlineFont;
    wxFont m_StdFont;
    bool m_bUnderlinedNow = false;
};
