// Where the restoration page's buttons go: after their captions, not after
// the template. The anchors place every control for the page's size first;
// this then gives each button, switch and column the width its caption and
// picture need, so no caption is cut at the toolkit's default font however
// wide the page is (the template's widths were measured in another font).
#include <algorithm>
#include <numeric>
#include <vector>

#include "effectscleaning/RestorationPage.h"

namespace {

int Dlu(const CRestorationPage& page, int units)
{
    wxRect r(0, 0, units, 0);
    page.MapDialogRect(r);
    return r.width;
}

// The widths of `windows` in a row of `room` with `gap` between them: their
// best widths where the row has room for them; else their least widths
// (a skinned button without its picture) and the rest of the room shared
// in proportion to what each gave up; else their least widths shrunk in
// proportion (captions cut only where even those do not fit).
std::vector<int> RowWidths(const std::vector<wxWindow*>& windows, int gap, int room)
{
    std::vector<int> best, least;
    for (wxWindow* w : windows) {
        best.push_back(w->GetBestSize().x);
        const int min = w->GetMinSize().x;
        least.push_back(min > 0 ? std::min(min, best.back()) : best.back());
    }
    const int free = room - gap * int(windows.size() - 1);
    const int needBest = std::accumulate(best.begin(), best.end(), 0);
    const int needLeast = std::accumulate(least.begin(), least.end(), 0);
    if (needBest <= free)
        return best;
    std::vector<int> widths = least;
    if (needLeast <= free) {
        const std::int64_t spare = free - needLeast, given = needBest - needLeast;
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] += int(spare * (best[i] - least[i]) / given);
    } else if (needLeast > 0) {
        for (int& w : widths)
            w = std::max(0, int(std::int64_t(w) * std::max(free, 0) / needLeast));
    }
    return widths;
}

// Places `windows` in a row from `left`, each `widths[i]` wide.
void PlaceRow(const std::vector<wxWindow*>& windows, const std::vector<int>& widths, int left, int gap)
{
    for (std::size_t i = 0; i < windows.size(); ++i) {
        wxRect r = windows[i]->GetRect();
        r.x = left;
        r.width = widths[i];
        windows[i]->SetSize(r);
        left += widths[i] + gap;
    }
}

// The row's width with `gap` between the windows at their best widths.
int RowNeed(const std::vector<wxWindow*>& windows, int gap)
{
    int need = 0;
    for (wxWindow* w : windows)
        need += w->GetBestSize().x;
    return need + gap * int(windows.size() - 1);
}

// Gives `windows` (one column, stacked) the column's place.
void PlaceColumn(const std::vector<wxWindow*>& windows, int left, int width)
{
    for (wxWindow* w : windows) {
        wxRect r = w->GetRect();
        r.x = left;
        r.width = width;
        w->SetSize(r);
    }
}

} // namespace

void CRestorationPage::LayOutButtons()
{
    if (!m_hWnd)
        return;
    const auto items = [this](std::initializer_list<UINT> ids) {
        std::vector<wxWindow*> out;
        for (UINT id : ids)
            if (wxWindow* w = GetDlgItem(int(id)))
                out.push_back(w);
        return out;
    };
    wxWindow* wave = GetDlgItem(int(IDC_WAVE));
    if (!wave)
        return;
    const int left = wave->GetRect().x;
    const int right = wave->GetRect().GetRight() + 1;
    const int buttonGap = Dlu(*this, 2);
    const int columnGap = Dlu(*this, 5);

    // The tools under the display, from its left edge.
    const auto tools = items({IDC_PLAY_CURSOR, IDC_PLAY_ALL, IDC_STOP, IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_NOISE_ANALYSIS,
                              IDC_INTERPOLATE, IDC_REDETECT});
    PlaceRow(tools, RowWidths(tools, buttonGap, right - left), left, buttonGap);

    // The band below, from the right edge: further effects, tracks, the
    // settings buttons; the switches from the left; the faders between.
    struct Column {
        std::vector<wxWindow*> stack;   // title and list: the column's width
        std::vector<wxWindow*> buttons; // one row under the list
    };
    const Column effects{items({IDC_EFFECTS_TITLE, IDC_EFFECTS}), items({IDC_EFFECT_ADD, IDC_EFFECT_REMOVE, IDC_EFFECT_EDIT})};
    const Column tracks{items({IDC_TRACK_TITLE, IDC_TRACKS}), items({IDC_TRACK_ADD, IDC_TRACK_REMOVE, IDC_TRACK_EDIT})};
    int columnRight = right;
    for (const Column* c : {&effects, &tracks}) {
        int width = RowNeed(c->buttons, buttonGap);
        for (wxWindow* w : c->stack)
            width = std::max(width, w->GetRect().width); // the template's width at least
        const int columnLeft = columnRight - width;
        PlaceColumn(c->stack, columnLeft, width);
        PlaceRow(c->buttons, RowWidths(c->buttons, buttonGap, width), columnLeft, buttonGap);
        columnRight = columnLeft - columnGap;
    }
    const auto settings = items({IDC_DECLICKER_SETTINGS, IDC_DECRACKLER_SETTINGS, IDC_DECLIPPER_SETTINGS,
                                 IDC_DENOISER_SETTINGS});
    const auto switches = items({IDC_DECLICKER, IDC_DECRACKLER, IDC_DECLIPPER, IDC_DENOISER});
    const auto faders = items({IDC_DECLICKER_LEVEL, IDC_DECRACKLER_LEVEL, IDC_DECLIPPER_LEVEL, IDC_DENOISER_LEVEL});
    const auto widest = [](const std::vector<wxWindow*>& ws) {
        int w = 0;
        for (wxWindow* x : ws)
            w = std::max({w, x->GetBestSize().x, x->GetRect().width});
        return w;
    };
    const int settingsWidth = widest(settings);
    const int switchWidth = std::max(0, std::min(widest(switches), columnRight - left));
    // The faders keep a usable length; what they cannot give up the
    // switches and settings share.
    const int faderGap = Dlu(*this, 3);
    const int faderMin = Dlu(*this, 40);
    const int settingsLeft = std::max(columnRight - settingsWidth, left + switchWidth + faderGap + faderMin + faderGap);
    PlaceColumn(switches, left, switchWidth);
    PlaceColumn(settings, settingsLeft, std::max(0, std::min(settingsWidth, columnRight - settingsLeft)));
    const int faderLeft = left + switchWidth + faderGap;
    PlaceColumn(faders, faderLeft, std::max(0, settingsLeft - faderGap - faderLeft));
}
