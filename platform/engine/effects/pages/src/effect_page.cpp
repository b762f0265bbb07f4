// One page class for every built-in effect: a curve of what the effect
// does, between the control library's value axes, above rows of the
// library's faders with typed values. What differs per effect (the
// curve, which rows show, what dragging the curve does) comes from a small
// description table below.
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcscreen.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "appui/window_control.h"
#include "com/class_factory.h"
#include "controls/controls.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "common/ITransformGUIConnect.h"
#include "effectpages/effect_pages.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/effect_params.h"
#include "engineeffects/page_ids.h"
#include "engineeffects/restoration.h"
#include "page_layout.h"

namespace sv::fx {

namespace {

// The sizes fit together: 8 + 2 * 276 gives the width of 560, and rows that start at 240 with five
// lines of 30 end at 390, inside the height of 400.
constexpr int kPageWidth = 560, kPageHeight = 400;
constexpr int kPlotHeight = 196;
// The value axis left of the curve and the one below it.
constexpr int kAxisWidth = 52, kAxisHeight = 38, kAxisOverhang = 12;
// The 44 pixels between the plot and the rows hold the chooser. Two columns of five lines take ten
// rows, which is what the graphic equalizer and the dynamic processor need; an eleventh row would
// start a third column outside the page.
constexpr int kRowsTop = kPlotHeight + 44, kRowHeight = 30, kRowsPerColumn = 5, kColumnWidth = 276;
// Faders work in whole steps from 0 to this number; ToSlider and FromSlider translate between a
// step and a parameter value.
constexpr int kSliderSteps = 1000;
const wxColour kPlotBack(0x1E, 0x28, 0x32), kGrid(0x3C, 0x4A, 0x58), kCurve(0x6C, 0xD0, 0xFF), kReference(0x70, 0x70, 0x70),
    kPoint(0xFF, 0xC8, 0x40);

// The numbers from `from` up to but without `to`, so the first index of the next band can serve as
// the end; empty when to is not above from.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Where the parts of a parameter row go, sized to the longest name, unit
// and choice of the effect at the toolkit's font, so that no text is cut.
struct RowMetrics {
    // These widths are minimums. MeasureRows only ever raises them, so a short-worded effect keeps
    // the standard page size.
    int label = 92;   // name
    int choice = 150; // drop-down list
    int unit = 29;    // unit after the value
    int column = kColumnWidth;
    int page = kPageWidth;
    static constexpr int kFader = 88, kValue = 60, kGap = 2;
    int FaderX() const { return label + kGap; }
    int ValueX() const { return FaderX() + kFader + kGap; }
    int UnitX() const { return ValueX() + kValue + 3; }
};

// Measures the texts on a screen DC, since no page window need exist yet when the page's size is
// asked for. With the starting widths a row takes 92 + 2 + 182 = 276 pixels, the column 284 and
// the page 8 + 2 * 284 = 576.
RowMetrics MeasureRows(const EffectInfo& info)
{
    RowMetrics m;
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    auto width = [&dc](const std::string& text) { return dc.GetTextExtent(wxString::FromUTF8(text)).x; };
    // The channel mixer names its rows by input.
    m.label = std::max(m.label, width("From input 8") + 8);
    for (const ParamInfo& p : info.params) {
        m.label = std::max(m.label, width(p.name) + 8);
        m.unit = std::max(m.unit, width(p.unit) + 4);
        if (p.kind == ParamKind::Choice && p.choices) {
            const std::string names = p.choices;
            for (std::size_t at = 0;;) {
                // Choice names come as one string separated by bars. At the last name bar is npos,
                // and npos - at exceeds what is left, so substr takes the rest of the string.
                const std::size_t bar = names.find('|', at);
                // Room for the list's button and its frame.
                m.choice = std::max(m.choice, width(names.substr(at, bar - at)) + 56);
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
        }
    }
    // A row holds either a drop-down list or fader, value and unit, so the wider of the two
    // decides the column.
    const int row = m.label + RowMetrics::kGap + std::max(m.choice, m.UnitX() - m.FaderX() + m.unit);
    m.column = std::max(m.column, row + 8);
    m.page = std::max(m.page, 8 + 2 * m.column);
    return m;
}

// Linear gain to dB. Zero and negative gains have no logarithm and become -200, which lies below
// every plot range that uses this function, so silence runs off the bottom.
double Db(double g) { return g > 0.0 ? 20.0 * std::log10(g) : -200.0; }

// Builds the description that CEffectPage works from: plot range and curve, visible rows, chooser
// names and what the mouse does. The class id must be one FindEffectInfo knows, since its result
// is used at once. The functions get the parameter values as an array indexed by parameter number.
PageLayout MakeLayout(REFCLSID clsid)
{
    PageLayout s;
    s.info = FindEffectInfo(clsid);
    const int n = static_cast<int>(s.info->params.size());
    // The default shows every parameter in table order; effects with a chooser replace it below.
    s.rows = [n](const float*, int, int) { return Range(0, n); };
    Plot& p = s.plot;
    if (clsid == CLSID_AdjustVolume) {
        // The values are, in order: logarithmic x, xMin, xMax, yMin, yMax, the two units, whether
        // to draw the dotted diagonal, the curve, and for some effects a batch form of it.
        p = {false, -60, 0, -60, 24, "dB in", "dB out", true,
             [](const float* v, double x, int) { return x + v[volume::kGainDb]; }};
        s.percentReadout = true;
    } else if (clsid == CLSID_VolumeCurve) {
        p = {false, 0, 1, -48, 24, "of the section", "dB", false,
             [](const float* v, double x, int) { return Db(VolumeCurveGainAt(v, x)); }};
        s.choices = [](const float* v, int) {
            std::vector<std::string> c;
            for (int k = 0; k < static_cast<int>(v[curve::kPointCount]); ++k) c.push_back("Point " + std::to_string(k + 1));
            return c;
        };
        // Three rows stand for up to 64 points: the count, then position and gain of the chosen
        // point.
        s.rows = [](const float*, int choice, int) {
            return std::vector<int>{curve::kPointCount, curve::PositionIndex(choice), curve::GainIndex(choice)};
        };
        // A point at -96 dB would lie far below the plot, so it is shown on the floor at -48,
        // where it can still be seen and grabbed.
        s.handles = [](const float* v, int) {
            std::vector<Handle> h;
            for (int k = 0; k < static_cast<int>(v[curve::kPointCount]); ++k)
                h.push_back({v[curve::PositionIndex(k)], std::max(-48.0f, v[curve::GainIndex(k)])});
            return h;
        };
        // The counterpart of the floor in handles: a point dragged to -47.5 dB or lower is stored
        // as -96, which means silence. Without this the plot could not reach silence, as its range
        // ends at -48.
        s.drag = [](IEffectParameters* e, int, int h, double x, double y) {
            e->SetParameter(curve::PositionIndex(h), static_cast<float>(x));
            e->SetParameter(curve::GainIndex(h), static_cast<float>(y <= -47.5 ? -96.0 : y));
        };
        // Appends the point in the first unused slot, whatever its position, so slots are not
        // sorted by position. With 3 points the count becomes 4, slot 3 is filled and 3 is
        // returned as the new handle; -1 means the curve is full.
        s.add = [](IEffectParameters* e, const float* v, double x, double y) {
            const int count = static_cast<int>(v[curve::kPointCount]);
            if (count >= curve::kMaxPoints) return -1;
            e->SetParameter(curve::kPointCount, static_cast<float>(count + 1));
            e->SetParameter(curve::PositionIndex(count), static_cast<float>(x));
            e->SetParameter(curve::GainIndex(count), static_cast<float>(y));
            return count;
        };
        // Refuses to go below two points. Otherwise the slots in use stay contiguous: removing
        // point 1 of 5 copies slot 4 into slot 1 and lowers the count to 4. If the last point
        // itself goes, the copy changes nothing.
        s.remove = [](IEffectParameters* e, const float* v, int h) {
            const int count = static_cast<int>(v[curve::kPointCount]);
            if (count <= 2) return;
            // The last point takes the removed one's place.
            e->SetParameter(curve::PositionIndex(h), v[curve::PositionIndex(count - 1)]);
            e->SetParameter(curve::GainIndex(h), v[curve::GainIndex(count - 1)]);
            e->SetParameter(curve::kPointCount, static_cast<float>(count - 1));
        };
    } else if (clsid == CLSID_Fades) {
        // A section of ten seconds stands for whatever the selection is.
        p = {false, 0, 10, -48, 0, "s (of a 10 s section)", "dB", false,
             [](const float* v, double x, int) { return Db(FadesGainAt(v, static_cast<std::int64_t>(x * 1000.0), 10000, 1000.0)); }};
    } else if (clsid == CLSID_ChannelMixer) {
        // A bar per input channel: its gain into the chosen output (the
        // page drops the bars the audio has no channels for).
        p = {false, 0.5, 2.5, -2, 2, "input channel", "gain into the output", false, nullptr};
        // Handles are made for all eight inputs. Those above the audio's channels fall outside the
        // plot: with two channels xMax is 2.5, and the third, at 3.0, lands at 1.25 times the
        // panel's width.
        s.handles = [](const float* v, int choice) {
            std::vector<Handle> h;
            for (int i = 0; i < mixer::kSize; ++i) h.push_back({i + 1.0, v[mixer::MatrixIndex(choice, i)]});
            return h;
        };
        // Only the height counts, because a handle's x is its input channel and the handle index
        // already names it.
        s.drag = [](IEffectParameters* e, int choice, int h, double, double y) {
            // Whole and half gains catch the drag.
            const double snapped = std::abs(y * 2.0 - std::round(y * 2.0)) < 0.06 ? std::round(y * 2.0) / 2.0 : y;
            // 0.98 doubles to 1.96, which is 0.04 from 2, so 1.0 is stored; 0.96 doubles to 1.92,
            // misses by 0.08 and stays as dragged. A gain is thus caught within 0.03 of a half
            // step.
            e->SetParameter(mixer::MatrixIndex(choice, h), static_cast<float>(snapped));
        };
        s.choices = [](const float*, int channels) {
            std::vector<std::string> c;
            for (int o = 0; o < channels; ++o) c.push_back("Output channel " + std::to_string(o + 1));
            return c;
        };
        // One row per input the audio has, taken from the chosen output's line of the matrix; for
        // output 1 (counted from 0) the parameters start at index 8.
        s.rows = [](const float*, int choice, int channels) {
            std::vector<int> r;
            for (int i = 0; i < channels; ++i) r.push_back(mixer::MatrixIndex(choice, i));
            return r;
        };
    } else if (clsid == CLSID_DynamicProcessor) {
        p = {false, -80, 0, -80, 12, "dB in", "dB out", true,
             [](const float* v, double x, int) { return DynamicsStaticCurveDb(v, x); }};
        // The handle rides on the curve at the threshold, so its height follows from knee and
        // make-up and is not a value of its own. That is why drag takes x and ignores y.
        s.handles = [](const float* v, int) {
            return std::vector<Handle>{{v[dynamics::kThresholdDb], DynamicsStaticCurveDb(v, v[dynamics::kThresholdDb])}};
        };
        s.drag = [](IEffectParameters* e, int, int, double x, double) { e->SetParameter(dynamics::kThresholdDb, static_cast<float>(x)); };
    } else if (clsid == CLSID_Limiter) {
        // This is the steady-state line, so look-ahead and release do not appear in it. With 6 dB
        // of input gain and a ceiling of -1, an input of -10 gives -4, and one of -3 would give 3
        // but stops at -1.
        p = {false, -36, 0, -36, 0, "dB in", "dB out", true, [](const float* v, double x, int) {
                 return std::min<double>(x + v[limiter::kInputGainDb], v[limiter::kCeilingDb]);
             }};
    } else if (clsid == CLSID_MultibandCompressor) {
        // Entry 0 holds what the bands share, so band b stands at entry b + 1; rows and CurveAt
        // subtract that one again.
        s.choices = [](const float* v, int) {
            std::vector<std::string> c{"Crossovers and output"};
            for (int b = 0; b < 3 + static_cast<int>(v[multiband::kBandsChoice]); ++b) c.push_back("Band " + std::to_string(b + 1));
            return c;
        };
        s.rows = [](const float* v, int choice, int) {
            if (choice == 0) {
                std::vector<int> r{multiband::kBandsChoice};
                // There is one crossover fewer than bands: 3 + n bands have 2 + n crossovers.
                for (int k = 0; k < 2 + static_cast<int>(v[multiband::kBandsChoice]); ++k) r.push_back(multiband::kCrossover1Hz + k);
                r.push_back(multiband::kOutputDb);
                r.push_back(multiband::kKneeDb);
                return r;
            }
            // The five fields of one band lie side by side. Entry 2 is band 1, whose parameters
            // run from BandIndex(1, 0) = 10 to 14.
            return Range(multiband::BandIndex(choice - 1, 0), multiband::BandIndex(choice, 0));
        };
        p = {false, -60, 0, -60, 12, "dB in", "dB out", true, nullptr};
        // The curve function is not told which entry is chosen, so CEffectPage::CurveAt computes
        // this curve itself.
        s.plot.curve = nullptr; // set per choice in the page
    } else if (clsid == CLSID_Distortion) {
        // Drive is applied before the shaper and the output gain after the mix. At a mix of 50 %
        // the curve lies halfway between the straight input and the shaped one.
        p = {false, -1, 1, -1.2, 1.2, "in", "out", true, [](const float* v, double x, int) {
                 const double drive = std::pow(10.0, v[distortion::kDriveDb] / 20.0);
                 const double mix = v[distortion::kMixPercent] / 100.0;
                 const double wet = DistortionShape(static_cast<int>(v[distortion::kShape]), x * drive);
                 return (x + (wet - x) * mix) * std::pow(10.0, v[distortion::kOutputDb] / 20.0);
             }};
    } else if (clsid == CLSID_Equalizer) {
        // The batch form matters here: a single-frequency call designs the filters anew, and a
        // paint asks for one frequency per pixel column.
        p = {true, 20, 20000, -24, 24, "Hz", "dB", false,
             [](const float* v, double x, int rate) { return EqualizerResponseDb(v, x, rate); },
             [](const float* v, int rate, const double* xs, double* ys, int n) { EqualizerResponseDb(v, rate, xs, ys, n); }};
        s.choices = [](const float*, int) {
            std::vector<std::string> c;
            c.reserve(eq::kBands + 2);
            for (int b = 0; b < eq::kBands; ++b) c.emplace_back("Band " + std::to_string(b + 1));
            c.emplace_back("Graphic (octaves)");
            c.emplace_back("Output");
            return c;
        };
        // Entries 0 to 7 are the parametric bands with five rows each, entry 8 the ten octave
        // faders, entry 9 the output level.
        s.rows = [](const float*, int choice, int) {
            if (choice < eq::kBands) return Range(eq::BandIndex(choice, 0), eq::BandIndex(choice + 1, 0));
            if (choice == eq::kBands) return Range(eq::GraphicIndex(0), eq::GraphicIndex(eq::kGraphicBands));
            return std::vector<int>{eq::kOutputDb};
        };
        // A parametric band has one handle at its frequency and gain, the graphic entry has ten at
        // fixed centres, and the output entry none, so clicks there do nothing.
        s.handles = [](const float* v, int choice) {
            std::vector<Handle> h;
            if (choice < eq::kBands) {
                h.push_back({v[eq::BandIndex(choice, eq::kFreqHz)], v[eq::BandIndex(choice, eq::kGainDb)]});
            } else if (choice == eq::kBands) {
                for (int g = 0; g < eq::kGraphicBands; ++g) h.push_back({eq::GraphicCentreHz(g), v[eq::GraphicIndex(g)]});
            }
            return h;
        };
        s.drag = [](IEffectParameters* e, int choice, int h, double x, double y) {
            if (choice < eq::kBands) {
                e->SetParameter(eq::BandIndex(choice, eq::kFreqHz), static_cast<float>(x));
                e->SetParameter(eq::BandIndex(choice, eq::kGainDb), static_cast<float>(y));
                // Moving a band's handle also switches the band on, since the response would
                // otherwise not follow the drag.
                e->SetParameter(eq::BandIndex(choice, eq::kEnabled), 1.0f);
            } else if (choice == eq::kBands) {
                // A graphic band's centre is fixed, so just the gain is taken.
                e->SetParameter(eq::GraphicIndex(h), static_cast<float>(y));
            }
        };
    } else if (clsid == CLSID_StereoEnhancer) {
        // Scaling the side signal scales the pan by the same factor: at 150 % a pan of 0.5 becomes
        // 0.75, and one of 0.8 would be 1.2 and is held at 1.
        p = {false, -1, 1, -1, 1, "pan in", "pan out", true, [](const float* v, double x, int) {
                 return std::clamp(x * v[stereo::kWidthPercent] / 100.0, -1.0, 1.0);
             }};
    } else if (clsid == CLSID_PhonoFilter) {
        p = {true, 20, 20000, -24, 24, "Hz", "dB", false,
             [](const float* v, double x, int rate) { return PhonoResponseDb(v, x, rate); },
             [](const float* v, int rate, const double* xs, double* ys, int n) { PhonoResponseDb(v, rate, xs, ys, n); }};
    } else if (clsid == CLSID_SignalGenerator) {
        // Two cycles of the waveform at its level, without regard to the frequency. A level of
        // -120 dB or less is drawn as a flat line.
        p = {false, 0, 2, -1.1, 1.1, "cycles", "", false, [](const float* v, double x, int) {
                 const double level = v[generator::kLevelDb] <= -120.0f ? 0.0 : std::pow(10.0, v[generator::kLevelDb] / 20.0);
                 const double t = x - std::floor(x);
                 double y = 0.0;
                 switch (static_cast<int>(v[generator::kWaveform])) {
                 // A sweep is drawn as a plain sine.
                 case 0:
                 case 6: y = std::sin(2.0 * std::numbers::pi * t); break;
                 case 1: y = t < 0.5 ? 1.0 : -1.0; break;
                 // Rises from -1 at t = 0 to 1 at t = 0.5 and falls back to -1 at t = 1; both
                 // halves give 1 at the middle, so there is no jump.
                 case 2: y = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; break;
                 case 3: y = 2.0 * t - 1.0; break;
                 // A product of two fast sines stands for both noises. It depends on x alone, so
                 // the picture is the same at every repaint instead of flickering.
                 case 4:
                 case 5: y = std::sin(x * 977.0) * std::sin(x * 131.0); break;
                 default: y = 0.0;
                 }
                 return y * level;
             }};
    } else if (clsid == CLSID_NoiseReduction) {
        p = {false, -10, 40, -60, 3, "dB above the noise", "dB gain", false,
             [](const float* v, double x, int) { return DenoiseGainDb(v, x); }};
    } else if (clsid == CLSID_ClickFilter) {
        // The curve is the threshold for an event of each length. Where no part of the filter
        // takes such events the threshold is infinite and 1000 stands in for it, far above the
        // plot's top of 20.
        p = {false, 0, 5, 0, 20, "ms event length", "threshold", false, [](const float* v, double x, int) {
                 const double t = DeclickThreshold(v, x);
                 return std::isfinite(t) ? t : 1e3;
             }};
    } else if (clsid == CLSID_Declipper) {
        // A step: 1 where a sample counts as clipped, 0 below. The fraction is converted to dB to
        // match the axis, so a fraction of 0.95 puts the step at about -0.45 dB.
        p = {false, -1, 0, 0, 1.2, "dB below the clip level", "repaired", false, [](const float* v, double x, int) {
                 return x >= 20.0 * std::log10(DeclipDetectFraction(v)) ? 1.0 : 0.0;
             }};
    } else if (clsid == CLSID_HighFrequencyRebirth) {
        p = {true, 1000, 22000, -60, 6, "Hz", "dB added", false,
             [](const float* v, double x, int rate) { return HfRebirthResponseDb(v, x, rate); }};
        s.handles = [](const float* v, int) { return std::vector<Handle>{{v[hfrebirth::kCutoffHz], v[hfrebirth::kLevelDb]}}; };
        s.drag = [](IEffectParameters* e, int, int, double x, double y) {
            e->SetParameter(hfrebirth::kCutoffHz, static_cast<float>(x));
            e->SetParameter(hfrebirth::kLevelDb, static_cast<float>(y));
        };
    } else {
        // Effects not handled above are described by MakeTimeSpaceLayout, which finds info and the
        // default rows already set.
        MakeTimeSpaceLayout(clsid, s);
    }
    return s;
}

// --- slider mapping -----------------------------------------------------------

int ToSlider(const ParamInfo& p, float v)
{
    // The share of the range, 0 to 1. A logarithmic parameter gives equal travel to equal ratios:
    // from 20 to 20000 a value of 200 is one third of the way, step 333. A minimum of 0 has no
    // logarithm, so such a range falls back to linear travel.
    double t;
    if (p.kind == ParamKind::Log && p.minValue > 0.0f)
        t = std::log(v / p.minValue) / std::log(p.maxValue / p.minValue);
    else
        t = (v - p.minValue) / (p.maxValue - p.minValue);
    return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * kSliderSteps));
}

// The inverse of ToSlider, exact only to one step: over 20 to 20000 step 333 gives about 199.5,
// not 200. Values between the steps are reached by typing.
float FromSlider(const ParamInfo& p, int pos)
{
    const double t = pos / static_cast<double>(kSliderSteps);
    if (p.kind == ParamKind::Log && p.minValue > 0.0f) return static_cast<float>(p.minValue * std::pow(p.maxValue / p.minValue, t));
    return static_cast<float>(p.minValue + t * (p.maxValue - p.minValue));
}

// Choices and toggles are printed whole; others get fewer decimals as they grow, so that the text
// fits its field: 2.00, 150.0, 1500.
std::string FormatValue(const ParamInfo& p, float v)
{
    char text[32];
    if (p.kind == ParamKind::Choice || p.kind == ParamKind::Toggle) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v)); // counts are whole
        return text;
    }
    const double a = std::abs(v);
    std::snprintf(text, sizeof text, a >= 1000 ? "%.0f" : a >= 100 ? "%.1f" : "%.2f", static_cast<double>(v));
    return text;
}

