#pragma once
// Colour maths shared by the self-drawn widgets; no toolkit types, so it is testable alone.

#include <cstdint>

namespace altrix::gui {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Each of red, green and blue moves towards 255 by `factor` (clamped to 0..1); alpha kept.
Rgba Brighten(Rgba color, double factor);
// Each of red, green and blue multiplied by 1 - `factor` (clamped to 0..1); alpha kept.
Rgba Darken(Rgba color, double factor);
// 0.299 red + 0.587 green + 0.114 blue.
double brightness(Rgba color);
// A shade that stands out from `color`: darker on light colours, lighter on dark ones.
Rgba GetSuitable(Rgba color, double factor);
// The colour `delta` of the way from `start` to `end`; alpha the mean of both.
Rgba CalculateTransition(Rgba start, Rgba end, double delta);

// Heights of the two bands of a gradient bar: the top band and the one below it.
struct GradientBands {
    int top = 0;
    int bottom = 0;
};
GradientBands gradientBands(int height, int fillRatio);

}  // namespace altrix::gui
