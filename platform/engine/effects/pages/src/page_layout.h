#pragma once
// What an effect's page shows: the curve, the rows of parameters, the
// handles on the curve and what dragging them does, and any controls of its
// own. effect_page.cpp builds the layouts of the level, dynamics and tone
// effects; time_space_pages.cpp those of the time, pitch and space effects.
#include <functional>
#include <string>
#include <vector>

#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "engineeffects/effect_info.h"

class wxWindow;

namespace sv::fx {

// --- what a page shows -------------------------------------------------------

struct Plot {
    bool logX = false;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    const char* xUnit = "";
    const char* yUnit = "";
    bool diagonal = false;                  // draw y = x for reference
    std::function<double(const float*, double, int rateHz)> curve;
    // Curves that cost a filter design: every point of the plot at once.
    std::function<void(const float*, int rateHz, const double* xs, double* ys, int count)> batch = nullptr;
};

// A handle on the curve that the user can drag (EQ band, curve point).
struct Handle {
    double x, y;
};

struct PageLayout {
    const EffectInfo* info = nullptr;
    bool hasPlot = true;
    Plot plot;
    // Chooser entries (empty: no chooser) and the rows shown for a choice.
    std::function<std::vector<std::string>(const float*, int channels)> choices;
    std::function<std::vector<int>(const float*, int choice, int channels)> rows;
    // Handles on the plot for a choice, and what dragging handle h to (x, y)
    // sets; clicking where there is no handle calls add (may be null),
    // a right click on a handle calls remove (may be null).
    std::function<std::vector<Handle>(const float*, int choice)> handles;
    std::function<void(IEffectParameters*, int choice, int handle, double x, double y)> drag;
    std::function<int(IEffectParameters*, const float*, double x, double y)> add;
    std::function<void(IEffectParameters*, const float*, int handle)> remove;
    bool percentReadout = false; // the gain row also shows its linear %
    // Controls of the page's own on the line below the curve, for pages
    // without a chooser (may be null): made on `panel` at `top` for `effect`
    // (null before the page has one); `changed` redraws the curve and rows.
    std::function<void(wxWindow* panel, IAudioTransform* effect, int top, std::function<void()> changed)> extra = nullptr;
};

// The layouts of the time, pitch and space effects; false for another effect.
bool MakeTimeSpaceLayout(REFCLSID clsid, PageLayout& layout);

} // namespace sv::fx