// A typed value; "50%" for a decibel parameter means 50 % of the level.
bool ParseValue(const ParamInfo& p, const std::string& text, float& value)
{
    // Spaces go first, so "-6 dB" is read as "-6dB": strtod stops at "dB", which is accepted
    // because it equals the parameter's unit. Any other remainder is refused, and value is left
    // untouched on failure.
    std::string t = text;
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    bool percent = false;
    if (!t.empty() && t.back() == '%') {
        percent = true;
        t.pop_back();
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || (end && *end && std::string(end) != p.unit)) return false;
    // strtod also reads words such as "inf" and "nan", which must not reach the effect.
    if (!std::isfinite(v)) return false;
    // 50 % becomes 20 * log10(0.5), about -6.02 dB. Zero or less has no level in dB and is
    // refused. For other units the percent sign is dropped and the number taken as it is.
    if (percent && std::string(p.unit) == "dB") {
        if (v <= 0.0) return false;
        value = static_cast<float>(20.0 * std::log10(v / 100.0));
    } else {
        value = static_cast<float>(v);
    }
    return true;
}

// --- the page --------------------------------------------------------------------

class CEffectPage;

// The curve panel: draws the plot and forwards mouse drags to the page.
class PlotPanel final : public wxPanel {
public:
    // The panel keeps a plain pointer to the page, which destroys its window in Deactivate and so
    // before it goes itself. wxWidgets owns the panel through its parent.
    PlotPanel(wxWindow* parent, CEffectPage* page, const wxPoint& pos, const wxSize& size);
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& event);

    double XAt(int px) const;
    double YAt(int py) const;
    int PxOf(double x) const;
    int PyOf(double y) const;

