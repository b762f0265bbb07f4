#include "testsupport/text_fit.h"

#include <wx/anybutton.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

namespace {

// The height the label needs when wrapped at `width` like the toolkit does
// (at spaces); -1 when a single word is wider than that.
int WrappedHeight(wxWindow* control, const wxString& label, int width)
{
    wxClientDC dc(control);
    dc.SetFont(control->GetFont());
    const int lineHeight = dc.GetCharHeight();
    int lines = 0;
    for (const wxString& paragraph : wxSplit(label, '\n', 0)) {
        int used = 0;
        ++lines;
        for (const wxString& word : wxSplit(paragraph, ' ', 0)) {
            if (word.empty())
                continue;
            const int w = dc.GetTextExtent(word).x;
            if (w > width)
                return -1;
            const int space = used > 0 ? dc.GetTextExtent(" ").x : 0;
            if (used > 0 && used + space + w > width) {
                ++lines;
                used = w;
            } else {
                used += space + w;
            }
        }
    }
    return lines * lineHeight;
}

// The best size of a button with this label and font that fits it exactly.
wxSize ExactButtonSize(wxWindow* button)
{
    auto* probe = new wxButton(button->GetParent(), wxID_ANY, button->GetLabel(), wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
    probe->Hide();
    probe->SetFont(button->GetFont());
    const wxSize size = probe->GetBestSize();
    probe->Destroy();
    return size;
}

std::string Describe(wxWindow* w, const wxString& label, wxSize need, wxSize have)
{
    wxWindow* top = wxGetTopLevelParent(w);
    return (top ? top->GetLabel().utf8_string() : std::string("?")) + ": control " + std::to_string(w->GetId()) +
           " \"" + label.utf8_string() + "\" needs " + std::to_string(need.x) + " x " + std::to_string(need.y) +
           ", has " + std::to_string(have.x) + " x " + std::to_string(have.y);
}

void Visit(wxWindow* w, std::vector<std::string>& out)
{
    const wxSize have = w->GetSize();
    if (auto* text = dynamic_cast<wxStaticText*>(w)) {
        const wxString label = wxControl::RemoveMnemonics(text->GetLabel());
        if (!label.empty()) {
            const int need = WrappedHeight(text, label, have.x);
            if (need < 0 || need > have.y)
                out.push_back(Describe(w, label, wxSize(text->GetBestSize().x, need), have));
        }
    } else if (dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxAnyButton*>(w)) {
        const wxString label = wxControl::RemoveMnemonics(w->GetLabel());
        if (!label.empty()) {
            wxClientDC dc(w);
            dc.SetFont(w->GetFont());
            // A button's best size has the toolkit's standard width as its
            // floor; what its label needs is an exactly fitting button's.
            const wxSize best = dynamic_cast<wxButton*>(w) ? ExactButtonSize(w) : w->GetBestSize();
            // The label's one line must fit; the toolkit's padding beyond
            // the text's height is the theme's, not the text's.
            if (best.x > have.x || dc.GetCharHeight() > have.y)
                out.push_back(Describe(w, label, wxSize(best.x, dc.GetCharHeight()), have));
        }
    } else if (!dynamic_cast<wxControl*>(w) && !w->IsTopLevel() && w->GetChildren().empty()) {
        // A drawn control (a skinned button, a switch) that keeps its caption
        // as its window's label and the room it needs for it as its least
        // size (a skinned button gives up its picture), else its best size.
        const wxString label = wxControl::RemoveMnemonics(w->GetLabel());
        if (!label.empty()) {
            wxClientDC dc(w);
            dc.SetFont(w->GetFont());
            const wxSize least = w->GetMinSize();
            const wxSize best = least.IsFullySpecified() ? least : w->GetBestSize();
            if (best.x > have.x || dc.GetCharHeight() > have.y)
                out.push_back(Describe(w, label, wxSize(best.x, dc.GetCharHeight()), have));
        }
    }
    // A copy: a probe comes and goes among the children while they are visited.
    const wxWindowList children = w->GetChildren();
    for (wxWindow* child : children)
        Visit(child, out);
}

} // namespace

std::vector<std::string> FindCutOffTexts(wxWindow* root)
{
    std::vector<std::string> out;
    if (root)
        Visit(root, out);
    return out;
}
