/*
 * Turns the figures of a fit into the label texts and tooltips of the statistics panels:
 * capacitor, firepower, mining, remote repairs, targeting, bombing and price. The work is split in
 * two steps: one function reads a morvast::Fit into a plain struct, and a later one formats text
 * from that struct, where a null pointer stands for no fit. Firepower, mining, repairs and
 * targeting are formatted by models that keep in shown_ what they last gave out, so that unchanged
 * labels are left alone. Capacitor, bombing and price keep no such state and are formatted afresh
 * on each call. Several tables are indexed by enum value, so their order is part of the contract.
 */
#include "gui/builtinStatsViews/panelTexts.h"
#include "gui/utils/translation.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"

#include <wx/translation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace altrix::gui {

namespace {

// Formats into a fixed buffer: a result longer than 255 characters is cut off there. The arguments
// go through C varargs, so a std::string has to be passed as c_str().
template <class... Args>
std::string printf(const char* format, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// `text` with each "{}" in turn replaced by the next argument.
std::string fill(std::string text, std::initializer_list<std::string> args) {
    // The search goes on behind the inserted argument, so a "{}" inside an argument, say in a
    // translated word, is not filled by the next one. Surplus arguments are dropped and surplus
    // placeholders stay in the text.
    std::size_t from = 0;
    for (const std::string& arg : args) {
        const std::size_t at = text.find("{}", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

// `text` with the first `token` replaced by `value`.
std::string replaced(std::string text, const std::string& token, const std::string& value) {
    if (auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
    return text;
}

// The translated word with its first letter in upper case and the others in lower case.
std::string capitalised(const char* word) {
    // Translation comes first, so the case change applies to the word the user sees. It is done on
    // a wxString because the UTF-8 bytes of a std::string are not whole characters.
    wxString text = wxGetTranslation(wxString::FromUTF8(word));
    if (text.empty()) return {};
    return (text.Left(1).Upper() + text.Mid(1).Lower()).utf8_string();
}

// A fit without a ship gives the fallback as well, so callers choose a neutral value: 0 for
// amounts, 1.0 for multipliers such as resonances.
double shipAttr(const morvast::Fit& fit, const char* name, double fallback = 0.0) {
    const morvast::Ship* ship = fit.ship();
    return ship ? ship->getModifiedItemAttr(name, fallback) : fallback;
}

// The order em, thermal, kinetic, explosive, pure is the one in which FirepowerModel::refresh
// names the amounts in its tooltip; change both together.
DamageAmounts amountsOf(const morvast::utils::DmgTypes& d) {
    return {{d.em(), d.thermal(), d.kinetic(), d.explosive(), d.pure()}, d.total()};
}

// The amount is a fraction of the full spool-up, from 0 to 1. Callers pass force as false for the
// chosen fraction and as true for the two ends that make up the spool range.
morvast::utils::SpoolOptions spool(double amount, bool force) {
    return {morvast::SpoolType::SPOOL_SCALE, amount, force};
}

}  // namespace

// Formats the absolute value and adds the sign at the end, so that the grouping sees digits alone.
// 1234567.891 with 2 decimals gives "1,234,567.89"; an infinite or NaN value gives an empty
// string.
std::string withThousands(double value, int decimals) {
    if (!std::isfinite(value)) return {};
    std::string digits = printf("%.*f", decimals, std::fabs(value));
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    const std::string rest = point == std::string::npos ? std::string() : digits.substr(point);
    // Commas go in from the right, so the positions still to come do not shift: for "1234567" they
    // are 4 and then 1. The test at > 0 prevents a leading comma in numbers such as "123456".
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
    // A negative value that rounds to zero loses its sign: -0.004 with 2 decimals reads "0.00",
    // not "-0.00".
    const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
    return (negative ? "-" : "") + whole + rest;
}

// ---------------------------------------------------------------- capacitor

CapacitorFigures capacitorFigures(morvast::Fit& fit) {
    CapacitorFigures f;
    f.capacity = shipAttr(fit, "capacitorCapacity");
    f.recharge = fit.capRecharge();
    f.used = fit.capUsed();
    f.delta = fit.capDelta();
    f.stable = fit.capStable();
    // The unit of this figure depends on f.stable: capacitorDisplay reads it as a percentage when
    // stable and as seconds until empty otherwise.
    f.state = fit.capState();
    // Despite the attribute's name this is a resonance, the share of the effect that gets through.
    // 0.6 means 40% resistance, and the fallback of 1.0 means none.
    f.resonance = shipAttr(fit, "energyWarfareResistance", 1.0);
    return f;
}

// Without a fit, default-constructed figures run through the same formatting, so the labels keep
// their shape.
CapacitorDisplay capacitorDisplay(const CapacitorFigures* fit) {
    const CapacitorFigures f = fit ? *fit : CapacitorFigures{};
    CapacitorDisplay d;
    d.capacity = {formatAmount(shownFigure(f.capacity), 3, 0, 9), printf("%.1f", f.capacity)};
    // A resonance that lets some but not all of a neutralizer's effect through; the effective
    // figures divide by it.
    const double resonance4 = std::round(f.resonance * 1e4) / 1e4;
    // Rounding to four decimals first keeps a resonance of 0.99999 from counting as resistance,
    // and one of 0.00001 from being used as a divisor.
    const bool partial = resonance4 > 0 && resonance4 < 1;

    d.delta.text = formatAmount(shownFigure(f.delta), 3, 0, 0, false, true) + " GJ/s";
    d.delta.tooltip = printf("%.1f", f.delta);
    // The breakdown into recharge and use replaces the plain number only when at least one of them
    // is there.
    if (f.recharge != 0 || f.used != 0) {
        std::string tip = translated("Capacitor delta:") + "\n  +" + formatAmount(shownFigure(f.recharge), 3, 0, 3) + " GJ/s\n  -" +
                          formatAmount(shownFigure(f.used), 3, 0, 3) + " GJ/s";
        const double gain = f.recharge - f.used;
        // The gain has to be positive after rounding to three decimals, so arithmetic noise in a
        // balanced capacitor adds no line. With a recharge of 50, a use of 20 and a resonance of
        // 0.6 the line shows 30 / 0.6 = 50 GJ/s.
        if (std::round(gain * 1e3) / 1e3 > 0 && partial)
            tip += "\n\nEffective excessive gain:\n  +" + formatAmount(shownFigure(gain / f.resonance), 3, 0, 3) + " GJ/s";
        d.delta.tooltip = tip;
    }

    d.resistance.text = formatAmount(shownFigure((1 - f.resonance) * 100), 3, 0, 0) + "%";
    d.resistance.tooltip = translated("Neutralizer resistance");
    // Effective capacity is what neutralizers would have to remove before resistance: 3000 GJ at a
    // resonance of 0.6 counts as 5000 GJ.
    if (f.capacity > 0 && partial)
        d.resistance.tooltip +=
            "\n" + translated("Effective capacity") + ": " + formatAmount(shownFigure(f.capacity / f.resonance), 3, 0, 9) + " GJ";

    // This case has to come first: converting an infinite or NaN state to an integer below would
    // be undefined behaviour. The label then carries its prefix without a time.
    if (!std::isfinite(f.state)) {
        d.state = translated(f.stable ? "Stable: " : "Lasts ");
        d.time.clear();
    } else if (f.stable) {
        d.state = translated("Stable: ");
        d.time = printf("%.1f%%", f.state);
    } else {
        d.state = translated("Lasts ");
        const long long seconds = static_cast<long long>(std::trunc(f.state));
        // Whole seconds are shown, cut and not rounded: 125.7 gives "2m5s". The test uses the
        // uncut value, so exactly 60 reads "60s" while 60.5 reads "1m0s".
        if (f.state > 60) d.time = printf("%lldm%llds", seconds / 60, seconds % 60);
        else d.time = printf("%llds", seconds);
    }
    return d;
}

// ---------------------------------------------------------------- firepower

FirepowerFigures firepowerFigures(morvast::Fit& fit, double spoolFraction) {
    FirepowerFigures f;
    f.targetProfile = fit.targetProfile() != nullptr;
    // The order is fixed by the lambda below: the current spool state, then no spool-up, then full
    // spool-up.
    const std::array<morvast::utils::SpoolOptions, 3> options{spool(spoolFraction, false), spool(0, true),
                                                             spool(1, true)};
    // Asks the source once for each of the three spool options and files the results under the
    // given figure.
    auto figure = [&](FirepowerFigure which, auto&& source) {
        DamageFigure& out = f.figures[static_cast<std::size_t>(which)];
        out.current = amountsOf(source(options[0]));
        out.preSpool = amountsOf(source(options[1]));
        out.fullSpool = amountsOf(source(options[2]));
    };
    figure(FirepowerFigure::Weapon, [&](const auto& o) { return fit.getWeaponDps(o); });
    // Drone damage takes no spool options, so its three results agree and spoolMark gives it no
    // mark.
    figure(FirepowerFigure::Drone, [&](const auto&) { return fit.getDroneDps(); });
    figure(FirepowerFigure::Volley, [&](const auto& o) { return fit.getTotalVolley(o); });
    figure(FirepowerFigure::Total, [&](const auto& o) { return fit.getTotalDps(o); });
    return f;
}

// The mark shows that the figure changes with spool-up. Both ends are rounded before they are
// compared, so a negligible difference does not set it; a missing end gives no mark.
std::string spoolMark(std::optional<double> preSpool, std::optional<double> fullSpool) {
    if (!preSpool || !fullSpool) return {};
    return morvast::utils::roundToPrec(*preSpool, 3) != morvast::utils::roundToPrec(*fullSpool, 3) ? "ˢ" : "";
}

// Compares the total of each figure with the one last shown and writes only the figures that
// differ. The caller has to apply every update it gets, because shown_ takes the new value at
// once.
FirepowerUpdate FirepowerModel::refresh(const FirepowerFigures* fit) {
    static constexpr std::array<const char*, kFirepowerFigureCount> kFormats{"{}{} DPS", "{}{} DPS", "{}{}", "{}{}"};
    static constexpr std::array<const char*, 5> kTypes{"em", "thermal", "kinetic", "explosive", "pure"};
    FirepowerUpdate u;
    u.effectiveShown = fit && fit->targetProfile;
    for (std::size_t i = 0; i < kFirepowerFigureCount; ++i) {
        const DamageFigure* figure = fit ? &fit->figures[i] : nullptr;
        // No fit is kept apart from a fit with zero damage: both print 0, but going from one to
        // the other still renews the label and its tooltip.
        const std::optional<double> current = figure ? std::optional<double>(figure->current.total) : std::nullopt;
        if (current == shown_[i]) continue;
        const std::string mark = figure ? spoolMark(figure->preSpool.total, figure->fullSpool.total) : std::string();
        LabelText label;
        label.text = fill(kFormats[i], {formatAmount(shownFigure(current.value_or(0)), 3, 0, 0), mark});
        if (figure) {
            std::vector<std::string> lines;
            if (!mark.empty())
                lines.push_back(translated("Spool up") + fill(": {}-{}", {formatAmount(shownFigure(figure->preSpool.total), 3, 0, 0),
                                                               formatAmount(shownFigure(figure->fullSpool.total), 3, 0, 0)}));
            const double total = figure->current.total;
            // The total is the divisor of the shares below, so a zero or infinite total gets no
            // list of damage types.
            if (total != 0 && std::isfinite(total)) {
                // With a spool range on top, the shares get a "Current" heading after a blank line
                // and are indented by two blanks, to show that they belong to the current value
                // and not to the range.
                if (!mark.empty()) {
                    lines.emplace_back();
                    lines.push_back(translated("Current") + fill(": {}", {formatAmount(total, 3, 0, 0)}));
                }
                for (std::size_t t = 0; t < kTypes.size(); ++t) {
                    // The amounts follow the order set in amountsOf. An em amount of 30 in a total
                    // of 120 gives "Em: 25%"; types without damage are left out.
                    const double amount = figure->current.amounts[t];
                    if (amount == 0) continue;
                    lines.push_back(fill("{}{}: {}%", {mark.empty() ? "" : "  ", capitalised(kTypes[t]),
                                                       formatAmount(shownFigure(amount / total * 100), 3, 0, 0)}));
                }
            }
            for (std::size_t l = 0; l < lines.size(); ++l) label.tooltip += (l ? "\n" : "") + lines[l];
        }
        u.figures[i] = label;
        shown_[i] = current;
    }
    return u;
}

// ---------------------------------------------------------------- mining yield

MiningFigures miningFigures(morvast::Fit& fit) {
    // Each row is a pair of yield and drain per second, in the order miners, drones, total.
    // MiningModel::refresh relies on the pair order when it unpacks a row.
    MiningFigures f;
    f.rows[0] = {fit.minerYield(), fit.minerDrain()};
    f.rows[1] = {fit.droneYield(), fit.droneDrain()};
    f.rows[2] = {fit.totalYield(), fit.totalDrain()};
    return f;
}

// A row is renewed when its yield or its drain changes, since the tooltip shows both. No fit
// counts as a row of zeros, so it changes nothing where zeros are already shown.
std::array<std::optional<LabelText>, kMiningRowCount> MiningModel::refresh(const MiningFigures* fit) {
    std::array<std::optional<LabelText>, kMiningRowCount> out;
    for (std::size_t i = 0; i < kMiningRowCount; ++i) {
        const std::pair<double, double> row = fit ? fit->rows[i] : std::pair<double, double>{0, 0};
        if (shown_[i] == row) continue;
        const auto [yield, drain] = row;
        auto amount = [](double v) { return formatAmount(shownFigure(v), 3, 0, 0); };
        // Efficiency is the yield as a share of the drain: 10 m³ gained from 20 m³ drained is 50%.
        // A drain of zero is caught first because it would be the divisor.
        const std::string efficiency =
            drain == 0 ? std::string("0%") : formatAmount(shownFigure(yield / drain * 100), 4, 0, 0) + "%";
        LabelText label;
        label.text = fill("{} m³/s", {amount(yield)});
        label.tooltip = fill("{} m³ yield per second ({} m³ per hour)", {amount(yield), amount(yield * 3600)}) + "\n" +
                        fill("{} m³ drain per second ({} m³ per hour)", {amount(drain), amount(drain * 3600)}) + "\n" +
                        efficiency + " efficiency";
        out[i] = label;
        shown_[i] = row;
    }
    return out;
}

// ---------------------------------------------------------------- remote repairs

namespace {
// The format takes two arguments, the amount and then the spool mark, which may be empty.
struct RepairInfo {
    const char* tooltip;
    const char* format;
};
// Indexed by RepairFigure, so the entries must stay in the order of that enum.
constexpr std::array<RepairInfo, kRepairFigureCount> kRepairInfo{{
    {"Capacitor restored", "{}{} GJ/s"},
    {"Shield restored", "{}{} HP/s"},
    {"Armor restored", "{}{} HP/s"},
    {"Hull restored", "{}{} HP/s"},
}};
}  // namespace

RemoteRepairFigures remoteRepairFigures(morvast::Fit& fit, double spoolFraction) {
    RemoteRepairFigures f;
    const morvast::utils::RRTypes current = fit.getRemoteReps(spool(spoolFraction, false));
    const morvast::utils::RRTypes pre = fit.getRemoteReps(spool(0, true));
    const morvast::utils::RRTypes full = fit.getRemoteReps(spool(1, true));
    // The member pointer picks the same field out of all three results, so the three repair calls
    // above serve all the figures.
    auto set = [&](RepairFigure which, double morvast::utils::RRTypes::*field) {
        f.figures[static_cast<std::size_t>(which)] = {current.*field, pre.*field, full.*field};
    };
    set(RepairFigure::Capacitor, &morvast::utils::RRTypes::capacitor);
    set(RepairFigure::Shield, &morvast::utils::RRTypes::shield);
    set(RepairFigure::Armor, &morvast::utils::RRTypes::armor);
    set(RepairFigure::Hull, &morvast::utils::RRTypes::hull);
    return f;
}

// Gives the text for an amount of 0 without a spool mark. It uses the same format and tooltip as
// refresh, so the first update does not alter the look of the label.
LabelText remoteRepairInitial(RepairFigure figure) {
    const RepairInfo& info = kRepairInfo[static_cast<std::size_t>(figure)];
    return {fill(info.format, {"0", ""}), translated(info.tooltip)};
}

// The current amount decides whether a figure is renewed; the spool range is written along with
// it. Without a fit the default values are used, which lets the labels fall back when a fit is
// closed.
std::array<std::optional<LabelText>, kRepairFigureCount> RemoteRepairModel::refresh(const RemoteRepairFigures* fit) {
    std::array<std::optional<LabelText>, kRepairFigureCount> out;
    for (std::size_t i = 0; i < kRepairFigureCount; ++i) {
        const RepairValues v = fit ? fit->figures[i] : RepairValues{};
        if (v.current == shown_[i]) continue;
        const std::string mark = spoolMark(v.preSpool, v.fullSpool);
        LabelText label;
        label.tooltip = translated(kRepairInfo[i].tooltip);
        if (!mark.empty())
            label.tooltip += fill("\nSpool up: {}-{}", {formatAmount(shownFigure(v.preSpool), 3, 0, 0),
                                                         formatAmount(shownFigure(v.fullSpool), 3, 0, 0)});
        label.text = fill(kRepairInfo[i].format, {formatAmount(shownFigure(v.current), 3, 0, 0), mark});
        out[i] = label;
        shown_[i] = v.current;
    }
    return out;
}

// ---------------------------------------------------------------- targeting and misc

namespace {
// The three numbers are handed to formatAmount as they stand; the unit is added after the number
// by TargetingModel::refresh.
struct RowFormat {
    int prec, lowest, highest;
    const char* unit;
};
// This table and kRowFormats are both indexed by TargetingRow. A new row needs an entry at the
// same place in each.
constexpr std::array<TargetingRowInfo, kTargetingRowCount> kRowInfo{{
    {"Targets", "0 "},
    {"Range", "0 km"},
    {"Scan res.", "0 mm"},
    {"Sensor str.", "0 "},
    {"Drone range", "0 km"},
    {"Speed", "0 m/s"},
    {"Align time", "0 s"},
    {"Signature", "0 m"},
    {"Warp Speed", "0 AU/s"},
    {"Cargo", "0 m³"},
}};
constexpr std::array<RowFormat, kTargetingRowCount> kRowFormats{{
    {3, 0, 0, ""}, {3, 0, 0, "km"}, {3, 0, 0, "mm"}, {3, 0, 0, ""}, {3, 0, 0, "km"},
    {3, 0, 0, "m/s"}, {3, 0, 0, "s"}, {3, 0, 9, ""}, {3, 0, 0, "AU/s"}, {4, 0, 9, "m³"},
}};

// The attribute is both the name read from the ship and the key of the value in the cargo row's
// map.
struct Hold {
    const char* attribute;
    const char* name;
};
// The order is that of the lines in the cargo tooltip. The array size is fixed by kHoldCount: with
// too few entries the rest would hold null pointers, which the loops over this table would then
// use as strings.
constexpr std::array<Hold, kHoldCount> kHolds{{
    {"fleetHangarCapacity", "Fleet hangar"},
    {"shipMaintenanceBayCapacity", "Maintenance bay"},
    {"specialColonyResourcesHoldCapacity", "Infrastructure hold"},
    {"specialAmmoHoldCapacity", "Ammo hold"},
    {"specialFuelBayCapacity", "Fuel bay"},
    {"specialShipHoldCapacity", "Ship hold"},
    {"specialSmallShipHoldCapacity", "Small ship hold"},
    {"specialMediumShipHoldCapacity", "Medium ship hold"},
    {"specialLargeShipHoldCapacity", "Large ship hold"},
    {"specialIndustrialShipHoldCapacity", "Industrial ship hold"},
    {"generalMiningHoldCapacity", "Mining hold"},
    {"specialIceHoldCapacity", "Ice hold"},
    {"specialGasHoldCapacity", "Gas hold"},
    {"specialMineralHoldCapacity", "Mineral hold"},
    {"specialMaterialBayCapacity", "Material bay"},
    {"specialSalvageHoldCapacity", "Salvage hold"},
    {"specialCommandCenterHoldCapacity", "Command center hold"},
    {"specialPlanetaryCommoditiesHoldCapacity", "Planetary goods hold"},
    {"specialQuafeHoldCapacity", "Quafe hold"},
    {"specialMobileDepotHoldCapacity", "Mobile depot hold"},
    {"specialExpeditionHoldCapacity", "Expedition hold"},
}};

// The radius is the target signature given to calculateLockTime; the table shows it in brackets
// behind the name.
struct LockClass {
    const char* name;
    int radius;
};
constexpr std::array<LockClass, kLockClassCount> kLockClasses{{
    {"Pod", 25}, {"Interceptor", 33}, {"Frigate", 38}, {"Destroyer", 83},
    {"Cruiser", 130}, {"Battlecruiser", 265}, {"Battleship", 420}, {"Carrier", 3000},
}};

std::size_t row(TargetingRow r) { return static_cast<std::size_t>(r); }

// A missing key counts as zero, so rows need not carry every value, and the lookup does not add
// keys, which would upset the comparison of maps in refresh.
double valueOf(const std::map<std::string, double>& values, const std::string& alias) {
    auto it = values.find(alias);
    return it == values.end() ? 0.0 : it->second;
}
}  // namespace

const TargetingRowInfo& targetingRowInfo(TargetingRow r) { return kRowInfo[row(r)]; }

TargetingFigures targetingFigures(morvast::Fit& fit) {
    TargetingFigures f;
    // Each row holds a map of values. "main" is the number in the label; further keys, such as
    // "jamChance" and the holds, feed the rest of the label and the tooltip.
    auto main = [&](TargetingRow r, double v) { f.values[row(r)]["main"] = v; };
    main(TargetingRow::Targets, fit.maxTargets());
    // Metres become kilometres, the unit shown for this row: 54000 gives 54. The drone range below
    // is treated alike.
    main(TargetingRow::Range, fit.maxTargetRange() / 1000);
    main(TargetingRow::ScanRes, shipAttr(fit, "scanResolution"));
    main(TargetingRow::SensorStr, fit.scanStrength());
    f.values[row(TargetingRow::SensorStr)]["jamChance"] = fit.jamChance();
    main(TargetingRow::CtrlRange, fit.extraAttributes().get("droneControlRange").value_or(0.0) / 1000);
    main(TargetingRow::Speed, fit.maxSpeed());
    main(TargetingRow::AlignTime, fit.alignTime());
    main(TargetingRow::Signature, shipAttr(fit, "signatureRadius"));
    main(TargetingRow::WarpSpeed, fit.warpSpeed());
    main(TargetingRow::Cargo, shipAttr(fit, "capacity"));
    for (const Hold& hold : kHolds) f.values[row(TargetingRow::Cargo)][hold.attribute] = shipAttr(fit, hold.attribute);
    for (std::size_t i = 0; i < kLockClassCount; ++i) f.lockTimes[i] = fit.calculateLockTime(kLockClasses[i].radius);
    // The figures from here on, like the lock times, stand outside the value maps and therefore
    // take no part in the comparison that tells whether a row has changed.
    f.scanType = fit.scanType();
    f.maxWarpDistance = fit.maxWarpDistance();
    f.warpScrambleStatus = shipAttr(fit, "warpScrambleStatus");
    f.mass = shipAttr(fit, "mass");
    f.agility = shipAttr(fit, "agility");
    f.cargoUsed = fit.cargoBayUsed();
    f.probeSize = fit.probeSize().value_or(0.0);
    return f;
}

std::string lockTimeTable(const std::array<std::optional<double>, kLockClassCount>& times) {
    const std::string heading = translated("Lock Times");
    // Centred in 30 characters; an odd surplus blank goes to the right.
    const std::size_t width = wxString::FromUTF8(heading).length();
    const std::size_t surplus = width < 30 ? 30 - width : 0;
    std::string table = std::string(surplus / 2, ' ') + heading + std::string(surplus - surplus / 2, ' ') + "\n";
    for (std::size_t i = 0; i < kLockClassCount; ++i) {
        // A class without a lock time still gets its line; the "%5s" below turns the empty text
        // into five blanks, which keeps the names aligned.
        const std::optional<double> t = times[i] ? shownFigure(*times[i]) : std::nullopt;
        const std::string time = t ? printf("%.1fs", *t) : std::string();
        table += printf("%5s", time.c_str()) + "\t" + printf("%s [%d]", translated(kLockClasses[i].name).c_str(), kLockClasses[i].radius) +
                 "\n";
    }
    return table;
}

TargetingModel::TargetingModel() {
    // Each row starts as if it showed 0. Rows whose values hold further keys differ from this even
    // when all are zero, so the first refresh writes them.
    for (auto& values : shown_) values = {{"main", 0.0}};
}

// Gives a label only for rows whose values changed since the last call, and a tooltip for those
// and for the rows that need it renewed each time.
std::array<RowUpdate, kTargetingRowCount> TargetingModel::refresh(const TargetingFigures* fit) {
    std::array<RowUpdate, kTargetingRowCount> out;
    auto holdSum = [](const std::map<std::string, double>& values) {
        double sum = 0;
        for (const Hold& hold : kHolds) sum += valueOf(values, hold.attribute);
        return sum;
    };
    // Rounded to a tenth for both label and tooltip, so the two agree: 12.34 becomes 12.3, and
    // 0.04 becomes 0 and is not mentioned.
    auto jamChanceOf = [](const std::map<std::string, double>& values) {
        return std::round(valueOf(values, "jamChance") * 10) / 10;
    };
    // Reads through fit, so it may be called only when there is one; the callers below test for
    // that.
    auto tooltipOf = [&](TargetingRow r, const std::map<std::string, double>& values) -> std::string {
        const double main = valueOf(values, "main");
        switch (r) {
            case TargetingRow::ScanRes: return lockTimeTable(fit->lockTimes);
            // The ship attribute counts against the strength, so its sign is turned: a status of
            // -2 reads as a strength of 2.0. Zero is handled apart because negating it would print
            // "-0.0".
            case TargetingRow::WarpSpeed:
                return printf(translated("Max Warp Distance: %.1f AU").c_str(), fit->maxWarpDistance) + "\n" +
                       printf(translated("Warp Core Strength: %.1f").c_str(),
                              fit->warpScrambleStatus != 0 ? -fit->warpScrambleStatus : 0.0);
            // The type stands under "{0}" and the chance under "{}", because these are the
            // placeholders of the two translatable texts. fill looks for "{}" alone, hence the
            // call to replaced for the first.
            case TargetingRow::SensorStr: {
                const double jam = jamChanceOf(values);
                if (jam > 0)
                    return replaced(translated("Type: {0}\n"), "{0}", translated(fit->scanType.c_str())) +
                           fill(translated("{}% chance to be jammed"), {formatAmount(jam, 3, 0, 0)});
                return fill(translated("Type: {}"), {translated(fit->scanType.c_str())});
            }
            // The mass placeholder "{:,.0f}" is part of the translatable text and means nothing to
            // snprintf, so it is replaced by hand: 1350000 gives "1,350,000kg".
            case TargetingRow::AlignTime:
                return printf(translated("Align:\t%.3fs").c_str(), main) + "\n" +
                       replaced(translated("Mass:\t{:,.0f}kg"), "{:,.0f}", withThousands(fit->mass, 0)) +
                       "\n" + printf(translated("Agility:\t%.3fx").c_str(), fit->agility);
            case TargetingRow::Cargo: {
                std::string tip = translated("Cargohold: ") + withThousands(fit->cargoUsed, 2) + "m³ / " +
                                  withThousands(main, 2) + "m³";
                // Holds the ship lacks have the value 0 and get no line.
                for (const Hold& hold : kHolds) {
                    const double v = valueOf(values, hold.attribute);
                    if (v > 0) tip += "\n" + translated(hold.name) + ": " + withThousands(v, 2) + "m³";
                }
                return tip;
            }
            default: return printf("%.1f", main);
        }
    };
    for (std::size_t i = 0; i < kTargetingRowCount; ++i) {
        const auto r = static_cast<TargetingRow>(i);
        std::map<std::string, double> values;
        if (fit) {
            values = fit->values[i];
        } else {
            // Builds the same keys a fit would give, all zero. Maps are equal only if their keys
            // agree too, so a missing key would make an unchanged row look changed.
            for (const auto& [alias, v] : shown_[i]) values[alias] = 0.0;
            values["main"] = 0.0;
            if (r == TargetingRow::SensorStr) values["jamChance"] = 0.0;
            if (r == TargetingRow::Cargo)
                for (const Hold& hold : kHolds) values[hold.attribute] = 0.0;
        }
        RowUpdate& u = out[i];
        if (values == shown_[i]) {
            // Warp distance, warp core strength and used cargo are not in the maps. They can
            // change while the row's values stay the same, so these two tooltips are renewed on
            // every call.
            if (r == TargetingRow::WarpSpeed || r == TargetingRow::Cargo) u.tooltip = fit ? tooltipOf(r, values) : "";
        } else {
            const RowFormat& f = kRowFormats[i];
            const double main = valueOf(values, "main");
            const std::string number = formatAmount(shownFigure(main), f.prec, f.lowest, f.highest);
            if (r == TargetingRow::Cargo) {
                const double sum = holdSum(values);
                // The other holds are added up behind the cargo hold: 500 m³ with a fuel bay of
                // 300 m³ reads "500+300 m³".
                u.label = sum > 0 ? number + "+" + formatAmount(shownFigure(sum), f.prec, f.lowest, f.highest) + " " + f.unit
                                  : number + " " + f.unit;
            } else if (r == TargetingRow::SensorStr) {
                const double jam = jamChanceOf(values);
                u.label = jam != 0 ? fill("{} ({}%)", {number, formatAmount(jam, 3, 0, 0)}) : number;
            } else {
                u.label = number + " " + f.unit;
            }
            u.tooltip = fit ? tooltipOf(r, values) : "";
            // Stored only after the texts are made, and with all keys, so a change in a hold or in
            // the jam chance alone also counts as a change next time.
            shown_[i] = values;
        }
        // Replaces whatever tooltip the general path set. The probe size is not in the value map,
        // so it is written on each call.
        if (r == TargetingRow::Signature) u.tooltip = fit ? printf(translated("Probe Size: %.3f").c_str(), fit->probeSize) : "";
    }
    return out;
}

// ---------------------------------------------------------------- bombing

namespace {
constexpr std::array<const char*, 6> kEnvironments{
    "Class 6 Red Giant Effects", "Class 5 Red Giant Effects", "Class 4 Red Giant Effects",
    "Class 3 Red Giant Effects", "Class 2 Red Giant Effects", "Class 1 Red Giant Effects"};
// Indexed by damage type in the order em, thermal, kinetic, explosive, like the columns of
// kBombResonances and the bombs in BombingFigures.
constexpr std::array<const char*, 4> kBombers{"Purifier", "Nemesis", "Manticore", "Hound"};
// The rows are hull, armor and shield, the same order in which bombingFigures fills hp;
// bombingDisplay pairs the two by index.
constexpr std::array<std::array<const char*, 4>, 3> kBombResonances{{
    {"emDamageResonance", "thermalDamageResonance", "kineticDamageResonance", "explosiveDamageResonance"},
    {"armorEmDamageResonance", "armorThermalDamageResonance", "armorKineticDamageResonance",
     "armorExplosiveDamageResonance"},
    {"shieldEmDamageResonance", "shieldThermalDamageResonance", "shieldKineticDamageResonance",
     "shieldExplosiveDamageResonance"},
}};
}  // namespace

BombingFigures bombingFigures(morvast::Fit& fit) {
    BombingFigures f;
    f.fitName = fit.name;
    for (const auto& m : fit.projectedModules) {
        // Only projected modules that are online count. The null and empty tests come first
        // because the item is read right after.
        if (!m || m->isEmpty() || m->state() != morvast::FittingModuleState::ONLINE) continue;
        const auto& item = m->item();
        // The environment effects are told by their English names, whatever the data language.
        if (std::find_if(kEnvironments.begin(), kEnvironments.end(), [&](const char* name) {
                return item->typeName == name || item->name == name;
            }) != kEnvironments.end())
            f.environment *= item->getAttribute("smartbombDamageMultiplier", 1.0);
    }
    f.signatureRadius = shipAttr(fit, "signatureRadius");
    f.hp = {shipAttr(fit, "hp"), shipAttr(fit, "armorHP"), shipAttr(fit, "shieldCapacity")};
    // An attribute the ship lacks is read as shipAttr's fallback of 0, unlike the capacitor
    // resonance, which falls back to 1.
    for (std::size_t layer = 0; layer < 3; ++layer)
        for (std::size_t type = 0; type < 4; ++type) f.resonance[layer][type] = shipAttr(fit, kBombResonances[layer][type]);
    for (std::size_t type = 0; type < 4; ++type) {
        const auto item = morvast::db::getItem(kBombTypeIDs[type]);
        // A bomb type not found in the game data stays unset, and bombingDisplay leaves its column
        // blank.
        if (!item) continue;
        Bomb bomb;
        bomb.name = item->customName();
        for (const char* damage : {"emDamage", "thermalDamage", "kineticDamage", "explosiveDamage"})
            bomb.damage += item->getAttribute(damage, 0.0);
        bomb.signatureRadius = item->getAttribute("signatureRadius", 0.0);
        f.bombs[type] = bomb;
    }
    return f;
}

// The cells are addressed as [level][type]: one row for each skill level from 0 to kBombLevels -
// 1, one column for each damage type. Without a fit there is no table at all.
std::optional<std::array<std::array<LabelText, 4>, kBombLevels>> bombingDisplay(const BombingFigures* fit) {
    if (!fit) return std::nullopt;
    std::array<std::array<LabelText, 4>, kBombLevels> cells;
    for (std::size_t type = 0; type < 4; ++type) {
        double ehp = 0;
        // Effective hit points against this one damage type: each layer's points divided by the
        // share of damage it lets through. 1000 points at a resonance of 0.5 count as 2000.
        for (std::size_t layer = 0; layer < 3; ++layer) ehp += fit->hp[layer] / fit->resonance[layer][type];
        const std::optional<Bomb>& bomb = fit->bombs[type];
        for (std::size_t level = 0; level < kBombLevels; ++level) {
            LabelText& cell = cells[level][type];
            if (!bomb) continue;  // a bomb the game data lacks: no figure
            // Each level adds 5% damage: level 0 gives 1, level 4 gives 1.2.
            const double skill = 1 + 0.05 * static_cast<double>(level);
            // A target smaller than the bomb's signature takes a proportional part, a larger one
            // no more than the full damage. A bomb of 6000 damage and signature 400 against a ship
            // of 200 applies 3000 at level 0 with an environment factor of 1, so 60000 effective
            // points need 20 bombs.
            const double applied = bomb->damage * skill * fit->environment *
                                   (std::min(bomb->signatureRadius, fit->signatureRadius) / bomb->signatureRadius);
            const std::optional<double> bombs = shownFigure(ehp / applied);
            // Rounded up to the next tenth so that the shown count does not fall short: 4.21
            // becomes 4.3. Where no damage applies, the cell stays empty.
            cell.text = bombs && applied > 0 ? printf("%.1f", std::ceil(*bombs * 10) / 10) : std::string();
            cell.tooltip = level == 0
                               ? printf(translated("Number of %s to kill a %s with Covert Ops level %s").c_str(), bomb->name.c_str(),
                                        fit->fitName.c_str(), std::to_string(level).c_str())
                               : printf(translated("Number of %s to kill a %s using a %s with Covert Ops level %s").c_str(),
                                        bomb->name.c_str(), fit->fitName.c_str(), kBombers[type],
                                        std::to_string(level).c_str());
        }
    }
    return cells;
}

// ---------------------------------------------------------------- price

PriceItems priceItems(morvast::Fit& fit) {
    // Collects type identifiers without looking up prices. Modules, boosters and implants are
    // listed one by one, repeats included, while drones, fighters and cargo carry an amount.
    PriceItems p;
    if (const morvast::Ship* ship = fit.ship(); ship && ship->item()) p.ship = ship->item()->ID;
    // Empty slots are skipped before the item is read, as there is nothing in them to price.
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty()) p.modules.push_back(m->item()->ID);
    for (const auto& d : fit.drones)
        if (d && d->item()) p.drones.emplace_back(d->item()->ID, d->amount);
    for (const auto& f : fit.fighters)
        if (f && f->item()) p.fighters.emplace_back(f->item()->ID, f->amount());
    for (const auto& c : fit.cargo)
        if (c && c->item()) p.cargo.emplace_back(c->item()->ID, static_cast<double>(c->amount));
    for (const auto& b : fit.boosters)
        if (b && b->item()) p.boosters.push_back(b->item()->ID);
    for (const auto& i : fit.appliedImplants())
        if (i && i->item()) p.implants.push_back(i->item()->ID);
    return p;
}

std::array<LabelText, kPriceFigureCount> priceDisplay(const PriceItems* fit, const PriceOf& priceOf,
                                                      PriceSwitches switches, const PriceFailureOf& failureOf) {
    // A sum of prices; absent when a price is missing, with why when its fetch failed.
    struct Sum {
        double value = 0;
        bool missing = false;
        std::optional<std::string> why;
        const PriceFailureOf* failureOf = nullptr;
        // A missing price marks the whole sum and adds nothing to it. An empty priceOf makes every
        // price missing. The first reason found is kept, so one sum reports one cause.
        void add(int typeID, double amount, const PriceOf& priceOf) {
            const std::optional<double> price = priceOf ? priceOf(typeID) : std::nullopt;
            if (!price) {
                missing = true;
                if (!why && failureOf && *failureOf) why = (*failureOf)(typeID);
            } else {
                value += *price * amount;
            }
        }
        // Takes over the missing mark as well as the value, so a group with an unknown price makes
        // the total unknown too.
        void add(const Sum& other) {
            value += other.value;
            missing = missing || other.missing;
            if (!why) why = other.why;
        }
    };
    std::array<Sum, kPriceFigureCount> sums;
    // The sums hold a pointer to the caller's function, which is sound because they do not outlive
    // this call.
    for (auto& sum : sums) sum.failureOf = &failureOf;
    if (fit) {
        auto& ship = sums[static_cast<std::size_t>(PriceFigure::Ship)];
        if (fit->ship) ship.add(*fit->ship, 1, priceOf);
        for (int id : fit->modules) sums[static_cast<std::size_t>(PriceFigure::Fittings)].add(id, 1, priceOf);
        for (const auto& [id, n] : fit->drones) sums[static_cast<std::size_t>(PriceFigure::Drones)].add(id, n, priceOf);
        // Fighters have no figure of their own and are counted with the drones, just as boosters
        // and implants share the character figure.
        for (const auto& [id, n] : fit->fighters) sums[static_cast<std::size_t>(PriceFigure::Drones)].add(id, n, priceOf);
        for (const auto& [id, n] : fit->cargo) sums[static_cast<std::size_t>(PriceFigure::Cargo)].add(id, n, priceOf);
        for (int id : fit->boosters) sums[static_cast<std::size_t>(PriceFigure::Character)].add(id, 1, priceOf);
        for (int id : fit->implants) sums[static_cast<std::size_t>(PriceFigure::Character)].add(id, 1, priceOf);
        // The total is built from the finished group sums, so it has to come after all the loops
        // above. Ship and fittings always count; the rest follow the switches, and a missing price
        // in a group switched off does not affect the total.
        Sum& total = sums[static_cast<std::size_t>(PriceFigure::Total)];
        total.add(sums[static_cast<std::size_t>(PriceFigure::Ship)]);
        total.add(sums[static_cast<std::size_t>(PriceFigure::Fittings)]);
        if (switches.drones) total.add(sums[static_cast<std::size_t>(PriceFigure::Drones)]);
        if (switches.cargo) total.add(sums[static_cast<std::size_t>(PriceFigure::Cargo)]);
        if (switches.character) total.add(sums[static_cast<std::size_t>(PriceFigure::Character)]);
    }
    std::array<LabelText, kPriceFigureCount> out;
    for (std::size_t i = 0; i < kPriceFigureCount; ++i) {
        // A partial sum is not shown as a price: the label turns into "? ISK", and the tooltip
        // adds the reason if one is known. Otherwise the label is shortened and the tooltip gives
        // the full amount with two decimals.
        if (sums[i].missing) out[i] = {"? ISK", translated("Price missing") + (sums[i].why ? ": " + *sums[i].why : std::string())};
        else
            out[i] = {formatAmount(shownFigure(sums[i].value), 3, 3, 9, true) + " ISK",
                      withThousands(sums[i].value, 2) + " ISK"};
    }
    return out;
}

}  // namespace altrix::gui
