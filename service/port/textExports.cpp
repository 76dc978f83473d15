/*
 * Writes a fit as plain text in two forms: a shopping list and a sheet of statistics. The list is
 * made in two steps, first merged counts per item and then sorted lines, with an optional price
 * lookup between them that may swap items. The sheet joins four independent sections, and a
 * section with nothing to say returns an empty string and is left out. In both forms a given
 * callback receives the text and the returned string is then empty.
 */
#include "service/port/textExports.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/stats.h"
#include "service/numberFormatter.h"
#include "service/price.h"
#include "service/port/text.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <tuple>

namespace altrix::service::port {
namespace {

// An option missing from the map counts as off.
bool on(const MultiBuyOptions& options, PortMultiBuyOptions option) {
    auto it = options.find(option);
    return it != options.end() && it->second;
}

// Entries are merged by item ID and stay in the order first met; a null item is ignored. The
// search is linear, which suits the short list of one fit.
void count(ItemCounts& counts, const std::shared_ptr<const morvast::gamedata::Item>& item, std::int64_t amount) {
    if (!item) return;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first->ID == item->ID; });
    if (it == counts.end())
        counts.emplace_back(item, amount);
    else
        it->second += amount;
}

std::string plain(double value) { return formatAmount(value, 3, 0, 0); }
std::string suffixed(double value) { return formatAmount(value, 3, 0, 9); }

// Rounded to a whole number, halves to the even neighbour.
long long roundEven(double value) {
    // The rounding mode belongs to the thread's floating-point state, so it is saved and put back.
    // With it set to nearest, 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    return static_cast<long long>(r);
}

// Empty parts are skipped before the separator is written, so a missing section leaves no doubled
// gap. The sections end with a line feed, so a "\n" separator makes one blank line between them.
std::string joinSections(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// These three arrays run in parallel: one index picks the same damage type in each, so their order
// must change together.
constexpr std::array<std::string_view, 4> kColumns = {"Em", "Th", "Kin", "Exp"};
constexpr std::array<std::string_view, 4> kPatternTypes = {"em", "thermal", "kinetic", "explosive"};
constexpr std::array<std::string_view, 4> kResonances = {"EmDamageResonance", "ThermalDamageResonance",
                                                         "KineticDamageResonance", "ExplosiveDamageResonance"};

// Pads by bytes, which equals columns only for ASCII text such as the row labels it is given.
std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}
// Pads by characters, so a sign of several bytes takes one column. A text wider than `width` is
// returned whole and pushes its row out.
std::string padLeft(const std::string& text, std::size_t width) {
    const std::size_t chars = characterCount(text);
    return chars < width ? std::string(width - chars, ' ') + text : text;
}

}  // namespace

ItemCounts multiBuyCounts(morvast::Fit& fit, const MultiBuyOptions& options) {
    ItemCounts counts;
    for (const auto& m : fit.modules) {
        // Leaving the loop here drops the charges of a mutated module along with the module.
        if (!m || m->isEmpty() || m->isMutated()) continue;
        count(counts, m->item(), 1);
        // Charges add up over the modules: three launchers holding 20 each give 60, and the same
        // item in the cargo is later added to that entry.
        if (on(options, PortMultiBuyOptions::LOADED_CHARGES) && m->charge()) count(counts, m->charge(), m->numCharges());
    }
    for (const auto& d : fit.drones)
        if (d) count(counts, d->item(), d->amount);
    for (const auto& f : fit.fighters)
        if (f) count(counts, f->item(), f->amount());
    if (on(options, PortMultiBuyOptions::CARGO))
        for (const auto& c : fit.cargo)
            if (c) count(counts, c->item(), c->amount);
    if (on(options, PortMultiBuyOptions::IMPLANTS))
        for (const auto& i : fit.implants)
            if (i) count(counts, i->item(), 1);
    if (on(options, PortMultiBuyOptions::BOOSTERS))
        for (const auto& b : fit.boosters)
            if (b) count(counts, b->item(), 1);
    return counts;
}

