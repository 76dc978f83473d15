#include "gui/utils/color.h"

#include <algorithm>
#include <cmath>

namespace altrix::gui {
namespace {

// Channels are rounded to the nearest whole number, ties to even.
int channel(double v) { return std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255); }

double clamp01(double f) { return std::clamp(f, 0.0, 1.0); }

}  // namespace

Rgba Brighten(Rgba c, double factor) {
    double f = clamp01(factor);
    return {channel(c.r + (255 - c.r) * f), channel(c.g + (255 - c.g) * f), channel(c.b + (255 - c.b) * f), c.a};
}

Rgba Darken(Rgba c, double factor) {
    double f = 1 - clamp01(factor);
    return {channel(c.r * f), channel(c.g * f), channel(c.b * f), c.a};
}

double brightness(Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

Rgba GetSuitable(Rgba c, double factor) { return brightness(c) > 129 ? Darken(c, factor) : Brighten(c, factor); }

Rgba CalculateTransition(Rgba s, Rgba e, double delta) {
    return {channel(s.r + (e.r - s.r) * delta), channel(s.g + (e.g - s.g) * delta), channel(s.b + (e.b - s.b) * delta),
            channel((s.a + e.a) / 2.0)};
}

GradientBands gradientBands(int height, int fillRatio) {
    GradientBands bands;
    bands.top = static_cast<int>(std::nearbyint(static_cast<double>(height) / fillRatio));
    // The lower band takes the whole part of the rest, and one pixel more when the height
    // does not divide evenly, so the two bands cover the bar.
    bands.bottom = height * (fillRatio - 1) / fillRatio;
    if (height % fillRatio != 0) bands.bottom += 1;
    return bands;
}

}  // namespace altrix::gui
