/*
 * Turns a value and a range into a percentage and eases the drawn figure from the previous
 * percentage to the new one. The setters normalise their input, save the old percentage before
 * recompute() overwrites it, and start the animation; tick() must then be called until it returns
 * false. Bar width and percentage text both read drawnPercentage(), so they move together, while
 * the tooltip and the amount left or over use the final figures at once.
 */
#include "gui/gaugeModel.h"

#include <wx/translation.h>

#include <cmath>
#include <cstdio>

namespace altrix::gui {

namespace {

// Replaces zero and negative ranges, so recompute() never divides by zero.
double storedRange(double range) { return range <= 0 ? GaugeModel::kNoRange : range; }
double storedValue(double value) { return value < 0 ? 0 : value; }

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits < 0 ? 0 : digits, v);
    return buf;
}

// The translated template ("%s over" or "%s left") around the amount.
std::string amountText(const char* format, const std::string& amount) {
    std::string out = wxGetTranslation(wxString::FromUTF8(format)).utf8_string();
    // A translation without %s is returned as it is, without the amount.
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, amount);
    return out;
}

// Nearest whole number, halves to the even neighbour.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

Rgba lerp(Rgba from, Rgba to, double fraction) {
    return {roundEven(from.r + (to.r - from.r) * fraction), roundEven(from.g + (to.g - from.g) * fraction),
            roundEven(from.b + (to.b - from.b) * fraction), 255};
}

Rgba scaled(Rgba c, double factor) {
    return {roundEven(c.r * factor), roundEven(c.g * factor), roundEven(c.b * factor), c.a};
}

}  // namespace

GaugeModel::GaugeModel(double range) : range_(storedRange(range)) {}

void GaugeModel::recompute() { percentage_ = value_ / range_ * 100.0; }

void GaugeModel::startAnimation() {
    elapsed_ = 0;
    animated_ = oldPercentage_;
    animating_ = true;
}

void GaugeModel::SetValueRange(double value, double range) {
    range_ = storedRange(range);
    value_ = storedValue(value);
    oldPercentage_ = percentage_;
    recompute();
    startAnimation();
}

bool GaugeModel::SetValue(double value) {
    if (value == value_) return false;
    oldPercentage_ = percentage_;
    value_ = storedValue(value);
    recompute();
    startAnimation();
    return true;
}

bool GaugeModel::SetRange(double range) {
    if (range == range_) return false;
    range_ = storedRange(range);
    oldPercentage_ = percentage_;
    recompute();
    startAnimation();
    return true;
}

bool GaugeModel::tick() {
    if (!animating_) return false;
    const double direction = oldPercentage_ < percentage_ ? 1.0 : -1.0;
    const double distance = std::fabs(percentage_ - oldPercentage_);
    const double t = static_cast<double>(elapsed_) / kAnimationMs;
    // At 200 ms t is 0.4 and step is 0.4 * 1.6 = 0.64 of the distance, so a move from 0 to 50
    // draws 32.
    const double step = -distance * t * (t - 2);  // quadratic ease-out
    elapsed_ += kTickMs;
    bool stop = elapsed_ > kAnimationMs;
    if (direction > 0) {
        if (oldPercentage_ + step < percentage_) animated_ = oldPercentage_ + step;
        else stop = true;
    } else {
        // Equal percentages also come here and stop on the first tick, as there is no distance to
        // cover.
        if (oldPercentage_ - step > percentage_) animated_ = oldPercentage_ - step;
        else stop = true;
    }
    if (stop) animating_ = false;
    return animating_;
}

std::string GaugeModel::tooltip() const {
    const double range = range_ == kNoRange ? 0.0 : range_;
    return fixed(value_, 2) + "/" + fixed(range, 2);
}

std::string GaugeModel::text(bool hasBarColour, bool pointerOver) const {
    // Value 5 without a range would read 50000%, so the sign replaces both the percentage and the
    // amount.
    if (range_ == kNoRange && value_ > 0) return "∞";
    if (!hasBarColour && pointerOver) {
        // Range 100 and value 120 give -20, shown as 20 over.
        const double remaining = (range_ == kNoRange ? 0.0 : range_) - value_;
        if (remaining < 0) return amountText("%s over", fixed(-remaining, fractionDigits));
        return amountText("%s left", fixed(remaining, fractionDigits));
    }
    return fixed(drawnPercentage(), fractionDigits) + "%";
}

int GaugeModel::barWidth(int width) const {
    const double p = drawnPercentage();
    // Above 100% the bar stays at full width; below, 33.3% of 200 pixels rounds to 67.
    if (p > 100) return width;
    return static_cast<int>(std::lround(width * p / 100.0));
}

// The colour jumps on passing 100 and 105 but runs on without a break at 101 and 103. At 50 the
// first band gives 143.5, 191 and 95.5, rounded to (144, 191, 96).
Rgba GaugeModel::bandColour(double p) {
    if (p <= 100) return lerp({191, 191, 191}, {96, 191, 0}, p / 100.0);
    if (p <= 101) return lerp({191, 167, 96}, {255, 191, 0}, p - 100);
    if (p <= 103) return lerp({255, 191, 0}, {255, 128, 0}, (p - 101) / 2);
    if (p <= 105) return lerp({255, 128, 0}, {255, 0, 0}, (p - 103) / 2);
    return {191, 48, 48};
}

GaugeModel::Gradient GaugeModel::gradient(Rgba band) {
    return {scaled(band, 0.825), scaled(band, 0.65), band};
}

}  // namespace altrix::gui