private:
    CEffectPage* page_;
    // Index of the handle held by the left button, -1 when none; it refers to the list that the
    // layout's handles function returns.
    int dragging_ = -1;
};

// One visible parameter. Its kind decides which pointers are set: choice, or check, or fader with
// value and unit, so users test a pointer before using it. The widgets belong to the page's panel;
// the row owns a reference only to the fader.
struct Row {
    int param = -1;
    wxStaticText* name = nullptr;
    CComPtr<IFaderCtrl> fader;
    wxChoice* choice = nullptr;
    wxCheckBox* check = nullptr;
    wxTextCtrl* value = nullptr;
    wxStaticText* unit = nullptr;
};

// Serves every effect by following its PageLayout. The effect holds the truth and values_ is a
// copy: an edit from a widget or the plot goes to params_, then ReadValues fetches everything
// back, and RefreshAll or Rebuild brings widgets and plot in line. The window exists between
// Activate and Deactivate, while the effect is attached separately by SetObjects, so either may be
// absent.
class CEffectPage final : public CComObject<CEffectPage, IPropertyPage> {
public:
    explicit CEffectPage(REFCLSID effect) : layout_(MakeLayout(effect)) {}
    // The panel's event handlers hold this object's address, so the window must go before the
    // object does.
    ~CEffectPage() override { Deactivate(); }