// Sorts a copy by category, group and name, so the caller's counts keep their order. The ship
// heads the text without being counted, and a single item is written without "x1".
std::string multiBuyText(const morvast::gamedata::Item& ship, const ItemCounts& counts) {
    auto sorted = counts;
    auto key = [](const auto& entry) {
        const auto& item = *entry.first;
        auto category = item.category();
        auto group = item.group();
        // A missing category or group becomes an empty string, which sorts ahead of the named
        // ones. The key is held by value, so it does not depend on the pointers above.
        return std::make_tuple(category ? category->name : std::string(), group ? group->name : std::string(), item.name);
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::string text = ship.typeName;
    for (const auto& [item, n] : sorted)
        text += "\n" + (n == 1 ? item->typeName : item->typeName + " x" + std::to_string(n));
    return text;
}

std::string exportMultiBuy(morvast::Fit& fit, const MultiBuyOptions& options, const TextCallback& callback) {
    const auto ship = fit.ship() ? fit.ship()->item() : nullptr;
    // Without a ship the callback is not called either.
    if (!ship) return {};
    const auto counts = multiBuyCounts(fit, options);
    // Without price optimisation the text is ready at once and goes to the callback if there is
    // one, else to the caller.
    if (!on(options, PortMultiBuyOptions::OPTIMIZE_PRICES)) {
        std::string text = multiBuyText(*ship, counts);
        if (callback) {
            callback(text);
            return {};
        }
        return text;
    }
    // The prices come in later; the list then reaches the callback on the main thread.
    std::vector<Price::ItemPtr> items;
    items.reserve(counts.size());
    for (const auto& entry : counts) items.push_back(entry.first);
    // The lambda may run after this function has returned, so it holds copies of the ship, counts
    // and callback and no reference to the fit. Changes made to the fit meanwhile do not reach the
    // list.
    Price::getInstance().findCheaperReplacements(
        items, [ship, counts, callback](const std::map<int, Price::ItemPtr>& replacements) {
            ItemCounts replaced;
            for (const auto& [item, n] : counts) {
                auto it = replacements.find(item->ID);
                // Counting afresh merges items that share a replacement: 2 of one and 3 of
                // another, both replaced by a third, give 5 of it. An item with no replacement, or
                // a null one, stays itself.
                count(replaced, it != replacements.end() && it->second ? it->second : item, n);
            }
            if (callback) callback(multiBuyText(*ship, replaced));
        });
    return {};
}

// ------------------------------------------------------------------ statistics

std::string firepowerSection(morvast::Fit& fit) {
    const double total = fit.getTotalDps().total();
    const double weapon = fit.getWeaponDps().total();
    const double drone = fit.getDroneDps().total();
    const double volley = fit.getTotalVolley().total();
    // With every figure zero the section is empty and the join leaves it out.
    if (total + weapon + drone + volley == 0) return {};
    return "DPS: " + plain(total) + " (Weapon: " + plain(weapon) + ", Drone: " + plain(drone) +
           ", Volley: " + plain(volley) + ")\n";
}

std::string tankSection(morvast::Fit& fit) {
    const auto* ship = fit.ship();
    if (!ship) return {};
    const auto& ehp = fit.ehp();
    // A layer missing from the map reads as 0.
    auto layer = [&](const char* name) {
        auto it = ehp.find(name);
        return it == ehp.end() ? 0.0 : it->second;
    };
    std::string text = "EHP: " + suffixed(layer("shield") + layer("armor") + layer("hull")) + " (";
    for (std::size_t t = 0; t < kColumns.size(); ++t) {
        // Each column is the EHP of the whole ship, summed over its layers, for a pattern of this
        // one damage type.
        const auto pattern = morvast::DamagePattern::oneType(kPatternTypes[t]);
        double sum = 0;
        for (const auto& [name, value] : pattern->calculateEhp(*ship)) sum += value;
        text += std::string(t ? ", " : "") + std::string(kColumns[t]) + ": " + suffixed(sum);
    }
    text += ")\n";
    // Label, key into the EHP map and attribute prefix of each layer. The hull's resonance
    // attributes carry no prefix.
    const std::array<std::tuple<const char*, const char*, std::string>, 3> layers = {
        std::tuple{"Shield", "shield", std::string("shield")}, std::tuple{"Armor", "armor", std::string("armor")},
        std::tuple{"Hull", "hull", std::string()}};
    for (const auto& [label, key, prefix] : layers) {
        text += std::string(label) + ": " + suffixed(layer(key)) + " (";
        for (std::size_t t = 0; t < kColumns.size(); ++t) {
            std::string attribute = prefix + std::string(kResonances[t]);
            // Without a prefix the name must begin in lower case: "shieldEmDamageResonance" for
            // the shield, but "emDamageResonance" for the hull.
            if (prefix.empty()) attribute[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(attribute[0])));
            // Resonance is the share of damage let through, so 0.25 gives a resistance of 75%.
            const double resist = 1 - ship->getModifiedItemAttr(attribute, 1.0);
            text += std::string(t ? ", " : "") + std::string(kColumns[t]) + ": " + std::to_string(roundEven(resist * 100)) + "%";
        }
        text += ")\n";
    }
    return text;
}

