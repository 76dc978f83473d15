/*
 * Turns a value and a range into a percentage, eases the drawn percentage towards a new one and
 * works out where the bar lies. The setters save the former percentage before they compute the new
 * one, because Animate() starts from it; tick() then moves between the two until running_ is
 * cleared, after which drawn() gives the final percentage. geometry() uses none of this state,
 * only its arguments.
 */
#include "gui/attributeGaugeModel.h"

#include "gui/utils/anim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace altrix::gui {
namespace {

// Replaces a range of zero or less in SetRange and SetValueRange, so that the division by
// maxRange_ stays defined; setTooltip can show it as 0.00.
constexpr double kNoRange = 0.01;

}  // namespace

AttributeGaugeModel::AttributeGaugeModel(double maxRange, bool animate) : maxRange_(maxRange), animate_(animate) {}

void AttributeGaugeModel::setTooltip(bool zeroForNoRange) {
    const double range = zeroForNoRange && maxRange_ <= kNoRange ? 0.0 : maxRange_;
    char text[128];
    std::snprintf(text, sizeof text, "%.2f/%.2f", value_, range);
    tooltip_ = text;
}

void AttributeGaugeModel::SetValue(double value, bool animate) {
    if (value == value_) return;
    oldPercentage_ = percentage_;
    value_ = value;
    // A value of 25 in a range of 50 gives 50. The percentage may pass 100 here; geometry() limits
    // the bar.
    percentage_ = value_ / maxRange_ * 100;
    if (animate) Animate();
    setTooltip(false);
}

void AttributeGaugeModel::SetRange(double range, bool reinit, bool animate) {
    if (range == maxRange_) return;
    if (range <= 0) range = kNoRange;
    oldPercentage_ = percentage_;
    maxRange_ = range;
    if (reinit) {
        percentage_ = 0;
        value_ = 0;
    } else {
        percentage_ = value_ / maxRange_ * 100;
    }
    if (animate) Animate();
    setTooltip(true);
}

void AttributeGaugeModel::SetValueRange(double value, double range, bool reinit) {
    if (range <= 0) range = kNoRange;
    oldPercentage_ = percentage_;
    value_ = value;
    maxRange_ = range;
    percentage_ = reinit ? 0 : value_ / maxRange_ * 100;
    Animate();
    setTooltip(true);
}

void AttributeGaugeModel::Animate() {
    if (animate_) {
        running_ = true;
        animStep_ = 0;
        animValue_ = oldPercentage_;
    } else {
        running_ = false;
    }
}

void AttributeGaugeModel::FreezeAnimation() {
    animate_ = false;
    running_ = false;
}

bool AttributeGaugeModel::tick() {
    if (!running_) return false;
    const double o = oldPercentage_;
    const double n = percentage_;
    const int direction = o < n ? 1 : -1;
    // The distance is positive either way: from 80 to 30 the direction is -1 and the distance 50,
    // and the step is subtracted from 80.
    const double distance = direction * (n - o);
    const double step = anim::OUT_QUAD(animStep_, 0, distance, kAnimationMs);
    animStep_ += kPeriodMs;
    if (direction > 0 ? o + step < n : o - step > n)
        animValue_ = direction > 0 ? o + step : o - step;
    else
        running_ = false;
    // Bounds a run to 26 ticks: the 26th eases at 500 ms and raises the count to 520.
    if (animStep_ > kAnimationMs) running_ = false;
    return running_;
}

AttributeGaugeModel::Geometry AttributeGaugeModel::geometry(double value, int width, bool leadingEdge,
                                                            bool edgeOnNeutral) {
    Geometry g;
    g.good = value >= 0;
    const double half = width / 2.0;
    // The bar is capped at half the width. With width 100, a value of 50 gives w 25, the bar at 51
    // and the edge at 76; a value of -50 gives the bar at 26 and the edge at 25.
    const int w = static_cast<int>(std::ceil(std::min(std::fabs(half * value / 100), half)));
    const bool even = width % 2 == 0;
    int p;
    if (value >= 0)
        p = even ? static_cast<int>(half) + 1 : static_cast<int>(std::ceil(half - 1)) + 1;
    else
        p = even ? static_cast<int>(half) - w + 1 : static_cast<int>(std::ceil(half)) - (w - 1);
    g.barX = p;
    g.barWidth = w;
    // A value of 0 takes the right-hand case: with width 100 the mark lies at 50, beside an empty
    // bar.
    if (leadingEdge && (edgeOnNeutral || value != 0)) g.edgeX = value > 0 ? std::min(p + w, width) : std::max(p - 1, 1);
    return g;
}

}  // namespace altrix::gui