    static HRESULT CreateFor(REFCLSID effect, REFIID riid, void** ppv)
    {
        // The local pointer keeps the page alive during QueryInterface, which gives the caller a
        // reference of its own.
        CComPtr<CEffectPage> page(new CEffectPage(effect));
        return page->QueryInterface(riid, ppv);
    }

    HRESULT SetObjects(ULONG count, IUnknown** objects) override
    {
        // A page edits one effect at a time; a count of 0 detaches it.
        if (count > 1) return E_INVALIDARG;
        if (transform_) {
            // The old effect is told to let go before its pointer is dropped, with the same
            // interface pointer that was given to Connect.
            if (auto connect = transform_.As<ITransformGUIConnect>()) connect->Disconnect(static_cast<IPropertyPage*>(this));
        }
        transform_ = nullptr;
        params_ = nullptr;
        if (count == 0) return S_OK;
        if (!objects || !objects[0]) return E_POINTER;
        CComPtr<IUnknown> object(objects[0]);
        CComPtr<IAudioTransform> transform = object.As<IAudioTransform>();
        CComPtr<IEffectParameters> params = object.As<IEffectParameters>();
        // Both interfaces are needed. On refusal the former effect is already detached, so the
        // page is left without one.
        if (!transform || !params) return E_NOINTERFACE;
        transform_ = transform;
        params_ = params;
        // The connection is optional: an effect without this interface can still be edited, and
        // rate and channel count keep the values they had, 44100 and 2 at first.
        if (auto connect = transform_.As<ITransformGUIConnect>()) {
            IUnknown* back = nullptr;
            if (SUCCEEDED(connect->Connect(static_cast<IPropertyPage*>(this), &back)) && back) back->Release();
            // The page has no use for the interface handed back, so its reference is released at
            // once.
            LONG rate = 0;
            SHORT channels = 0;
            if (SUCCEEDED(connect->GetFormat(&rate, &channels)) && rate > 0) {
                rate_ = static_cast<int>(rate);
                // Held to 1..8 because the mixer's matrix has eight inputs and outputs and the
                // channel count decides which of its parameters get rows.
                channels_ = std::clamp<int>(channels, 1, mixer::kSize);
            }
        }
        // Room for one bar per channel, centred on whole numbers: six channels give an axis from
        // 0.5 to 6.5. The test compares addresses, not contents, so the effect's info must point
        // to this very constant.
        if (layout_.info->clsid == &CLSID_ChannelMixer) layout_.plot.xMax = channels_ + 0.5;
        ReadValues();
        if (window_) Rebuild();
        return S_OK;
    }

    HRESULT GetPageInfo(PROPPAGEINFO* info) override
    {
        if (!info) return E_POINTER;
        info->pszTitle = SysAllocString(layout_.info->name);
        // The width comes from the measured texts. A layout without a plot drops the plot's height
        // and asks for 400 - 196 = 204.
        info->size = {Metrics().page, layout_.hasPlot ? kPageHeight : kPageHeight - kPlotHeight};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        return S_OK;
    }

    HRESULT Activate(wxWindow* parent, const RECT* rect, BOOL) override
    {
        if (!parent || !rect) return E_POINTER;
        // A second Activate replaces the window instead of leaving two behind.
        Deactivate();
        auto* panel = new wxPanel(parent, wxID_ANY, wxPoint(rect->left, rect->top),
                                  wxSize(rect->right - rect->left, rect->bottom - rect->top), wxTAB_TRAVERSAL);
        window_ = panel;
        // The faders report moves (1) and the value let go at (2).
        panel->Bind(SV_EVT_CONTROL, [this](CControlEvent& e) {
            // Control events from the whole panel arrive here, and the window id tells which
            // parameter is meant: id 1003 is parameter 3. Whatever is not a fader move of a known
            // parameter is passed on.
            const int k = e.GetId() - kFaderId;
            if (k < 0 || k >= static_cast<int>(layout_.info->params.size()) || (e.m_dispid != 1 && e.m_dispid != 2) ||
                e.m_args.empty()) {
                e.Skip();
                return;
            }
            const ParamInfo& info = layout_.info->params[static_cast<std::size_t>(k)];
            float v = FromSlider(info, static_cast<int>(e.m_args[0].lVal));
            // A choice parameter without names is shown on a fader, whose steps fall between whole
            // numbers, so the value is rounded before it is sent.
            if (info.kind == ParamKind::Choice) v = std::round(v);
            SetValue(k, v, true);
        });
        panel->Bind(wxEVT_DESTROY, [this, panel](wxWindowDestroyEvent& e) {
            // Destroy events of child widgets travel up to the panel too, and Rebuild destroys
            // many. Just the panel's own end may clear the pointers, which covers a parent that
            // destroys the page's window by itself.
            if (e.GetEventObject() == panel) {
                rows_.clear();
                xAxis_ = yAxis_ = nullptr;
                plot_ = nullptr;
                chooser_ = nullptr;
                readout_ = nullptr;
            }
            e.Skip();
        });
        Rebuild();
        return S_OK;
    }

    HRESULT Deactivate() override
    {
        // The weak reference is null if the parent has already destroyed the panel, so it is not
        // destroyed twice.
        if (wxWindow* w = window_.get()) w->Destroy();
        window_ = nullptr;
        // Cleared here too, so that no pointer to a destroyed widget remains, whenever the destroy
        // event arrives. Clearing the rows also releases their faders.
        rows_.clear();
        xAxis_ = yAxis_ = nullptr;
        plot_ = nullptr;
        chooser_ = nullptr;
        readout_ = nullptr;
        return S_OK;
    }

