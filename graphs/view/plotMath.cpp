/*
 * Computes what a graph window draws and how its velocity picker reacts, as free functions that
 * keep no state between calls. Axis limits and ticks come from the plotted numbers, and the mark's
 * texts from rounding and interpolating the drawn points. The picker functions turn pointer and
 * wheel input into an angle and a length. The last group chooses styles for new lines by counting
 * the used ones against the tables of the style code.
 */
#include "graphs/view/plotMath.h"

#include "graphs/style.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <numbers>

namespace altrix::graphs {

using morvast::utils::floatUnerr;
using morvast::utils::roundToPrec;

std::pair<double, double> getLimits(const std::vector<double>& values, double minExtra, double maxExtra) {
    double bottom = 0, top = 0;
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        bottom = *lo;
        top = *hi;
    }
    const double span = top - bottom;
    bottom -= span * minExtra;
    top += span * maxExtra;
    // A flat span cannot be widened by a share of itself, so the value decides: 100 gives 95 to
    // 104.75, as the top takes 5 % of the already lowered bottom, and -100 gives -105 to -94.75.
    // An empty list arrives as 0 and becomes -5 to 5.
    if (bottom == top) {
        if (bottom > 0) {
            bottom -= bottom * 0.05;
            top += bottom * 0.05;
        } else if (bottom < 0) {
            // Widened around the value the same way, so that the bottom stays below the top.
            bottom += bottom * 0.05;
            top -= bottom * 0.05;
        } else {
            bottom -= 5;
            top += 5;
        }
    }
    return {bottom, top};
}

std::pair<double, double> restingLimits(std::optional<double> low, std::optional<double> high) {
    if (low && high && std::isfinite(*low) && std::isfinite(*high)) {
        const double top = std::max(*low, *high);
        // The two may come in either order. Low -5 and high 20 give 0 to 20; 20 and 20 do as well,
        // since a bottom equal to the top falls back to 0.
        const double bottom = std::max(0.0, std::min(*low, *high));
        if (top > 0) return {bottom < top ? bottom : 0.0, top};
    }
    return {0, 1};
}

double interpolateX(double x, double x1, double y1, double x2, double y2) {
    return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}

bool checkNumbers(const std::vector<double>& xs, const std::vector<double>& ys) {
    auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(xs.begin(), xs.end(), finite) && std::all_of(ys.begin(), ys.end(), finite);
}

std::vector<double> tickPositions(double low, double high, int wanted) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low || wanted < 1) return ticks;
    const double rough = (high - low) / wanted;
    // For 0 to 1 with 6 wanted, rough is 0.167 and power 0.1; the loop rejects 0.1 and takes 0.2,
    // which gives the ticks 0, 0.2 and so on up to 1.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= rough) break;
    }
    // The tolerance keeps a tick at the low edge when low / step lands a hair above a whole
    // number; the loop's end test does the same for the high edge.
    const double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0;; ++i) {
        double t = first + i * step;
        if (t > high + step * 1e-9) break;
        // Hide the binary error of the multiplication (0.30000000000000004 -> 0.3).
        t = std::abs(t) < step * 1e-9 ? 0.0 : floatUnerr(t);
        ticks.push_back(t);
    }
    return ticks;
}

std::string formatNumber(double value) {
    char buf[64];
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    if (value == 0) return "0";
    if (value == std::trunc(value) && std::abs(value) < 1e16) {
        auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0).ptr;
        return {buf, end};
    }
    const auto format = std::abs(value) < 1e-4 || std::abs(value) >= 1e16 ? std::chars_format::scientific
                                                                           : std::chars_format::fixed;
    auto end = std::to_chars(buf, buf + sizeof buf, value, format).ptr;
    return {buf, end};
}

double shownMark(double xMark, double minX, double maxX) { return std::clamp(xMark, minX, maxX); }

bool markTextsRightAligned(double mark, double left, double right) { return mark > left + 0.9 * (right - left); }

std::string markXText(double mark, const std::optional<std::string>& unit, bool rightAligned) {
    std::string text = rightAligned ? "" : " ";
    text += formatNumber(roundToPrec(mark, 4));
    if (unit) text += " " + *unit;
    if (rightAligned) text += " ";
    return text;
}

std::optional<double> interpolatedMarkY(const std::vector<double>& xs, const std::vector<double>& ys, double mark) {
    if (xs.empty() || xs.size() != ys.size()) return std::nullopt;
    if (mark < *std::min_element(xs.begin(), xs.end()) || mark > *std::max_element(xs.begin(), xs.end()))
        return std::nullopt;
    // The loop has no break, so that among points sharing this x the last one wins.
    std::optional<double> exact;
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (xs[i] == mark) exact = ys[i];
    if (exact) return exact;
    // No point equals the mark here, so with ascending xs the previous x lies below it and
    // interpolateX does not divide by zero.
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (xs[i] > mark) return interpolateX(mark, xs[i - 1], ys[i - 1], xs[i], ys[i]);
    return std::nullopt;
}

