#pragma once
// The figures the statistics panels show, copied out of a calculated fit, and the texts,
// tooltips and colours each panel derives from them. Everything here works without windows.

#include "morvast/saveddata/tankFigures.h"

#include <array>
#include <optional>
#include <string>

namespace morvast {
class Fit;
}

namespace altrix::gui {

// The counters and resources of the resources panel, in the panel's order.
enum class Resource {
    Turret, Launcher, Drones, Fighters, Calibration,  // counters
    Cpu, Power, CargoBay, DroneBay, FighterBay, Bandwidth,  // gauges
    Count
};
inline constexpr std::size_t kResourceCount = static_cast<std::size_t>(Resource::Count);
inline constexpr std::size_t kCounterCount = 5;

struct StatsSnapshot {
    std::array<double, kResourceCount> used{};
    std::array<double, kResourceCount> total{};
    // [layer: shield, armor, hull][damage type: em, thermal, kinetic, explosive]
    std::array<std::array<double, 4>, 3> resonance{};
    morvast::LayerFigures hp, ehp;
    morvast::TankFigures tank, effectiveTank, sustainableTank, effectiveSustainableTank;
    std::array<double, 4> damagePattern{};  // em, thermal, kinetic, explosive amounts
};

// Reads a calculated fit.
StatsSnapshot snapshotOf(morvast::Fit& fit);

// A figure the interface can show: infinite or undefined results (a division by a zero figure)
// have none.
std::optional<double> shownFigure(double v);

// The default spool-up fraction of the engine settings (1 when unset).
double defaultSpoolFraction();

struct LabelText {
    std::string text;
    std::string tooltip;
    friend bool operator==(const LabelText&, const LabelText&) = default;
};

struct GaugeSetting {
    double value = 0;
    double range = 0;
    friend bool operator==(const GaugeSetting&, const GaugeSetting&) = default;
};

// ---- resources panel
struct ResourcesDisplay {
    std::array<LabelText, kResourceCount> used, total;
    // Counters whose used figure exceeds the total (both labels in the warning colour).
    std::array<bool, kCounterCount> over{};
    // CPU, powergrid, cargo bay, drone bay, fighter bay, drone bandwidth.
    std::array<GaugeSetting, kResourceCount - kCounterCount> gauges{};
};
ResourcesDisplay resourcesDisplay(const StatsSnapshot* fit);

// The bay contexts of the resources panel: "drone", "fighter", "cargo".
inline constexpr std::array<const char*, 3> kBayContexts{"drone", "fighter", "cargo"};
// The bay context that an additions page (by its untranslated name) brings up.
std::string bayContextOf(const std::string& pageName);
// Which resources panel figures a bay context shows; the others are hidden.
bool shownInContext(Resource figure, const std::string& context);

// ---- resistances panel
struct ResistancesDisplay {
    // The flag should go back to effective (a refresh without a fit while raw is shown);
    // nothing else is to be changed then.
    bool returnToEffective = false;
    std::string button;                          // "EHP" or "HP"
    std::array<std::array<double, 4>, 3> resist{};  // per cent, for SetValue
    std::array<std::string, 3> layerText;
    // Absent: the label keeps the tooltip it has.
    std::array<std::optional<std::string>, 3> layerTooltip;
    std::string headerPrefix;  // "(" and "Effective HP: " or "Raw HP: "
    LabelText total;
    // Absent: the gauge gets SetValue(0).
    std::array<std::optional<GaugeSetting>, 4> pattern;
};
ResistancesDisplay resistancesDisplay(const StatsSnapshot* fit, bool showEffective);

// ---- recharge panel
struct RechargeDisplay {
    std::string unit;                       // " EHP/s" or " HP/s"
    std::array<LabelText, 3> reinforced;    // shield, armor, hull
    std::array<LabelText, 3> sustained;     // shield, armor, hull
    LabelText passive;                      // sustained row only
};
RechargeDisplay rechargeDisplay(const StatsSnapshot* fit, bool effective);

}  // namespace altrix::gui