    HRESULT Show(UINT command) override
    {
        wxWindow* w = window_.get();
        if (!w) return E_UNEXPECTED;
        // Any command other than SW_SHOW hides the page.
        if (command == SW_SHOW) {
            const bool wasShown = w->IsShown();
            w->Show(true);
            // A visible page told to show again refreshes from the effect.
            if (wasShown) {
                ReadValues();
                RefreshAll();
            }
        } else {
            w->Show(false);
        }
        return S_OK;
    }

    HRESULT Move(const RECT* rect) override
    {
        if (!rect) return E_POINTER;
        if (wxWindow* w = window_.get()) w->SetSize(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        return S_OK;
    }
    HRESULT IsPageDirty() override { return S_FALSE; }
    // Takes a value typed into a field that has not been committed yet.
    HRESULT Apply() override
    {
        if (!params_) return E_UNEXPECTED;
        // SetValue can be called inside this loop because it does not change rows_ directly: an
        // edit that needs other rows queues the rebuild for later.
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const Row& row = rows_[i];
            if (!row.value) continue;
            const ParamInfo& info = layout_.info->params[static_cast<std::size_t>(row.param)];
            float typed, held;
            if (ParseValue(info, row.value->GetValue().utf8_string(), typed) &&
                SUCCEEDED(params_->GetParameter(row.param, &held)) && typed != held)
                SetValue(row.param, typed, true);
        }
        return S_OK;
    }

    wxWindow* Window() const { return window_.get(); }