std::vector<double> collectMarkYs(const std::vector<std::optional<double>>& values, double minY, double maxY) {
    std::vector<double> out;
    const double span = maxY - minY;
    for (const auto& v : values) {
        if (!v) continue;
        const double rounded = span == 0 ? *v : roundToPrec(*v, 4, span);
        // Testing both forms keeps a value whose rounding moves it just across an edge. Duplicates
        // are compared after rounding, so values that round alike give one entry.
        const bool inside = (minY <= *v && *v <= maxY) || (minY <= rounded && rounded <= maxY);
        if (inside && std::find(out.begin(), out.end(), rounded) == out.end()) out.push_back(rounded);
    }
    return out;
}

std::optional<VectorValue> pointerToVector(int w, int h, int px, int py, double offset, bool snap,
                                           const VectorValue& current) {
    if (w <= 0 || h <= 0) return std::nullopt;
    const double c = std::min(w, h) / 2.0;
    const double x = px - c, y = c - py;
    VectorValue v = current;
    // Full length is reached 2 pixels inside the edge: in a 104 pixel square, 25 pixels right of
    // the centre gives 25 / 50 = 0.5.
    v.length = std::min(std::hypot(x, y) / (c - 2), 1.0);
    if (v.length < 0.01) {
        v.length = 0;
    } else {
        const double direction = std::atan2(y, x) * 180 / std::numbers::pi;
        // Wraps the angle relative to the offset: direction 170 with offset -30 gives 380, then
        // 20, then -160. fmod keeps the sign of its dividend, hence the correction on the next
        // line.
        double a = std::fmod(direction - offset + 180, 360.0);
        if (a < 0) a += 360;
        v.angle = a - 180;
    }
    if (snap) {
        v.angle = std::nearbyint(v.angle / 15) * 15;  // an exact half goes to the even multiple
        // Lengths snap downward in steps of 0.05, so 0.63 becomes 0.6. The tolerance is needed
        // because 0.15 / 0.05 comes out just under 3 and would drop to 0.1.
        v.length = std::floor(v.length / 0.05 + 1e-9) * 0.05;
        v.length = floatUnerr(v.length);
    }
    return v;
}

double wheelLength(double length, int rotation, int delta) {
    if (delta == 0) return length;
    // The double factor comes first, so half a notch (60 of 120) counts as 0.05 and is not lost to
    // integer division.
    return floatUnerr(std::clamp(length + 0.1 * rotation / delta, 0.0, 1.0));
}

double clampAngle(double angle) { return std::clamp(angle, -180.0, 180.0); }
double clampLength(double length) { return std::clamp(length, 0.0, 1.0); }

std::string vectorLengthText(double length) { return std::to_string(static_cast<int>(100 * length)) + "%"; }
std::string vectorAngleText(double angle) { return std::to_string(static_cast<int>(angle)) + "\xC2\xB0"; }

service::GraphColor leastUsedColor(const std::vector<service::GraphColor>& used) {
    const auto& table = BASE_COLORS();
    std::vector<int> counts(table.size(), 0);
    for (auto c : used)
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].first == c) ++counts[i];
    // min_element returns the first minimum, so ties follow table order: with only red used, green
    // is next.
    const auto least = std::min_element(counts.begin(), counts.end());
    return table[static_cast<std::size_t>(least - counts.begin())].first;
}

std::pair<service::GraphLightness, service::GraphLineStyle> leastUsedTargetStyle(
    const std::vector<std::pair<service::GraphLightness, service::GraphLineStyle>>& used) {
    std::vector<std::pair<std::pair<service::GraphLightness, service::GraphLineStyle>, int>> counts;
    // The line style is the outer loop, so new targets run through the lightnesses of solid before
    // dashed comes up.
    for (const auto& [style, sd] : STYLES())
        for (const auto& [lightness, ld] : LIGHTNESSES()) counts.push_back({{lightness, style}, 0});
    for (const auto& u : used)
        for (auto& [pair, n] : counts)
            if (pair == u) ++n;
    const auto least =
        std::min_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return least->first;
}

std::vector<service::GraphColor> colorPickerOrder() {
    std::vector<service::GraphColor> out;
    for (const auto& [id, data] : BASE_COLORS()) out.push_back(id);
    return out;
}
std::vector<service::GraphLightness> lightnessPickerOrder() {
    // Written out because dark comes first here, unlike in LIGHTNESSES; a new variant has to be
    // added by hand.
    return {service::GraphLightness::dark, service::GraphLightness::normal, service::GraphLightness::bright};
}
std::vector<service::GraphLineStyle> lineStylePickerOrder() {
    std::vector<service::GraphLineStyle> out;
    for (const auto& [id, data] : STYLES()) out.push_back(id);
    return out;
}

}  // namespace altrix::graphs
