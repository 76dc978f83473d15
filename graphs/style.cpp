/*
 * Holds the tables of graph colours, lightness variants and line patterns, and the arithmetic that
 * turns two identifiers into red, green and blue. A line colour starts as the base entry's hue,
 * saturation and lightness, goes through the function stored in the lightness table, and is then
 * converted by way of hue, saturation and value. The tables are built on first use and handed out
 * by reference, and their order matters to callers that list them or break ties.
 */
#include "graphs/style.h"

#include <algorithm>
#include <cmath>

namespace altrix::graphs {

using service::GraphColor;
using service::GraphLightness;
using service::GraphLineStyle;

const std::vector<std::pair<GraphColor, ColorData>>& BASE_COLORS() {
    static const std::vector<std::pair<GraphColor, ColorData>> table = {
        {GraphColor::red, {{0.0, 1.0, 0.5}, "Red", "color_red"}},
        {GraphColor::green, {{1.0 / 3, 1.0, 0.5}, "Green", "color_green"}},
        {GraphColor::blue, {{2.0 / 3, 1.0, 0.5}, "Blue", "color_blue"}},
        {GraphColor::orange, {{1.0 / 9, 1.0, 0.5}, "Orange", "color_orange"}},
        {GraphColor::magenta, {{5.0 / 6, 1.0, 0.5}, "Magenta", "color_magenta"}},
        {GraphColor::cyan, {{0.5, 1.0, 0.5}, "Cyan", "color_cyan"}},
        {GraphColor::purple, {{275.0 / 360, 1.0, 0.5}, "Purple", "color_purple"}},
        {GraphColor::yellow, {{56.0 / 360, 1.0, 0.5}, "Yellow", "color_yellow"}},
    };
    return table;
}

// Halves the saturation and cuts the lightness to 70 %: pure red (0, 1, 0.5) becomes (0, 0.5,
// 0.35).
Hsl darken(const Hsl& hsl) { return {hsl[0], hsl[1] * 0.5, hsl[2] * 0.7}; }
// Moves the lightness halfway to 1, so it cannot pass 1 for input up to 1: 0.5 becomes 0.75.
Hsl brighten(const Hsl& hsl) { return {hsl[0], hsl[1] * 0.5, hsl[2] + (1 - hsl[2]) * 0.5}; }

const std::vector<std::pair<GraphLightness, LightnessData>>& LIGHTNESSES() {
    static const std::vector<std::pair<GraphLightness, LightnessData>> table = {
        {GraphLightness::normal, {"Normal", "lightness_normal", [](const Hsl& c) { return c; }}},
        {GraphLightness::dark, {"Dark", "lightness_dark", darken}},
        {GraphLightness::bright, {"Bright", "lightness_bright", brighten}},
    };
    return table;
}

const std::vector<std::pair<GraphLineStyle, LineStyleData>>& STYLES() {
    static const std::vector<std::pair<GraphLineStyle, LineStyleData>> table = {
        {GraphLineStyle::solid, {"Solid", "style_solid", std::nullopt}},
        {GraphLineStyle::dashed, {"Dashed", "style_dashed", DashSpec{0, {5, 1}}}},
        {GraphLineStyle::dotted, {"Dotted", "style_dotted", DashSpec{0, {1, 1}}}},
        {GraphLineStyle::dashdotted, {"Dash-dotted", "style_dashdot", DashSpec{0, {3, 1, 1, 1}}}},
    };
    return table;
}

std::string LineStyleData::iconName(double lightness) const {
    return iconPrefix + (lightness > 0.3 ? "_black" : "_white");
}

Hsl hsl_to_hsv(const Hsl& hsl) {
    const double l = hsl[2];
    const double s2 = hsl[1] * (l < 0.5 ? l : 1 - l);
    const double v = l + s2;
    // Black has value 0, so the guard avoids 0 / 0. For darkened red, s2 is 0.5 * 0.35 = 0.175,
    // giving value 0.525 and saturation 0.667.
    return {hsl[0], v > 0 ? 2 * s2 / v : 0.0, v};
}

Rgb hsv_to_rgb(const Hsl& hsv) {
    const double h = hsv[0], s = hsv[1], v = hsv[2];
    if (s == 0.0) return {v, v, v};
    const int i = static_cast<int>(h * 6.0);
    const double f = h * 6.0 - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // A hue of 1 gives i = 6, which wraps to sector 0, the same red as hue 0.
    switch (((i % 6) + 6) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

double backgroundLightness(int red, int green, int blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

// A colour not in the table leaves hsl all zero, which converts to black.
Rgb lineColor(GraphColor color, std::optional<GraphLightness> lightness) {
    Hsl hsl{};
    for (const auto& [key, data] : BASE_COLORS())
        if (key == color) hsl = data.hsl;
    if (lightness)
        for (const auto& [key, data] : LIGHTNESSES())
            if (key == *lightness) hsl = data.func(hsl);
    return hsv_to_rgb(hsl_to_hsv(hsl));
}

}  // namespace altrix::graphs