    // For the plot.
    const PageLayout& Layout() const { return layout_; }
    const float* Values() const { return values_.data(); }
    int Rate() const { return rate_; }
    int Choice() const { return choice_; }
    // The plotted value at x from the current values. The multiband compressor and the mixer are
    // handled here because their curves depend on the chooser; a layout without a curve gives 0.
    double CurveAt(double x) const
    {
        if (layout_.info->clsid == &CLSID_MultibandCompressor) {
            const float* v = values_.data();
            // Entry 0 of the chooser is no band, so the first band's curve is shown with it.
            const int band = std::max(0, choice_ - 1);
            return x + CompressorGainDb(x, v[multiband::BandIndex(band, multiband::kThresholdDb)],
                                        v[multiband::BandIndex(band, multiband::kRatio)], v[multiband::kKneeDb]) +
                   v[multiband::BandIndex(band, multiband::kGainDb)] + v[multiband::kOutputDb];
        }
        if (layout_.info->clsid == &CLSID_ChannelMixer) {
            // Turns the curve into bars 0.6 wide around whole numbers: x = 1.2 rounds to input 0
            // and gives its gain, while x = 1.4 is 0.4 away and gives 0, the gap between the bars.
            const int input = static_cast<int>(std::lround(x)) - 1;
            if (input < 0 || input >= channels_ || std::abs(x - (input + 1)) > 0.3) return 0.0;
            return values_[static_cast<std::size_t>(mixer::MatrixIndex(choice_, input))];
        }
        return layout_.plot.curve ? layout_.plot.curve(values_.data(), x, rate_) : 0.0;
    }
    // Fills ys for the whole width in one go, so a layout with a batch form prepares its filters
    // once per paint.
    void Curve(const double* xs, double* ys, int count) const
    {
        if (layout_.plot.batch) {
            layout_.plot.batch(values_.data(), rate_, xs, ys, count);
            return;
        }
        for (int i = 0; i < count; ++i) ys[i] = CurveAt(xs[i]);
    }
    void DragHandle(int handle, double x, double y)
    {
        if (!params_ || !layout_.drag) return;
        layout_.drag(params_, choice_, handle, x, y);
        // The rows stay during a drag; rebuilding them at every mouse move would destroy and
        // create widgets continuously.
        AfterEdit(true);
    }
    int AddHandle(double x, double y)
    {
        if (!params_ || !layout_.add) return -1;
        const int h = layout_.add(params_, values_.data(), x, y);
        // The new point becomes the chosen one before the rows are rebuilt, so they show it and
        // the following SelectHandle finds nothing to do. A full curve gives -1 and keeps the
        // choice.
        if (h >= 0) choice_ = h;
        AfterEdit(false);
        return h;
    }
    void RemoveHandle(int h)
    {
        if (!params_ || !layout_.remove) return;
        layout_.remove(params_, values_.data(), h);
        // Removing a point moves another into its slot, so the old choice could now mean a
        // different point; the first one is chosen instead.
        choice_ = 0;
        AfterEdit(false);
    }
    void SelectHandle(int h)
    {
        // On pages whose chooser names the handles (curve points), a click
        // picks the matching rows.
        if (layout_.info->clsid == &CLSID_VolumeCurve && h != choice_) {
            choice_ = h;
            Rebuild();
        }
    }

private:
    // Every value starts at its default, so a page without an effect shows the defaults. The array
    // always has one entry per parameter, which lets the layout functions index it unchecked.
    void ReadValues()
    {
        values_.assign(layout_.info->params.size(), 0.0f);
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i] = layout_.info->params[i].defaultValue;
            if (params_) params_->GetParameter(static_cast<LONG>(i), &values_[i]);
        }
    }

    void AfterEdit(bool keepRows)
    {
        ReadValues();
        if (keepRows) RefreshAll();
        else Rebuild();
    }

    // Makes chooser and rows anew for the current choice and values. It walks a copy of the child
    // list, since destroying a child takes it out of the live one. It must not run from an event
    // of a widget it destroys; such callers use CallAfterRebuild.
    void Rebuild()
    {
        wxWindow* panel = window_.get();
        if (!panel) return;
        // Everything but the plot goes: a drag on the plot may be what asked
        // for the new rows, and its handler is still running.
        for (wxWindow* child : wxWindowList(panel->GetChildren()))
            if (child != plot_ && child != xAxis_ && child != yAxis_) child->Destroy();
        // The widgets behind these pointers have just been destroyed, so they are dropped before
        // anything can refresh through them.
        rows_.clear();
        chooser_ = nullptr;
        readout_ = nullptr;
        int top = 8;
        if (layout_.hasPlot) {
            if (!plot_) {
                // The curve between a value axis on its left and one below.
                const int plotX = 8 + kAxisWidth, plotY = top + 4;
                // With a page 560 wide the plot is 560 - 60 - 16 = 484 by 196 - 8 - 38 = 150
                // pixels. The axes reach 12 pixels past it at both ends, leaving room for the
                // outermost labels.
                const int plotW = Metrics().page - plotX - 16, plotH = kPlotHeight - 8 - kAxisHeight;
                yAxis_ = MakeAxis(panel, false, wxRect(8, plotY - kAxisOverhang, kAxisWidth, plotH + 2 * kAxisOverhang));
                xAxis_ = MakeAxis(panel, true,
                                  wxRect(plotX - kAxisOverhang, plotY + plotH, plotW + 2 * kAxisOverhang, kAxisHeight));
                plot_ = new PlotPanel(panel, this, wxPoint(plotX, plotY), wxSize(plotW, plotH));
            }
            top = kPlotHeight + 8;
        }
        if (layout_.choices) {
            const auto names = layout_.choices(values_.data(), channels_);
            if (!names.empty()) {
                // The list may have become shorter, for instance after the number of bands or
                // points was lowered, so the old choice is pulled back to the last entry.
                choice_ = std::clamp(choice_, 0, static_cast<int>(names.size()) - 1);
                chooser_ = new wxChoice(panel, kChooserId, wxPoint(8, top), wxSize(200, -1));
                for (const auto& n : names) chooser_->Append(wxString::FromUTF8(n));
                chooser_->SetSelection(choice_);
                chooser_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
                    choice_ = e.GetSelection();
                    CallAfterRebuild();
                });
            }
        }
        // A layout may add widgets of its own. It gets the effect, null when none is attached, and
        // a callback to run after it has changed something.
        if (layout_.extra) layout_.extra(panel, transform_.Get(), top, [this] {
            ReadValues();
            RefreshAll();
        });
        if (layout_.percentReadout) readout_ = new wxStaticText(panel, wxID_ANY, "", wxPoint(230, top + 4));
        const int rowsTop = layout_.hasPlot ? kRowsTop : top + 36;
        const auto params = layout_.rows(values_.data(), choice_, channels_);
        for (std::size_t r = 0; r < params.size(); ++r) {
            const int k = params[r];
            const ParamInfo& p = layout_.info->params[static_cast<std::size_t>(k)];
            const int column = static_cast<int>(r) / kRowsPerColumn, line = static_cast<int>(r) % kRowsPerColumn;
            const RowMetrics& m = Metrics();
            const int x = 8 + column * m.column, y = rowsTop + line * kRowHeight;
            Row row;
            row.param = k;
            std::string label = p.name;
            // The mixer's parameter number holds output and input together; the remainder by 8 is
            // the input. Parameter 10 is output 1, input 2, and reads "From input 3".
            if (layout_.info->clsid == &CLSID_ChannelMixer)
                label = "From input " + std::to_string(k % mixer::kSize + 1);
            row.name = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(label), wxPoint(x, y + 4), wxSize(m.label, -1),
                                        wxST_ELLIPSIZE_END);
            row.name->SetToolTip(wxString::FromUTF8(label));
            if (p.kind == ParamKind::Choice && p.choices) {
                row.choice = new wxChoice(panel, kFaderId + k, wxPoint(x + m.FaderX(), y), wxSize(m.choice, -1));
                std::string names = p.choices;
                std::size_t at = 0;
                while (true) {
                    const std::size_t bar = names.find('|', at);
                    row.choice->Append(wxString::FromUTF8(names.substr(at, bar - at)));
                    if (bar == std::string::npos) break;
                    at = bar + 1;
                }
                // The names stand in the order of their values, so the list's index is the
                // parameter value.
                row.choice->Bind(wxEVT_CHOICE, [this, k](wxCommandEvent& e) { SetValue(k, static_cast<float>(e.GetSelection()), false); });
            } else if (p.kind == ParamKind::Toggle) {
                row.check = new wxCheckBox(panel, kFaderId + k, "", wxPoint(x + m.FaderX(), y + 3));
                row.check->Bind(wxEVT_CHECKBOX, [this, k](wxCommandEvent& e) { SetValue(k, e.IsChecked() ? 1.0f : 0.0f, false); });
            } else {
                row.fader = MakeFader(panel, kFaderId + k, wxRect(x + m.FaderX(), y + 2, RowMetrics::kFader, 22));
                row.value = new wxTextCtrl(panel, kValueId + k, "", wxPoint(x + m.ValueX(), y), wxSize(RowMetrics::kValue, -1), wxTE_PROCESS_ENTER);
                auto commit = [this, k]() {
                    const ParamInfo& info = layout_.info->params[static_cast<std::size_t>(k)];
                    // The row is looked up by parameter number at the time of the event, as the
                    // rows may have been made anew since this function was bound.
                    for (Row& rr : rows_) {
                        if (rr.param != k || !rr.value) continue;
                        float v;
                        if (ParseValue(info, rr.value->GetValue().utf8_string(), v)) SetValue(k, v, true);
                        else RefreshAll(); // a bad entry goes back to the value
                    }
                };
                row.value->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
                // Leaving the field commits it like the Enter key. Skip passes the event on,
                // because the native text control has to see the loss of focus itself.
                row.value->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
                    commit();
                    e.Skip();
                });
                row.unit = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(p.unit), wxPoint(x + m.UnitX(), y + 4));
            }
            rows_.push_back(row);
        }
        // The widgets were created without values; this puts the current ones in and repaints the
        // plot.
        RefreshAll();
    }

    static OLE_COLOR ColourRef(const wxColour& c)
    {
        // Red goes into the lowest byte and blue into the third, so kPlotBack (1E, 28, 32) becomes
        // 0x0032281E.
        return static_cast<OLE_COLOR>(c.Red()) | (static_cast<OLE_COLOR>(c.Green()) << 8) |
               (static_cast<OLE_COLOR>(c.Blue()) << 16);
    }

    // A horizontal fader of the control library over the slider steps.
    static CComPtr<IFaderCtrl> MakeFader(wxWindow* panel, int id, const wxRect& rect)
    {
        // Null results are passed along instead of failing: without a hosted control or its
        // interface the row has no fader, and its text field still works.
        wxWindow* w = CreateHostedControl(CLSID_FaderCtrl, panel, id, rect);
        if (!w) return nullptr;
        CComPtr<IUnknown> control = GetHostedControl(w);
        CComPtr<IFaderCtrl> fader = control ? control.As<IFaderCtrl>() : nullptr;
        if (CComPtr<IFaderStyle> style = control ? control.As<IFaderStyle>() : nullptr) {
            style->SetOrientation(FADER_HORIZONTAL);
            style->SetMinimum(0);
            style->SetStep(kSliderSteps / 100);
        }
        if (fader) {
            fader->SetMaximum(kSliderSteps);
            fader->SetBackColor(ColourRef(panel->GetBackgroundColour()));
        }
        return fader;
    }

    // A value axis of the control library for one side of the plot, with
    // the plot's range and unit.
    wxWindow* MakeAxis(wxWindow* panel, bool horizontal, const wxRect& rect)
    {
        wxWindow* w = CreateHostedControl(CLSID_ValueAxisCtrl, panel, wxID_ANY, rect);
        CComPtr<IUnknown> control = w ? GetHostedControl(w) : nullptr;
        CComPtr<IValueAxisCtrl> axis = control ? control.As<IValueAxisCtrl>() : nullptr;
        CComPtr<IValueAxisRange> range = control ? control.As<IValueAxisRange>() : nullptr;
        // The window is returned even without these interfaces, so the page can still place and
        // keep it; TickFractions then finds no ticks and the plot has no grid on that side.
        if (!axis || !range) return w;
        const Plot& p = layout_.plot;
        axis->SetHorizontal(horizontal ? 1 : 0);
        axis->SetAxisStyle(1);
        axis->SetLogarithmic(horizontal && p.logX ? 1 : 0);
        range->SetRange(horizontal ? p.xMin : p.yMin, horizontal ? p.xMax : p.yMax);
        if (horizontal) {
            // The margins equal the overhang given to the axis in Rebuild, so the ends of its
            // scale fall on the edges of the plot.
            axis->SetMarginLeft(kAxisOverhang);
            axis->SetMarginRight(kAxisOverhang);
        } else {
            axis->SetMarginTop(kAxisOverhang);
            axis->SetMarginBottom(kAxisOverhang);
        }
        axis->SetBackColor(ColourRef(panel->GetBackgroundColour()));
        axis->SetForeColor(ColourRef(panel->GetForegroundColour()));
        // The caption string is allocated here for the call and freed right after it.
        BSTR caption = SysAllocString(horizontal ? p.xUnit : p.yUnit);
        axis->SetCaption(caption);
        SysFreeString(caption);
        return w;
    }

