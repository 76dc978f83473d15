#pragma once
// The arithmetic of the graph window that needs no window: axis limits and ticks, the texts
// of the X mark, the velocity picker's pointer mapping, and the default style of a new line.

#include "service/const.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::graphs {

// ---- axes

// (bottom, top) of the values widened by minExtra and maxExtra of their span; a single value
// is widened by 5 % (a positive one) or to ±5 (zero).
std::pair<double, double> getLimits(const std::vector<double>& values, double minExtra = 0, double maxExtra = 0);
// The limits of an axis with nothing to show, or only zeros: the graph's own range from 0
// (`low` to `high`, e.g. the main input as typed, the part below 0 left out), else 0 to 1.
std::pair<double, double> restingLimits(std::optional<double> low = std::nullopt, std::optional<double> high = std::nullopt);
// The y on the straight line through (x1, y1) and (x2, y2) at x.
double interpolateX(double x, double x1, double y1, double x2, double y2);
// Whether no value is NaN or infinite.
bool checkNumbers(const std::vector<double>& xs, const std::vector<double>& ys);
// Tick positions inside [low, high] at a step of 1, 2 or 5 times a power of ten, about
// `wanted` of them (at least two when the range allows).
std::vector<double> tickPositions(double low, double high, int wanted = 6);
// A tick or mark number in its shortest form that reads back the same: whole values without a
// decimal point, magnitudes below 0.0001 in exponent notation ("1e-05").
std::string formatNumber(double value);

// ---- the X mark

// The shown position of the mark: clamped into [minX, maxX].
double shownMark(double xMark, double minX, double maxX);
// The texts' alignment: right-aligned (true) when the mark lies beyond 90 % of the visible range.
bool markTextsRightAligned(double mark, double left, double right);
// The X text: the mark to 4 significant digits with its unit, and the alignment padding.
std::string markXText(double mark, const std::optional<std::string>& unit, bool rightAligned);
// The y of a line at the mark from its drawn points (xs ascending): the last point at exactly
// the mark, else the line between its neighbours; none outside the line's own x range.
std::optional<double> interpolatedMarkY(const std::vector<double>& xs, const std::vector<double>& ys, double mark);
// Collects the Y texts: each value rounded to 4 significant digits of the Y span (unrounded
// when the span is 0), kept when it or its rounding lies in [minY, maxY], equal ones once.
std::vector<double> collectMarkYs(const std::vector<std::optional<double>>& values, double minY, double maxY);

// ---- velocity picker

struct VectorValue {
    double angle = 0;   // degrees, -180 (included) to 180 (excluded)
    double length = 0;  // 0 to 1
};
// The vector a pointer at (px, py) gives in a square client area of side min(w, h); `current`
// keeps its angle when the pointer is at the centre. None when the area is empty.
std::optional<VectorValue> pointerToVector(int w, int h, int px, int py, double offset, bool snap,
                                           const VectorValue& current);
// The length after `rotation` units of the wheel (delta per notch): ±0.1 per notch, 0 to 1.
double wheelLength(double length, int rotation, int delta);
double clampAngle(double angle);
double clampLength(double length);
// The texts drawn in the picker: "63%" (truncated) and "-44°" (truncated).
std::string vectorLengthText(double length);
std::string vectorAngleText(double angle);

// ---- styles of new lines

// The first colour, in table order, used least often by the listed sources.
service::GraphColor leastUsedColor(const std::vector<service::GraphColor>& used);
// The first (lightness, line style) pair used least often: line styles in table order,
// within each the lightnesses in table order.
std::pair<service::GraphLightness, service::GraphLineStyle> leastUsedTargetStyle(
    const std::vector<std::pair<service::GraphLightness, service::GraphLineStyle>>& used);

// The identifiers the style pop-ups offer, in their grid order (row by row).
std::vector<service::GraphColor> colorPickerOrder();
std::vector<service::GraphLightness> lightnessPickerOrder();
std::vector<service::GraphLineStyle> lineStylePickerOrder();

}  // namespace altrix::graphs