std::string repsSection(morvast::Fit& fit) {
    const auto& tank = fit.effectiveTank();
    const auto& sustained = fit.effectiveSustainableTank();
    auto value = [](const std::map<std::string, double>& m, const char* key) {
        auto it = m.find(key);
        return it == m.end() ? 0.0 : it->second;
    };
    const auto remote = fit.getRemoteReps();
    // [shield, armor, hull, total]
    std::array<double, 4> self{value(tank, "shieldRepair"), value(tank, "armorRepair"), value(tank, "hullRepair"), 0};
    // The sustained figures are compared with the self ones and shown beside them, but never added
    // to the total: they are the same repair at the rate that can be kept up.
    std::array<double, 4> sust{value(sustained, "shieldRepair"), value(sustained, "armorRepair"),
                               value(sustained, "hullRepair"), 0};
    std::array<double, 4> rem{remote.shield, remote.armor, remote.hull, 0};
    std::array<double, 4> regen{value(sustained, "passiveShield"), 0, 0, 0};
    // Passive shield regeneration is reported only when the modules together bring the recharge
    // multiplier below 0.9. Two modules of 0.95 give 0.9025 and it stays hidden; a third gives
    // about 0.857 and it is shown.
    double multiplier = 1;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty())
            if (auto v = m->item()->getAttribute("shieldRechargeRateMultiplier")) multiplier *= *v;
    // Has to come before the sums below, or the hidden regeneration would still count in the
    // totals.
    if (multiplier >= 0.9) regen[0] = 0;
    std::array<double, 4> total{};
    for (auto* figures : {&self, &sust, &rem, &regen}) (*figures)[3] = (*figures)[0] + (*figures)[1] + (*figures)[2];
    for (int i = 0; i < 4; ++i) total[i] = self[i] + rem[i] + regen[i];
    if (std::all_of(total.begin(), total.end(), [](double v) { return v == 0; })) return {};

    static constexpr std::array<const char*, 3> kLayerNames = {"shield", "armor", "hull"};
    const std::array<const std::array<double, 4>*, 3> kinds = {&self, &rem, &regen};
    int kindsWithTotal = 0;
    int onlyKind = -1;
    for (int k = 0; k < 3; ++k)
        if ((*kinds[k])[3] != 0) {
            ++kindsWithTotal;
            onlyKind = k;
        }
    // When a single kind of repair works on a single layer, one sentence replaces the table. Any
    // other mix falls through to the columns below.
    if (kindsWithTotal == 1) {
        const auto& figures = *kinds[onlyKind];
        int layersAbove = 0;
        int layer = -1;
        for (int i = 0; i < 3; ++i)
            if (figures[i] > 0) {
                ++layersAbove;
                layer = i;
            }
        if (layersAbove == 1) {
            // Regeneration is filled in for the shield alone, so the layer needs no name here.
            if (onlyKind == 2) return "Shield regeneration: " + suffixed(figures[layer]) + " EHP/s\n";
            std::string text = std::string(onlyKind == 0 ? "Self" : "Remote") + " " + kLayerNames[layer] +
                               " repair: " + suffixed(figures[layer]) + " EHP/s";
            if (onlyKind == 0 && sust[layer] != self[layer]) text += " (Sustained: " + suffixed(sust[layer]) + " EHP/s)";
            return text + "\n";
        }
    }
    // The pointers refer to the arrays of this function, so a column must not outlive it. `regen`
    // marks the column whose zeros are left blank.
    struct Column {
        const char* name;
        const std::array<double, 4>* values;
        bool regen = false;
    };
    std::vector<Column> shown;
    const bool showSelf = self[3] > 0;
    const bool showSust = sust != self;
    const bool showRemote = rem[3] > 0;
    const bool showRegen = regen[3] > 0;
    // The flags add up as 0 or 1, so the total appears only beside at least two other columns;
    // self repair with a differing sustained rate is enough.
    if (showSelf + showSust + showRemote + showRegen > 1) shown.push_back({"TOTAL", &total});
    if (showSelf) shown.push_back({"SELF", &self});
    if (showSust) shown.push_back({"SUST", &sust});
    if (showRemote) shown.push_back({"REMOTE", &rem});
    if (showRegen) shown.push_back({"REGEN", &regen, true});
    // Eight characters wide, as the row labels are padded to, so that the headings stand over
    // their figures.
    std::string text = "REPS    ";
    for (const auto& c : shown) text += padLeft(c.name, 7) + " ";
    text += "\n";
    static constexpr std::array<const char*, 4> kRows = {"Shield", "Armor", "Hull", "Total"};
    for (int row = 0; row < 4; ++row) {
        // A layer with no repair of any kind gets no row.
        if (total[row] + self[row] + sust[row] + rem[row] + regen[row] <= 0) continue;
        text += padRight(kRows[row], 8);
        for (const auto& c : shown) {
            const double v = (*c.values)[row];
            text += padLeft(c.regen && v == 0 ? std::string() : suffixed(v), 7) + " ";
        }
        text += "\n";
    }
    return text;
}