public:
    // Where the grid lines of one side of the plot go: the ticks of the axis
    // on that side, as fractions of a lane of `length` pixels.
    std::vector<double> TickFractions(bool horizontal, int length) const
    {
        std::vector<double> out;
        wxWindow* w = horizontal ? xAxis_ : yAxis_;
        CComPtr<IUnknown> control = w ? GetHostedControl(w) : nullptr;
        CComPtr<IValueAxisRange> range = control ? control.As<IValueAxisRange>() : nullptr;
        LONG count = 0;
        // Asked twice: first without a buffer to learn the count, then to fill it. No axis, a
        // failure or no ticks give an empty list, and the final resize keeps as many as the second
        // call reported.
        if (!range || FAILED(range->GetTickFractions(length, nullptr, 0, &count)) || count <= 0) return out;
        out.resize(static_cast<std::size_t>(count));
        range->GetTickFractions(length, out.data(), count, &count);
        out.resize(static_cast<std::size_t>(std::max<LONG>(0, count)));
        return out;
    }

private:
    // Queues the rebuild until the running event has ended. The call is queued on the panel, so it
    // is dropped with the panel if the page is deactivated first.
    void CallAfterRebuild()
    {
        // Rebuilding destroys the chooser whose event is running.
        if (wxWindow* w = window_.get()) w->CallAfter([this] { Rebuild(); });
    }

    void SetValue(int k, float v, bool keepRows)
    {
        if (!params_) return;
        params_->SetParameter(k, v);
        // All values are read back, so the page shows what the effect holds rather than what was
        // sent.
        ReadValues();
        // The rows of some pages depend on a value (band or point count).
        const bool structural = (layout_.info->clsid == &CLSID_MultibandCompressor && k == multiband::kBandsChoice) ||
                                (layout_.info->clsid == &CLSID_VolumeCurve && k == curve::kPointCount);
        // A change in the number of bands or points alters which rows exist. It comes from a
        // widget that the rebuild destroys, so the rebuild is queued, and it ends with a refresh
        // of its own.
        if (structural || !keepRows) {
            if (structural) CallAfterRebuild();
            else RefreshAll();
        } else {
            RefreshAll();
        }
    }

    void RefreshAll()
    {
        for (Row& r : rows_) {
            const ParamInfo& p = layout_.info->params[static_cast<std::size_t>(r.param)];
            const float v = values_[static_cast<std::size_t>(r.param)];
            if (r.fader) {
                LONG shown = -1;
                r.fader->GetValue(&shown);
                // Compared in steps, so a fader that already stands on the right step is not moved
                // again, for instance the one that sent the value.
                if (shown != ToSlider(p, v)) r.fader->SetValue(ToSlider(p, v));
            }
            if (r.choice && r.choice->GetSelection() != static_cast<int>(v)) r.choice->SetSelection(static_cast<int>(v));
            if (r.check) r.check->SetValue(v != 0.0f);
            // A field with the focus is left alone so that a refresh does not overwrite what is
            // being typed. ChangeValue, unlike SetValue of the text control, sends no text event.
            if (r.value && !r.value->HasFocus()) r.value->ChangeValue(wxString::FromUTF8(FormatValue(p, v)));
        }
        if (readout_) {
            char text[64];
            // The readout belongs to the volume page, whose parameter 0 is the gain in dB: 6 dB
            // reads as 199.5 %, 0 dB as 100 %.
            std::snprintf(text, sizeof text, "= %.1f %% of the level", 100.0 * std::pow(10.0, values_[0] / 20.0));
            readout_->SetLabel(text);
        }
        if (plot_) plot_->Refresh();
    }

    // Measured once, at the first need (the toolkit runs by then).
    const RowMetrics& Metrics()
    {
        if (!metrics_) metrics_ = MeasureRows(*layout_.info);
        return *metrics_;
    }

    PageLayout layout_;
    std::optional<RowMetrics> metrics_;
    CComPtr<IAudioTransform> transform_;
    CComPtr<IEffectParameters> params_;
    std::vector<float> values_;
    int rate_ = 44100;
    int channels_ = 2;
    // The chooser's entry: a curve point, an output channel or a band, depending on the effect,
    // and 0 on pages without a chooser. Rebuild holds it inside the current list.
    int choice_ = 0;
    wxWeakRef<wxPanel> window_;
    // This pointer and the four below are owned by the panel and valid only while it exists;
    // Deactivate and the destroy event clear them.
    PlotPanel* plot_ = nullptr;
    wxWindow* xAxis_ = nullptr;
    wxWindow* yAxis_ = nullptr;
    wxChoice* chooser_ = nullptr;
    wxStaticText* readout_ = nullptr;
    std::vector<Row> rows_;
};

// --- plot --------------------------------------------------------------------

PlotPanel::PlotPanel(wxWindow* parent, CEffectPage* page, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, kPlotId, pos, size, wxFULL_REPAINT_ON_RESIZE), page_(page)
{
    // Needed by the buffered paint DC in OnPaint: the system no longer erases the background
    // first, which would flicker, so OnPaint has to fill the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PlotPanel::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &PlotPanel::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &PlotPanel::OnMouse, this);
    Bind(wxEVT_MOTION, &PlotPanel::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &PlotPanel::OnMouse, this);
}

// The panel is the plot's area: its first and last pixels are the ends of
// the axes beside it.
double PlotPanel::XAt(int px) const
{
    const Plot& p = page_->Layout().plot;
    // On a panel 484 wide pixel 0 gives xMin and pixel 483 xMax. The clamp stops a drag outside
    // the panel at the end of the range, and the lower limit of 1 prevents a division by zero on a
    // tiny panel.
    const double t = std::clamp(px / static_cast<double>(std::max(1, GetClientSize().x - 1)), 0.0, 1.0);
    return p.logX ? p.xMin * std::pow(p.xMax / p.xMin, t) : p.xMin + t * (p.xMax - p.xMin);
}
double PlotPanel::YAt(int py) const
{
    const Plot& p = page_->Layout().plot;
    const int h = std::max(1, GetClientSize().y - 1);
    // Pixel rows count downwards and values upwards, hence h - py: the bottom row is yMin, the top
    // row yMax.
    const double t = std::clamp((h - py) / static_cast<double>(h), 0.0, 1.0);
    return p.yMin + t * (p.yMax - p.yMin);
}
int PlotPanel::PxOf(double x) const
{
    const Plot& p = page_->Layout().plot;
    const double t = p.logX ? std::log(x / p.xMin) / std::log(p.xMax / p.xMin) : (x - p.xMin) / (p.xMax - p.xMin);
    // Points outside the range keep their place outside the panel, so lines leave it at the right
    // slope; the limit of ten widths keeps the pixel numbers small.
    return static_cast<int>(std::lround(std::clamp(t, -10.0, 10.0) * (GetClientSize().x - 1)));
}
int PlotPanel::PyOf(double y) const
{
    const Plot& p = page_->Layout().plot;
    // Limiting y first keeps an infinite value out of the arithmetic. Silence at -200 dB on a
    // range of -48 to 24 gives t of about -2.1, which lands well below the panel, where drawing is
    // cut off.
    const double t = (std::clamp(y, p.yMin - 1e6, p.yMax + 1e6) - p.yMin) / (p.yMax - p.yMin);
    const int h = GetClientSize().y - 1;
    return h - static_cast<int>(std::lround(std::clamp(t, -10.0, 10.0) * h));
}

