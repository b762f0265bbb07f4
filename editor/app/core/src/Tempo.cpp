#include "appcore/Tempo.h"

#include <cmath>
#include <limits>

std::int64_t SamplesPerBeat(std::int64_t rate, double tempo)
{
    // A tempo of 0 (or a damaged one) would divide by zero; such a document
    // simply has no usable beat grid.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return 1;
    double spb = double(rate) * 60.0 / tempo;
    if (!(spb >= 1.0))
        return 1;
    if (spb >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(spb);
}
