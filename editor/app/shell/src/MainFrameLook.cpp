// The frame's look: the skinned or the plain captions of bars and panes.
#include <wx/aui/aui.h>

#include "appshell/MainFrame.h"

void CMainFrame::ApplySkin(bool bSkinned)
{
    wxAuiManager& dock = GetDockManager();
    auto* art = new wxAuiDefaultDockArt();
    if (bSkinned) {
        // The program's own look: blue captions shaded top to bottom.
        art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_VERTICAL);
        art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, wxColour(0x3A, 0x6E, 0xA5));
        art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, wxColour(0x1E, 0x3F, 0x6B));
        art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, wxColour(0xC4, 0xD3, 0xE6));
        art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, wxColour(0x8F, 0xA9, 0xC9));
        art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, *wxWHITE);
        art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, wxColour(0x10, 0x20, 0x40));
    } else {
        // The desktop's plain look.
        art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_NONE);
    }
    dock.SetArtProvider(art);
    dock.Update();
    m_bSkinned = bSkinned;
}
