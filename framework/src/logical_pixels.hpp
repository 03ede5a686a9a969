// Window sizes arrive as logical pixels in doubles; GTK takes whole logical
// pixels, so fractions are rounded to the nearest.
#pragma once

#include <cmath>

namespace loom::detail {

inline int logical_pixels(double value) {
    if (!std::isfinite(value) || value < 1) return 1;
    if (value > 1e6) return 1000000;
    return static_cast<int>(std::lround(value));
}

}  // namespace loom::detail
