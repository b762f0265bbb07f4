/*
 * Gives dialogs hosted controls, replacement of the application name in their texts, and setters
 * that reach a control by its id. The constructors install control hosting, and OnInitDialog then
 * walks the created children to replace the placeholder. The setters fetch the control's object
 * from the hosting table and ask it for the interface they need. Pictures travel from a resource
 * through CAlphaBitmap, either to a static bitmap or as a PNG stream to a skin button.
 */
#include "appui/base_dialog.h"

#include <vector>

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "appui/alpha_bitmap.h"
#include "appui/picture_resource.h"
#include "appui/window_control.h"
#include "framework/msgbox.h"

namespace {
// Only the low byte counts: 1 gives VARIANT_TRUE, but 256 has a zero low byte and gives
// VARIANT_FALSE.
VARIANT_BOOL AsVariantBool(BOOL b) { return (b & 0xFF) != 0 ? VARIANT_TRUE : VARIANT_FALSE; }
} // namespace

wxString GetChildText(wxWindow* w)
{
    // For edit fields and combo boxes the visible text is their value, and for top-level windows
    // the title; the label serves the rest.
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        return t->GetValue();
    if (auto* c = dynamic_cast<wxComboBox*>(w))
        return c->GetValue();
    if (auto* tl = dynamic_cast<wxTopLevelWindow*>(w))
        return tl->GetTitle();
    return w->GetLabel();
}

void SetChildText(wxWindow* w, const wxString& text)
{
    // ChangeValue sends no text event, unlike SetValue, so handlers do not take this for typing by
    // the user.
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        t->ChangeValue(text);
    else if (auto* c = dynamic_cast<wxComboBox*>(w))
        c->SetValue(text);
    else if (auto* tl = dynamic_cast<wxTopLevelWindow*>(w))
        tl->SetTitle(text);
    else
        w->SetLabel(text);
}

// Hosting has to be in place before the template's children are created, because the factory it
// installs is what turns a class id in the template into a window.
CBaseDialog::CBaseDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) { InstallControlHosting(); }
CBaseDialog::CBaseDialog(UINT nIDTemplate, wxWindow* pParentWindow) : CDialog(nIDTemplate, pParentWindow) { InstallControlHosting(); }

BOOL CBaseDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_hWnd)
        return TRUE;
    SetWindowText(ReplaceAppNamePlaceholder(GetWindowText()));
    for (wxWindow* child : m_hWnd->GetChildren()) {
        if (child->IsTopLevel())
            continue; // owned windows (modeless dialogs) are not children of the template
        wxString text = GetChildText(child);
        wxString replaced = ReplaceAppNamePlaceholder(text);
        // Only changed texts are written back, which spares the other children a needless update.
        if (replaced != text)
            SetChildText(child, replaced);
    }
    return TRUE;
}

wxFont* CBaseDialog::GetTitleFont()
{
    // Built on first use and kept by the dialog, so callers must neither delete the pointer nor
    // use it after the dialog is gone.
    if (!m_titleFont) {
        m_titleFont = std::make_unique<wxFont>(wxFontInfo(wxSize(0, 18)).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Bold());
    }
    return m_titleFont.get();
}

CComPtr<IUnknown> CBaseDialog::GetControlUnknown(UINT nID) const
{
    wxWindow* w = GetDlgItem(int(nID));
    return w ? GetHostedControl(w) : CComPtr<IUnknown>();
}

void CBaseDialog::SetFaderPos(UINT nID, long nPos)
{
    // An unknown id, or a control without this interface, gives an empty pointer and the call does
    // nothing. The setters below work the same way.
    if (auto c = GetControlUnknown(nID).As<IFaderCtrl>())
        c->SetValue(LONG(nPos));
}

void CBaseDialog::SetSwitchState(UINT nID, BOOL bOn)
{
    if (auto c = GetControlUnknown(nID).As<IToggleButtonCtrl>())
        c->SetValue(AsVariantBool(bOn));
}

void CBaseDialog::SetOptionCheck(UINT nID, BOOL bChecked)
{
    if (auto c = GetControlUnknown(nID).As<IOptionButtonCtrl>())
        c->SetChecked(AsVariantBool(bChecked));
}

void CBaseDialog::EnableSkinButton(UINT nID, BOOL bEnable)
{
    if (auto c = GetControlUnknown(nID).As<ISkinButtonCtrl>())
        c->SetEnabled(AsVariantBool(bEnable));
}

void CBaseDialog::SetSkinButtonBitmap(UINT nID, UINT nIDBitmap)
{
    if (auto c = GetControlUnknown(nID).As<ISkinButtonCtrl>())
        SetSkinButtonPicture(c, nIDBitmap);
}

bool ShowPictureResource(wxWindow* window, UINT nIDBitmap)
{
    auto* picture = dynamic_cast<wxStaticBitmap*>(window);
    CAlphaBitmap bitmap;
    // Type and resource are both checked before the window is touched, so a failure leaves the old
    // picture showing.
    if (!picture || !bitmap.LoadResource(nIDBitmap))
        return false;
    picture->SetBitmap(wxBitmap(bitmap.ToImage()));
    picture->SetSize(wxSize(bitmap.GetWidth(), bitmap.GetHeight()));
    return true;
}

HRESULT SetSkinButtonPicture(ISkinButtonCtrl* button, UINT nIDBitmap)
{
    if (!button)
        return E_POINTER;
    CAlphaBitmap bitmap;
    if (!bitmap.LoadResource(nIDBitmap))
        return E_FAIL;
    // As PNG: its alpha channel reaches the button whole, so the picture's
    // transparent parts show the button's face.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream png;
    if (!bitmap.ToImage().SaveFile(png, wxBITMAP_TYPE_PNG))
        return E_FAIL;
    std::vector<unsigned char> bytes(png.GetSize());
    png.CopyTo(bytes.data(), bytes.size());
    CComPtr<IStream> stream;
    HRESULT hr = CreateMemoryStream(&stream);
    ULONG written = 0;
    if (SUCCEEDED(hr))
        hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    if (SUCCEEDED(hr) && written != bytes.size())
        hr = STG_E_MEDIUMFULL;
    if (SUCCEEDED(hr)) {
        LARGE_INTEGER zero;
        // Writing leaves the stream position at the end; without the rewind a reader starting from
        // the current position would find no data.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        hr = button->SetPicture(stream);
    }
    return hr;
}
