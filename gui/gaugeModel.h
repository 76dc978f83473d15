#pragma once
// What the statistics gauge shows, apart from any window: value and range, the percentage,
// the eased animation towards a new percentage (advanced one 20 ms tick at a time), the
// tooltip, the text in the bar and the colour bands of a gauge without a bar colour.

#include "gui/utils/color.h"

#include <string>

namespace altrix::gui {

class GaugeModel {
public:
    static constexpr int kAnimationMs = 500;
    static constexpr int kTickMs = 20;
    // A range of 0 or less is kept as this value, which stands for "no range".
    static constexpr double kNoRange = 0.01;

    explicit GaugeModel(double range = 100);

    // Sets both and always (re)starts the animation.
    void SetValueRange(double value, double range);
    // Each returns false and changes nothing when the new figure equals the stored one;
    // otherwise it (re)starts the animation and returns true.
    bool SetValue(double value);
    bool SetRange(double range);
    double GetValue() const { return value_; }
    // The stored range (kNoRange stands for none).
    double GetRange() const { return range_; }
    double percentage() const { return percentage_; }

    int fractionDigits = 0;

    // (Re)starts the animation from the previous target towards the current percentage.
    void startAnimation();
    // Advances a running animation by one tick; returns whether it still runs afterwards.
    bool tick();
    bool animating() const { return animating_; }
    // The percentage a paint draws now: the animated one while the animation runs.
    double drawnPercentage() const { return animating_ ? animated_ : percentage_; }

    // "value/range" with two decimals each, the absent range shown as 0.
    std::string tooltip() const;
    // The text in the middle of the bar.
    std::string text(bool hasBarColour, bool pointerOver) const;
    // Width in pixels of the bar in a rectangle `width` wide.
    int barWidth(int width) const;

    // The band colour of a gauge without a bar colour at percentage `p`.
    static Rgba bandColour(double p);
    struct Gradient {
        Rgba mid, dark, full;
    };
    // The three colours of the gradient drawn from a band colour.
    static Gradient gradient(Rgba band);

private:
    void recompute();

    double range_ = 100;
    double value_ = 0;
    double percentage_ = 0;
    double oldPercentage_ = 0;
    double animated_ = 0;
    int elapsed_ = 0;
    bool animating_ = false;
};

}  // namespace altrix::gui
