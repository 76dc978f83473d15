#pragma once
// The capacitor, firepower, mining-yield, remote-repairs, targeting and misc, bombing and price
// panels' figures copied out of a calculated fit, and the texts, tooltips and marks each panel
// makes of them. Everything here works without windows; panels that remember what they last
// showed keep that memory in a model object here, so a refresh that changes nothing is seen
// to leave the labels alone.

#include "gui/builtinStatsViews/statsSnapshot.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::gui {

// ---------------------------------------------------------------- capacitor

struct CapacitorFigures {
    double capacity = 0;
    double recharge = 0;  // GJ/s
    double used = 0;      // GJ/s
    double delta = 0;     // recharge - used
    bool stable = false;
    double state = 0;       // level in per cent while stable, else seconds until empty
    double resonance = 1;   // the share of a neutralizer's effect that passes
};
CapacitorFigures capacitorFigures(morvast::Fit& fit);

struct CapacitorDisplay {
    LabelText capacity;
    LabelText delta;       // "+8 GJ/s"
    LabelText resistance;  // "50%"
    std::string state;     // "Stable: " or "Lasts "
    std::string time;      // "45.7%", "1m1s", "60s"
};
CapacitorDisplay capacitorDisplay(const CapacitorFigures* fit);

// ---------------------------------------------------------------- firepower

// Amounts by type: em, thermal, kinetic, explosive, pure; and their total.
struct DamageAmounts {
    std::array<double, 5> amounts{};
    double total = 0;
};

// One firepower figure evaluated at the current, pre-spool and full-spool options.
struct DamageFigure {
    DamageAmounts current, preSpool, fullSpool;
};

enum class FirepowerFigure { Weapon, Drone, Volley, Total, Count };
inline constexpr std::size_t kFirepowerFigureCount = static_cast<std::size_t>(FirepowerFigure::Count);

struct FirepowerFigures {
    bool targetProfile = false;
    std::array<DamageFigure, kFirepowerFigureCount> figures;
};
// `spoolFraction`: the default spool-up fraction (a module's own choice wins).
FirepowerFigures firepowerFigures(morvast::Fit& fit, double spoolFraction);

struct FirepowerUpdate {
    bool effectiveShown = false;
    // Absent: the figure's label and tooltip stay as they are.
    std::array<std::optional<LabelText>, kFirepowerFigureCount> figures;
};

// The last figure totals shown (0 at first, absent after a refresh without a fit).
class FirepowerModel {
public:
    FirepowerUpdate refresh(const FirepowerFigures* fit);

private:
    std::array<std::optional<double>, kFirepowerFigureCount> shown_{0.0, 0.0, 0.0, 0.0};
};

// The spool mark of a figure: "ˢ" when the pre-spool and full-spool totals differ at three
// significant digits.
std::string spoolMark(std::optional<double> preSpool, std::optional<double> fullSpool);

// ---------------------------------------------------------------- mining yield

enum class MiningRow { Miner, Drone, Total, Count };
inline constexpr std::size_t kMiningRowCount = static_cast<std::size_t>(MiningRow::Count);

struct MiningFigures {
    // Yield and drain in m³/s by row.
    std::array<std::pair<double, double>, kMiningRowCount> rows{};
};
MiningFigures miningFigures(morvast::Fit& fit);

class MiningModel {
public:
    // Absent: the row stays as it is.
    std::array<std::optional<LabelText>, kMiningRowCount> refresh(const MiningFigures* fit);

private:
    std::array<std::optional<std::pair<double, double>>, kMiningRowCount> shown_{};
};

// ---------------------------------------------------------------- remote repairs

enum class RepairFigure { Capacitor, Shield, Armor, Hull, Count };
inline constexpr std::size_t kRepairFigureCount = static_cast<std::size_t>(RepairFigure::Count);

struct RepairValues {
    double current = 0, preSpool = 0, fullSpool = 0;
};
struct RemoteRepairFigures {
    std::array<RepairValues, kRepairFigureCount> figures{};
};
RemoteRepairFigures remoteRepairFigures(morvast::Fit& fit, double spoolFraction);

// The figure's text as the panels build it: "0 GJ/s", "0 HP/s".
LabelText remoteRepairInitial(RepairFigure figure);

class RemoteRepairModel {
public:
    // Absent: the figure stays as it is.
    std::array<std::optional<LabelText>, kRepairFigureCount> refresh(const RemoteRepairFigures* fit);

private:
    std::array<double, kRepairFigureCount> shown_{};
};

