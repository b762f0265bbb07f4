#pragma once
// One line of text in a text object's font, sized by its cell height in
// device units.
#include <string>

#include "cover/cover_types.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

class CCoverTextLayout {
public:
    CCoverTextLayout(cairo_t* cr, const CoverFont& font, double cellHeight);
    ~CCoverTextLayout();
    CCoverTextLayout(const CCoverTextLayout&) = delete;
    CCoverTextLayout& operator=(const CCoverTextLayout&) = delete;

    void SetText(const std::string& text);
    // Advance width of the text in device units.
    double Width() const;
    double Cell() const { return m_cell; }
    // Draws with the top-left of the cell at the current point.
    void Show(cairo_t* cr);
    // One centred line at most width wide, cut with an ellipsis.
    void Ellipsize(double width);

private:
    PangoLayout* m_layout = nullptr;
    double m_cell = 0;
};