std::string miscSection(morvast::Fit& fit) {
    const auto* ship = fit.ship();
    if (!ship) return {};
    std::string text = "Speed: " + plain(fit.maxSpeed()) + " m/s\n";
    text += "Signature: " + suffixed(ship->getModifiedItemAttr("signatureRadius")) + " m\n";
    text += "Capacitor: " + suffixed(ship->getModifiedItemAttr("capacitorCapacity")) + " GJ";
    // The figure has two meanings: a percentage when the capacitor is stable, else the seconds
    // until it runs out.
    const double state = fit.capState();
    if (fit.capStable()) {
        text += " (Stable at " + std::to_string(roundEven(state)) + "%)";
    } else {
        const auto seconds = static_cast<long long>(state);
        // Up to 60 the time is written in seconds alone, so 60 gives "60s" and 61 gives "1m1s".
        // Fractions were cut off, so 125.7 gives "2m5s".
        text += " (Lasts " + (state <= 60 ? std::to_string(seconds) + "s"
                                          : std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s") + ")";
    }
    text += "\n";
    text += "Targeting range: " + plain(fit.maxTargetRange() / 1000) + " km\n";
    text += "Scan resolution: " + std::to_string(roundEven(ship->getModifiedItemAttr("scanResolution"))) + " mm\n";
    text += "Sensor strength: " + plain(fit.scanStrength()) + "\n";
    return text;
}

std::string exportFitStats(morvast::Fit& fit, const TextCallback& callback) {
    // Without a ship the name in the heading is empty, and the tank and misc sections drop out.
    const std::string shipName = fit.ship() && fit.ship()->item() ? fit.ship()->item()->name : std::string();
    std::string text = fit.name + " (" + shipName + ")\n\n" +
                       joinSections({firepowerSection(fit), tankSection(fit), repsSection(fit), miscSection(fit)}, "\n");
    if (callback) {
        callback(text);
        return {};
    }
    return text;
}

}  // namespace altrix::service::port