void PlotPanel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const Plot& p = page_->Layout().plot;
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kPlotBack));
    dc.Clear();
    // The grid under the axes' ticks.
    dc.SetPen(wxPen(kGrid));
    for (double f : page_->TickFractions(false, size.y - 1)) {
        const int py = size.y - 1 - static_cast<int>(std::lround(f * (size.y - 1)));
        dc.DrawLine(0, py, size.x, py);
    }
    for (double f : page_->TickFractions(true, size.x - 1)) {
        const int px = static_cast<int>(std::lround(f * (size.x - 1)));
        dc.DrawLine(px, 0, px, size.y);
    }
    if (p.diagonal) {
        dc.SetPen(wxPen(kReference, 1, wxPENSTYLE_DOT));
        // Marks output equal to input. It runs over the stretch both axes share: with x from -60
        // to 0 and y from -60 to 24 it goes from -60 to 0.
        dc.DrawLine(PxOf(std::max(p.xMin, p.yMin)), PyOf(std::max(p.xMin, p.yMin)), PxOf(std::min(p.xMax, p.yMax)),
                    PyOf(std::min(p.xMax, p.yMax)));
    }
    // The curve.
    dc.SetPen(wxPen(kCurve, 2));
    std::vector<wxPoint> pts;
    std::vector<double> xs, ys;
    // One sample per pixel column, so index i of the points is also their x coordinate.
    for (int px = 0; px < size.x; ++px) xs.push_back(XAt(px));
    ys.resize(xs.size());
    page_->Curve(xs.data(), ys.data(), static_cast<int>(xs.size()));
    for (std::size_t i = 0; i < xs.size(); ++i) pts.emplace_back(static_cast<int>(i), PyOf(ys[i]));
    // A line needs at least two points, which a panel one pixel wide does not have.
    if (pts.size() > 1) dc.DrawLines(static_cast<int>(pts.size()), pts.data());
    // Drawn last, so the handles lie on top of the curve.
    if (page_->Layout().handles) {
        dc.SetPen(wxPen(kPoint));
        dc.SetBrush(wxBrush(kPoint));
        for (const Handle& h : page_->Layout().handles(page_->Values(), page_->Choice())) dc.DrawCircle(PxOf(h.x), PyOf(h.y), 4);
    }
}

void PlotPanel::OnMouse(wxMouseEvent& event)
{
    const PageLayout& layout = page_->Layout();
    if (!layout.handles) return;
    // A copy taken before any change, so the search below works on the handles as they were when
    // the event came.
    const auto handles = layout.handles(page_->Values(), page_->Choice());
    auto nearest = [&](const wxPoint& at) {
        int best = -1;
        // Squared distance: a handle is hit within 8 pixels. At equal distance the later handle
        // wins, which is the one drawn on top.
        int bestDistance = 8 * 8;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const int dx = PxOf(handles[i].x) - at.x, dy = PyOf(handles[i].y) - at.y;
            if (dx * dx + dy * dy <= bestDistance) best = static_cast<int>(i), bestDistance = dx * dx + dy * dy;
        }
        return best;
    };
    if (event.LeftDown()) {
        dragging_ = nearest(event.GetPosition());
        // With a single handle a click anywhere picks it up. The volume curve is left out because
        // a click beside its points must add a new one.
        if (dragging_ < 0 && handles.size() == 1 && layout.info->clsid != &CLSID_VolumeCurve) dragging_ = 0;
        // The mixer's bars take a click anywhere in their column.
        if (dragging_ < 0 && layout.info->clsid == &CLSID_ChannelMixer) {
            // The bar's number comes from x alone; x = 2.2 rounds to 2 and gives handle 1.
            const long input = std::lround(XAt(event.GetX())) - 1;
            if (input >= 0 && input < static_cast<long>(handles.size())) dragging_ = static_cast<int>(input);
        }
        if (dragging_ < 0 && layout.add) dragging_ = page_->AddHandle(XAt(event.GetX()), YAt(event.GetY()));
        if (dragging_ >= 0) {
            // Selecting may rebuild the rows, which spares this panel, so the handler can go on.
            // The capture keeps the drag coming when the mouse leaves the panel, and the drag that
            // follows at once moves the handle to the click.
            page_->SelectHandle(dragging_);
            CaptureMouse();
            page_->DragHandle(dragging_, XAt(event.GetX()), YAt(event.GetY()));
        }
    } else if (event.Dragging() && dragging_ >= 0) {
        page_->DragHandle(dragging_, XAt(event.GetX()), YAt(event.GetY()));
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        dragging_ = -1;
    } else if (event.RightDown()) {
        const int h = nearest(event.GetPosition());
        if (h >= 0) page_->RemoveHandle(h);
    }
}

// --- registration ------------------------------------------------------------

template <const CLSID* Effect>
HRESULT CreatePage(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CEffectPage::CreateFor(*Effect, riid, ppv);
}

// Pairs a page's class id with the function that makes this page for its effect. A wrong pairing
// would compile and show another effect's page.
struct PageEntry {
    const CLSID* page;
    CComFunctionClassFactory::Creator create;
};

const PageEntry kPages[] = {
    {&CLSID_AdjustVolumePage, &CreatePage<&CLSID_AdjustVolume>},
    {&CLSID_VolumeCurvePage, &CreatePage<&CLSID_VolumeCurve>},
    {&CLSID_FadesPage, &CreatePage<&CLSID_Fades>},
    {&CLSID_ChannelMixerPage, &CreatePage<&CLSID_ChannelMixer>},
    {&CLSID_DynamicProcessorPage, &CreatePage<&CLSID_DynamicProcessor>},
    {&CLSID_LimiterPage, &CreatePage<&CLSID_Limiter>},
    {&CLSID_MultibandCompressorPage, &CreatePage<&CLSID_MultibandCompressor>},
    {&CLSID_DistortionPage, &CreatePage<&CLSID_Distortion>},
    {&CLSID_EqualizerPage, &CreatePage<&CLSID_Equalizer>},
    {&CLSID_StereoEnhancerPage, &CreatePage<&CLSID_StereoEnhancer>},
    {&CLSID_PhonoFilterPage, &CreatePage<&CLSID_PhonoFilter>},
    {&CLSID_SignalGeneratorPage, &CreatePage<&CLSID_SignalGenerator>},
    {&CLSID_NoiseReductionPage, &CreatePage<&CLSID_NoiseReduction>},
    {&CLSID_ClickFilterPage, &CreatePage<&CLSID_ClickFilter>},
    {&CLSID_DeclipperPage, &CreatePage<&CLSID_Declipper>},
    {&CLSID_HighFrequencyRebirthPage, &CreatePage<&CLSID_HighFrequencyRebirth>},
    {&CLSID_TimeStretchPage, &CreatePage<&CLSID_TimeStretch>},
    {&CLSID_TransposePage, &CreatePage<&CLSID_Transpose>},
    {&CLSID_HarmonizerPage, &CreatePage<&CLSID_Harmonizer>},
    {&CLSID_EchoPage, &CreatePage<&CLSID_Echo>},
    {&CLSID_ReverbPage, &CreatePage<&CLSID_Reverb>},
    {&CLSID_ConvolutionReverbPage, &CreatePage<&CLSID_ConvolutionReverb>},
    {&CLSID_ChorusPage, &CreatePage<&CLSID_Chorus>},
    {&CLSID_FlangerPage, &CreatePage<&CLSID_Flanger>},
};

} // namespace

wxWindow* EffectPageWindow(IPropertyPage* page)
{
    // The cast is not checked, so the page must be one created from the table above.
    return page ? static_cast<CEffectPage*>(page)->Window() : nullptr;
}

} // namespace sv::fx

HRESULT EngineEffectPagesRegisterClasses()
{
    // Both are static so that a repeated call returns the first run's result without registering
    // anything again; call_once also makes simultaneous first calls wait for it.
    static std::once_flag once;
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        // The pages are made of the control library's faders and axes.
        result = ControlsRegisterClasses();
        for (const auto& entry : sv::fx::kPages) {
            auto factory = CComFunctionClassFactory::Create(entry.create);
            HRESULT hr = CoRegisterClassFactory(*entry.page, factory.Get());
            // One failure does not stop the rest from being registered. The result keeps the
            // earliest error, including one from the control library, as it is replaced only while
            // it still says success.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    });
    return result;
}
