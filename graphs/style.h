#pragma once
// Line styles of the graphs: the eight source colours, the three target lightness variants
// and the four target line styles, in the order the lists hand them out.

#include "service/const.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::graphs {

// Hue, saturation, lightness (each 0 to 1); also used for (hue, saturation, value).
using Hsl = std::array<double, 3>;
using Rgb = std::array<double, 3>;

struct ColorData {
    Hsl hsl;
    std::string name;
    std::string iconName;
};

struct LightnessData {
    std::string name;
    std::string iconName;
    std::function<Hsl(const Hsl&)> func;
};

// A dash pattern: none for a solid line, else (offset, on/off lengths).
struct DashSpec {
    double offset = 0;
    std::vector<double> onOff;
};

struct LineStyleData {
    std::string name;
    std::string iconPrefix;
    std::optional<DashSpec> dashSpec;
    // The prefix with "_black" on a light window background (lightness above 0.3), else "_white".
    std::string iconName(double backgroundLightness) const;
};

const std::vector<std::pair<service::GraphColor, ColorData>>& BASE_COLORS();
const std::vector<std::pair<service::GraphLightness, LightnessData>>& LIGHTNESSES();
const std::vector<std::pair<service::GraphLineStyle, LineStyleData>>& STYLES();

Hsl hsl_to_hsv(const Hsl& hsl);
Hsl darken(const Hsl& hsl);
Hsl brighten(const Hsl& hsl);
// Standard conversion of (hue, saturation, value) to red, green, blue.
Rgb hsv_to_rgb(const Hsl& hsv);
// Lightness of a window background colour given as 0-255 channels.
double backgroundLightness(int red, int green, int blue);
// The colour of a line: the source's colour through the target's lightness (none: unchanged).
Rgb lineColor(service::GraphColor color, std::optional<service::GraphLightness> lightness);

}  // namespace altrix::graphs
