// Fonts of text objects through pango: a font record's height is the cell
// height (ascent plus descent), so the em size is derived from the face's own
// metrics, measured once per face, weight and slant.
#include "cover_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

PangoFontDescription* NewDescription(const CoverFont& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    std::string face = font.GetFaceName();
    pango_font_description_set_family(desc, face.empty() ? "Arial" : face.c_str());
    pango_font_description_set_weight(desc, font.lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

// Cell height of the face per unit of em size.
double CellPerEm(const CoverFont& font)
{
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, bool>, double> cache;
    auto key = std::make_tuple(font.GetFaceName(), font.lfWeight >= 600, font.lfItalic != 0);
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;

    constexpr double kProbe = 1000.0;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = NewDescription(font);
    pango_font_description_set_absolute_size(desc, kProbe * PANGO_SCALE);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
    double cell = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                  static_cast<double>(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    pango_font_description_free(desc);
    g_object_unref(context);
    double ratio = cell > 0 ? cell / kProbe : 1.15;
    cache.emplace(key, ratio);
    return ratio;
}

} // namespace

CCoverTextLayout::CCoverTextLayout(cairo_t* cr, const CoverFont& font, double cellHeight)
{
    m_layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics: widths scale exactly with the size, so a text measured
    // at one zoom fits the same box at every other.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(m_layout), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(m_layout);

    PangoFontDescription* desc = NewDescription(font);
    double em = cellHeight / CellPerEm(font);
    pango_font_description_set_absolute_size(desc, std::max(em, 0.0) * PANGO_SCALE);
    pango_layout_set_font_description(m_layout, desc);
    pango_font_description_free(desc);
    m_cell = cellHeight;
}

CCoverTextLayout::~CCoverTextLayout()
{
    g_object_unref(m_layout);
}

void CCoverTextLayout::SetText(const std::string& text)
{
    pango_layout_set_text(m_layout, text.data(), static_cast<int>(text.size()));
}

double CCoverTextLayout::Width() const
{
    PangoRectangle logical;
    pango_layout_get_extents(m_layout, nullptr, &logical);
    return logical.width / static_cast<double>(PANGO_SCALE);
}

void CCoverTextLayout::Show(cairo_t* cr)
{
    pango_cairo_show_layout(cr, m_layout);
}

void CCoverTextLayout::Ellipsize(double width)
{
    pango_layout_set_width(m_layout, static_cast<int>(std::max(width, 0.0) * PANGO_SCALE));
    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(m_layout, PANGO_ALIGN_CENTER);
}
