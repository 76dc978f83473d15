/*
 * Copies the figures of a calculated fit into a plain StatsSnapshot and turns that copy into the
 * texts, tooltips and gauge settings of three panels. snapshotOf does all the reading of the fit;
 * the display functions take a pointer to the snapshot, where null means no fit. In the
 * resistances and recharge texts, a hit point or repair figure that is infinite or undefined
 * becomes an empty optional through shownFigure before it is formatted. The lookup tables are
 * indexed by Resource or by layer and damage type, so their rows must keep the order the header
 * declares.
 */
#include "gui/builtinStatsViews/statsSnapshot.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/config.h"
#include "morvast/const.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <nlohmann/json.hpp>
#include <wx/translation.h>

#include <charconv>
#include <string_view>
#include <cmath>
#include <unordered_map>

namespace altrix::gui {

namespace {

// Indexed like StatsSnapshot::resonance: shield, armor, hull, then em, thermal, kinetic,
// explosive. The hull names carry no layer prefix.
constexpr std::array<std::array<const char*, 4>, 3> kResonanceAttrs{{
    {"shieldEmDamageResonance", "shieldThermalDamageResonance", "shieldKineticDamageResonance",
     "shieldExplosiveDamageResonance"},
    {"armorEmDamageResonance", "armorThermalDamageResonance", "armorKineticDamageResonance",
     "armorExplosiveDamageResonance"},
    {"emDamageResonance", "thermalDamageResonance", "kineticDamageResonance", "explosiveDamageResonance"},
}};

// The three numbers that resourcesDisplay hands to formatAmount after the figure, in this order.
struct Format {
    int digits, lowest, highest;
};
// One entry per Resource in enum order, so a new enumerator needs its entry at the same place.
// Fighters is the one counter that differs from {0, 0, 0}.
constexpr std::array<Format, kResourceCount> kFormats{{
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 0, 9}, {0, 0, 0},  // counters
    {4, 0, 9}, {4, 0, 9}, {3, 0, 9}, {3, 0, 9}, {3, 0, 9}, {3, 0, 9},
}};

// The pane's labels (string literals) translated, kept while the same translations are
// installed: the language changes only with a restart.
const std::string& cachedTranslation(const char* text) {
    // The cache is per thread, so it needs no lock. It is keyed by the address of the text, not by
    // its characters, which is why callers must pass string literals: a reused buffer would find
    // the translation of its earlier content.
    thread_local const wxTranslations* owner = nullptr;
    thread_local std::unordered_map<const char*, std::string> translated;
    // Another translations object empties the cache, which also ends the life of references
    // returned earlier. Until then they stay valid, since unordered_map does not move its elements
    // when it grows.
    if (const wxTranslations* now = wxTranslations::Get(); now != owner) {
        translated.clear();
        owner = now;
    }
    // One lookup serves both cases: a new key gets an empty string here, which the next line
    // fills.
    auto [it, added] = translated.try_emplace(text);
    if (added) it->second = wxGetTranslation(wxString::FromUTF8(text)).utf8_string();
    return it->second;
}

// `format` with its one "%d" replaced by `number`.
std::string withNumber(const std::string& format, const std::string& number) {
    std::string out = format;
    // A translation without "%d" comes back unchanged instead of failing. "Raw: %d HP" with "1500"
    // gives "Raw: 1500 HP".
    if (auto at = out.find("%d"); at != std::string::npos) out.replace(at, 2, number);
    return out;
}

// `v` with `decimals` digits after the point, as printf's "%.Nf" writes it.
std::string fixed(double v, int decimals) { return morvast::utils::fixedText(v, decimals); }

// Drops the fraction instead of rounding: 1234.9 gives "1234". `v` must be finite and fit a long
// long, or the cast is undefined; callers pass it figures that went through shownFigure. The
// buffer has room for the longest long long, sign included.
std::string wholeNumber(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::trunc(v)));
    return std::string(buf, res.ptr);
}

}  // namespace