// ---------------------------------------------------------------- targeting and misc

enum class TargetingRow {
    Targets, Range, ScanRes, SensorStr, CtrlRange,       // left column
    Speed, AlignTime, Signature, WarpSpeed, Cargo,       // right column
    Count
};
inline constexpr std::size_t kTargetingRowCount = static_cast<std::size_t>(TargetingRow::Count);
inline constexpr std::size_t kHoldCount = 21;
inline constexpr std::size_t kLockClassCount = 8;

struct TargetingFigures {
    // The rows' values by alias: "main" for every row, "jamChance" for the sensor strength,
    // the special holds' attribute names for the cargo row.
    std::array<std::map<std::string, double>, kTargetingRowCount> values;
    std::array<std::optional<double>, kLockClassCount> lockTimes{};  // by lock-time class
    std::string scanType;
    double maxWarpDistance = 0;
    double warpScrambleStatus = 0;
    double mass = 0;
    double agility = 0;
    double cargoUsed = 0;
    double probeSize = 0;
};
TargetingFigures targetingFigures(morvast::Fit& fit);

struct TargetingRowInfo {
    const char* caption;
    const char* initial;
};
const TargetingRowInfo& targetingRowInfo(TargetingRow row);

struct RowUpdate {
    std::optional<std::string> label;    // absent: not rewritten
    std::optional<std::string> tooltip;  // absent: not rewritten
};

class TargetingModel {
public:
    TargetingModel();
    std::array<RowUpdate, kTargetingRowCount> refresh(const TargetingFigures* fit);

private:
    std::array<std::map<std::string, double>, kTargetingRowCount> shown_;
};

// "Lock Times" centred in 30 characters and one line per class of target.
std::string lockTimeTable(const std::array<std::optional<double>, kLockClassCount>& times);

// ---------------------------------------------------------------- bombing

inline constexpr std::size_t kBombLevels = 6;
inline constexpr std::array<int, 4> kBombTypeIDs{27920, 27916, 27912, 27918};

struct Bomb {
    std::string name;
    double damage = 0;           // sum of the four damage types, base values
    double signatureRadius = 0;  // base value
};

struct BombingFigures {
    std::string fitName;
    double signatureRadius = 0;
    std::array<double, 3> hp{};  // hull, armor, shield
    std::array<std::array<double, 4>, 3> resonance{};  // [hull, armor, shield][em, thermal, kinetic, explosive]
    double environment = 1;
    std::array<std::optional<Bomb>, 4> bombs;  // by damage type; absent when not in the game data
};
BombingFigures bombingFigures(morvast::Fit& fit);

// Cells by Covert Ops level (rows 0 to 5) and damage type; absent without a fit (nothing changes).
std::optional<std::array<std::array<LabelText, 4>, kBombLevels>> bombingDisplay(const BombingFigures* fit);

// ---------------------------------------------------------------- price

enum class PriceFigure { Ship, Fittings, Character, Drones, Cargo, Total, Count };
inline constexpr std::size_t kPriceFigureCount = static_cast<std::size_t>(PriceFigure::Count);

// The fit's items as the price figures count them (type identifier and amount).
struct PriceItems {
    std::optional<int> ship;
    std::vector<int> modules;
    std::vector<std::pair<int, double>> drones, fighters, cargo;
    std::vector<int> boosters, implants;
};
PriceItems priceItems(morvast::Fit& fit);

// A known price by type identifier; absent while the item's price is missing.
using PriceOf = std::function<std::optional<double>(int typeID)>;

// Which optional figures the total counts (the price settings' switches).
struct PriceSwitches {
    bool drones = true, cargo = true, character = false;
};

// Why an item's price could not be fetched; absent when its fetch did not fail.
using PriceFailureOf = std::function<std::optional<std::string>(int typeID)>;

// The figures' texts: "1.23M ISK" with the tooltip "1,234,567.89 ISK"; a figure with an item
// whose price is missing reads "? ISK" with the tooltip "Price missing", followed by why when
// the item's fetch failed ("Price missing: ...").
std::array<LabelText, kPriceFigureCount> priceDisplay(const PriceItems* fit, const PriceOf& priceOf,
                                                      PriceSwitches switches, const PriceFailureOf& failureOf = {});

// A number with thousands separators and the given decimals ("1,234,567.89").
std::string withThousands(double value, int decimals);

}  // namespace altrix::gui
