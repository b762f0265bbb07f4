#pragma once
// The wait cursor while a document decodes or inserts; nothing when there is
// no application (headless use of a document).
#include <wx/app.h>
#include <wx/utils.h>

class CDocWaitCursor {
public:
    CDocWaitCursor() : m_bOn(wxTheApp != nullptr)
    {
        if (m_bOn)
            wxBeginBusyCursor();
    }
    ~CDocWaitCursor()
    {
        if (m_bOn)
            wxEndBusyCursor();
    }
    CDocWaitCursor(const CDocWaitCursor&) = delete;
    CDocWaitCursor& operator=(const CDocWaitCursor&) = delete;

private:
    bool m_bOn;
};