std::optional<double> shownFigure(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A setting that is present but not a number also counts as unset. The value is returned as
// stored, without scaling or clamping, although its key speaks of a percentage.
double defaultSpoolFraction() {
    if (auto settings = morvast::config::settings()) {
        auto it = settings->find("globalDefaultSpoolupPercentage");
        if (it != settings->end() && it->is_number()) return it->get<double>();
    }
    return 1.0;
}

StatsSnapshot snapshotOf(morvast::Fit& fit) {
    StatsSnapshot s;
    const morvast::Ship* ship = fit.ship();
    // Without a ship every ship attribute reads as 0, so the totals below become 0 as well.
    auto shipAttr = [&](morvast::AttrKey key) { return ship ? ship->getModifiedItemAttr(key, 0.0) : 0.0; };
    auto set = [&](Resource r, double used, double total) {
        s.used[static_cast<std::size_t>(r)] = used;
        s.total[static_cast<std::size_t>(r)] = total;
    };
    set(Resource::Turret, fit.getHardpointsUsed(morvast::FittingHardpoint::TURRET),
        shipAttr(morvast::fixedKey<"turretSlotsLeft">()));
    set(Resource::Launcher, fit.getHardpointsUsed(morvast::FittingHardpoint::MISSILE),
        shipAttr(morvast::fixedKey<"launcherSlotsLeft">()));
    set(Resource::Drones, fit.activeDrones(), fit.extraAttributes().get(morvast::fixedKey<"maxActiveDrones">()).value_or(0.0));
    set(Resource::Fighters, fit.fighterTubesUsed(), fit.fighterTubesTotal());
    set(Resource::Calibration, fit.calibrationUsed(), shipAttr(morvast::fixedKey<"upgradeCapacity">()));
    set(Resource::Cpu, fit.cpuUsed(), shipAttr(morvast::fixedKey<"cpuOutput">()));
    set(Resource::Power, fit.pgUsed(), shipAttr(morvast::fixedKey<"powerOutput">()));
    set(Resource::CargoBay, fit.cargoBayUsed(), shipAttr(morvast::fixedKey<"capacity">()));
    set(Resource::DroneBay, fit.droneBayUsed(), shipAttr(morvast::fixedKey<"droneCapacity">()));
    set(Resource::FighterBay, fit.fighterBayUsed(), shipAttr(morvast::fixedKey<"fighterCapacity">()));
    set(Resource::Bandwidth, fit.droneBandwidthUsed(), shipAttr(morvast::fixedKey<"droneBandwidth">()));
    // The attribute names are turned into keys once, on the first call, and reused by later
    // snapshots.
    static const auto resonanceKeys = [] {
        std::array<std::array<morvast::AttrKey, 4>, 3> keys;
        for (std::size_t layer = 0; layer < 3; ++layer)
            for (std::size_t type = 0; type < 4; ++type) keys[layer][type] = morvast::attrKey(kResonanceAttrs[layer][type]);
        return keys;
    }();
    for (std::size_t layer = 0; layer < 3; ++layer)
        for (std::size_t type = 0; type < 4; ++type) s.resonance[layer][type] = shipAttr(resonanceKeys[layer][type]);
    s.hp = fit.hpFigures();
    s.ehp = fit.ehpFigures();
    s.tank = fit.cachedTank();
    s.effectiveTank = fit.effectiveTankFigures();
    s.sustainableTank = fit.sustainableTankFigures();
    s.effectiveSustainableTank = fit.effectiveSustainableTankFigures();
    // Without a damage pattern the four amounts keep their initial zeros.
    if (auto pattern = fit.damagePattern())
        s.damagePattern = {pattern->emAmount, pattern->thermalAmount, pattern->kineticAmount, pattern->explosiveAmount};
    return s;
}

// Null runs through the same formatting as a fit, with 0 for every figure. The tooltips give the
// figure with one decimal, whatever rounding the label uses.
ResourcesDisplay resourcesDisplay(const StatsSnapshot* fit) {
    ResourcesDisplay d;
    for (std::size_t i = 0; i < kResourceCount; ++i) {
        const double used = fit ? fit->used[i] : 0.0;
        const double total = fit ? fit->total[i] : 0.0;
        const Format& f = kFormats[i];
        d.used[i] = {formatAmount(used, f.digits, f.lowest, f.highest), fixed(used, 1)};
        d.total[i] = {formatAmount(total, f.digits, f.lowest, f.highest), fixed(total, 1)};
        // The comparison is strict: 3 of 3 is not over, 4 of 3 is. Gauges are numbered from the
        // first non-counter, so Cpu (index 5) lands in gauge 0 and Bandwidth (index 10) in gauge
        // 5.
        if (i < kCounterCount) d.over[i] = used > total;
        else d.gauges[i - kCounterCount] = {used, total};
    }
    return d;
}

// Every page other than "Cargo" and "Fighters" falls back to the drone context.
std::string bayContextOf(const std::string& pageName) {
    if (pageName == "Cargo") return "cargo";
    if (pageName == "Fighters") return "fighter";
    return "drone";
}

// Of Drones and Fighters exactly one is shown in each of the three contexts: Fighters under
// "fighter", Drones under "drone" and "cargo". The resources panel's layout relies on that.
bool shownInContext(Resource figure, const std::string& context) {
    switch (figure) {
        case Resource::DroneBay: return context == "drone";
        case Resource::FighterBay:
        case Resource::Fighters: return context == "fighter";
        case Resource::CargoBay: return context == "cargo";
        case Resource::Drones: return context != "fighter";
        default: return true;
    }
}

ResistancesDisplay resistancesDisplay(const StatsSnapshot* fit, bool showEffective) {
    ResistancesDisplay d;
    // Only the flag is filled in here, so the caller must stop on it and not write the empty texts
    // to its labels.
    if (!fit && !showEffective) {
        d.returnToEffective = true;
        return d;
    }
    d.button = cachedTranslation(showEffective ? "EHP" : "HP");
    static constexpr std::array<const char*, 3> kLayerNames{"Shield: ", "Armor: ", "Hull: "};
    double total = 0;
    // One layer without a figure withdraws the whole total, as a sum of the other layers would
    // pass for the full amount.
    bool totalShown = true;
    for (std::size_t layer = 0; layer < 3; ++layer) {
        // Resonance is the share of damage let through: 0.25 becomes a resistance of 75 per cent.
        for (std::size_t type = 0; type < 4; ++type)
            d.resist[layer][type] = fit ? (1 - fit->resonance[layer][type]) * 100 : 0.0;
        if (!fit) {
            d.layerText[layer] = "0";
            continue;
        }
        // Both figures are needed whichever is shown, because the multiplier in the tooltip
        // compares them: 1000 raw and 2500 effective hit points give "2.50x".
        const double raw = fit->hp[layer];
        const double eff = fit->ehp[layer];
        const std::optional<double> value = shownFigure(showEffective ? eff : raw);
        d.layerText[layer] = formatAmount(value, 3, 0, 9);
        std::string tooltip = cachedTranslation(kLayerNames[layer]) + (value ? wholeNumber(*value) : std::string());
        // No multiplier where there are no raw hit points to compare with.
        if (const std::optional<double> ratio = raw != 0 ? shownFigure(eff / raw) : std::nullopt)
            tooltip += "\n" + cachedTranslation("Resist Multiplier: ") + fixed(*ratio, 2) + "x";
        d.layerTooltip[layer] = tooltip;
        if (value) total += *value;
        else totalShown = false;
    }
    d.headerPrefix = "(" + cachedTranslation(showEffective ? "Effective HP: " : "Raw HP: ");
    const std::optional<double> shownTotal = totalShown ? std::optional<double>(total) : std::nullopt;
    d.total.text = formatAmount(shownTotal, 3, 0, 9);
    d.total.tooltip = withNumber(cachedTranslation(showEffective ? "Effective: %d HP" : "Raw: %d HP"),
                                 shownTotal ? wholeNumber(*shownTotal) : std::string());
    // Each gauge shows one damage type's part of the sum: amounts 50, 50, 100, 0 give 50 of 200
    // for em. In raw mode, or without a fit, the entries stay absent and the panel sets those
    // gauges to 0.
    if (fit && showEffective) {
        const auto& p = fit->damagePattern;
        const double sum = p[0] + p[1] + p[2] + p[3];
        for (std::size_t type = 0; type < 4; ++type) d.pattern[type] = GaugeSetting{p[type], sum};
    }
    return d;
}

RechargeDisplay rechargeDisplay(const StatsSnapshot* fit, bool effective) {
    RechargeDisplay d;
    d.unit = effective ? " EHP/s" : " HP/s";
    using morvast::TankFigures;
    // Pointers to members in cell order, so one loop can read shield, armor and hull from
    // whichever TankFigures it is given.
    static constexpr std::array<double TankFigures::*, 3> kRepairs{
        &TankFigures::shieldRepair, &TankFigures::armorRepair, &TankFigures::hullRepair};
    auto row = [&](const TankFigures* m, std::array<LabelText, 3>& cells) {
        for (std::size_t i = 0; i < 3; ++i) {
            const double amount = m ? m->*kRepairs[i] : 0.0;
            std::string mark;
            std::string tooltip;
            if (i == 1 && m) {
                // Only armor repair carries spool figures. They are compared as one-decimal texts,
                // so 10.01 and 10.04 both read "10.0" and get no mark, while 100 and 150 give the
                // mark and "Spool up: 100.0-150.0".
                const std::string pre = fixed(m->armorRepairPreSpool, 1);
                const std::string full = fixed(m->armorRepairFullSpool, 1);
                if (pre != full) {
                    tooltip = "Spool up: " + pre + "-" + full;
                    mark = "ˢ";
                }
            }
            cells[i] = {shownFigure(amount) ? fixed(amount, 1) + mark : std::string(), tooltip};
        }
    };
    // The conditional picks a member of the snapshot itself, so its address stays valid for the
    // call and nothing is copied.
    row(fit ? &(effective ? fit->effectiveTank : fit->tank) : nullptr, d.reinforced);
    row(fit ? &(effective ? fit->effectiveSustainableTank : fit->sustainableTank) : nullptr, d.sustained);
    // Passive recharge is taken from the plain tank figures, not the sustainable ones, even though
    // the panel puts it in the sustained row.
    const double passive = fit ? (effective ? fit->effectiveTank : fit->tank).passiveShield : 0.0;
    d.passive = {fit ? formatAmount(shownFigure(passive), 3, 0, 9) : "0",
                 shownFigure(passive) ? fixed(passive, 3) : std::string()};
    return d;
}

}  // namespace altrix::gui
