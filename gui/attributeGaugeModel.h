#pragma once
// What the attribute gauge shows, apart from any window: a value as a percentage of a range,
// drawn from the centre (right for a positive value, left for a negative one), the eased
// animation towards a new percentage a 20 ms tick at a time, the tooltip and the bar geometry.

#include <optional>
#include <string>

namespace altrix::gui {

class AttributeGaugeModel {
public:
    static constexpr int kAnimationMs = 500;
    static constexpr int kPeriodMs = 20;

    explicit AttributeGaugeModel(double maxRange = 100, bool animate = true);

    double GetRange() const { return maxRange_; }
    double GetValue() const { return value_; }
    double percentage() const { return percentage_; }
    // Each does nothing when the figure is unchanged.
    void SetValue(double value, bool animate = true);
    void SetRange(double range, bool reinit = false, bool animate = true);
    void SetValueRange(double value, double range, bool reinit = false);
    // Restarts the animation from the old percentage (or shows the new one at once when
    // animation is off).
    void Animate();
    // Switches animation off for good.
    void FreezeAnimation();
    // One animation tick; returns whether the animation still runs.
    bool tick();
    bool animating() const { return running_; }
    // The percentage drawn now.
    double drawn() const { return running_ ? animValue_ : percentage_; }
    const std::string& tooltip() const { return tooltip_; }

    // Where the bar and its leading edge lie in a rectangle `width` wide (x from the window's
    // left edge), for the percentage `value`.
    struct Geometry {
        bool good = true;  // green for 0 or more, else red
        int barX = 0;
        int barWidth = 0;
        std::optional<int> edgeX;
    };
    static Geometry geometry(double value, int width, bool leadingEdge = true, bool edgeOnNeutral = true);

private:
    void setTooltip(bool zeroForNoRange);
    double maxRange_;
    double value_ = 0;
    double percentage_ = 0;
    double oldPercentage_ = 0;
    double animValue_ = 0;
    bool animate_;
    bool running_ = false;
    int animStep_ = 0;
    std::string tooltip_ = "0.00/100.00";
};

}  // namespace altrix::gui
