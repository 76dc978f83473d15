/*
 * Turns one row's attributes and statistics into a short cell text and a tooltip. miscellaneaOf is
 * the entry point: it looks at the item's group, category, effects and finally the loaded charge,
 * and hands the row to the function for that kind. Those functions read everything through
 * MiscSource, so nothing here touches a fit or a window. In most of them a zero attribute means
 * there is nothing to show and gives the shared empty cell. The order of the tests in
 * miscellaneaOf is part of the logic, since several kinds share a group.
 */
#include "gui/builtinViewColumns/miscRows.h"

#include "gui/utils/helpers.h"
#include "gui/utils/numberFormatter.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace altrix::gui::columns {

namespace {

using morvast::SpoolType;
using morvast::utils::SpoolOptions;

// Empty text with no tooltip at all, which differs from a tooltip that is an empty string.
const MiscCell kEmpty{std::string(), std::nullopt};

// Puts the sign flag last and fixes the argument before it to false, so that the rows below can
// mostly pass the value alone.
std::string amount(double value, int prec = 3, int lowest = 0, int highest = 3, bool sign = false) {
    return formatAmount(value, prec, lowest, highest, false, sign);
}

std::string signedAmount(double value) { return amount(value, 3, 0, 3, true); }

std::string join(const std::vector<std::string>& parts, const std::string& glue) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? glue : "") + parts[i];
    return out;
}

// First character upper case, all others lower case.
std::string capitalised(std::string text) {
    // Lowering the rest first means acronyms do not survive: "ECM boost" would become "Ecm boost".
    // Labels with acronyms need firstUpper instead.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Only the first character upper-cased.
std::string firstUpper(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test has to come first: the subtraction is unsigned and would wrap around for a
    // text shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool inGroups(const std::string& group, std::initializer_list<const char*> groups) {
    for (const char* g : groups)
        if (group == g) return true;
    return false;
}

// Both values are needed for a useful figure, so one missing value blanks the cell. Used for
// vorton projectors and for missile-like charges.
MiscCell explosion(double radius, double velocity) {
    if (radius == 0 || velocity == 0) return kEmpty;
    return {amount(radius) + "m | " + amount(velocity) + "m/s", std::string("Explosion radius and explosion velocity")};
}

// ------------------------------------------------------------------ offensive rows

MiscCell doomsdayRow(const MiscSource& row) {
    const auto volleys = row.volleyTotals();
    double damage = 0;
    for (const auto& [moment, total] : volleys) damage += total;
    // Besides hiding a zero result, this return protects the next line, which reads the first and
    // last entry and needs a map that is not empty.
    if (damage <= 0) return {std::string(), std::string()};
    // Moments are in milliseconds. Volleys from 0 to 10000 give a span of 10 s; a single volley
    // gives 0 and takes the text without a duration.
    const double span = (volleys.rbegin()->first - volleys.begin()->first) / 1000.0;
    if (span > 0)
        return {amount(damage, 3, 0, 6) + " over " + amount(span, 0, 0, 0) + "s", std::string("Raw damage done over time")};
    return {amount(damage, 3, 0, 6) + " dmg", std::string("Raw damage done")};
}

MiscCell trackingRow(const MiscSource& row) {
    const double tracking = row.attr("trackingSpeed");
    const double signature = row.attr("optimalSigRadius");
    if (tracking == 0 || signature == 0) return kEmpty;
    // Scales tracking by the signature the weapon is rated for, so weapons with different ratings
    // can be compared. Tracking 0.05 with a signature of 40 gives 0.05 * 40000 / 40 = 50.
    return {amount(tracking * 40000 / signature), std::string("Tracking speed")};
}

// Tracking is shown unscaled here, unlike in trackingRow. Each part is optional: texts and labels
// are filled in step, so the tooltip names exactly the figures in the cell.
MiscCell precursorRow(const MiscSource& row, double spoolAmount) {
    std::vector<std::string> texts, labels;
    if (double tracking = row.attr("trackingSpeed"); tracking != 0) {
        texts.push_back(amount(tracking));
        labels.emplace_back("tracking speed");
    }
    if (double seconds = row.spoolSeconds({SpoolType::SPOOL_SCALE, spoolAmount, false}); seconds != 0) {
        texts.push_back(amount(seconds) + "s");
        labels.emplace_back("spool up time");
    }
    if (texts.empty()) return kEmpty;
    return {join(texts, " | "), capitalised(join(labels, " and "))};
}

MiscCell subsystemRow(const MiscSource& row) {
    std::vector<std::string> entries;
    const std::pair<const char*, const char*> kinds[] = {
        {"hiSlotModifier", "H"}, {"medSlotModifier", "M"}, {"lowSlotModifier", "L"}};
    for (const auto& [attribute, letter] : kinds) {
        // The attribute is a double and is cut towards zero, so 1.9 counts as 1. Only positive
        // counts are listed: 2 high and 1 low slot give "+ 2H, 1L".
        const auto n = static_cast<long>(std::trunc(row.attr(attribute)));
        if (n > 0) entries.push_back(std::to_string(n) + letter);
    }
    return {"+ " + join(entries, ", "), std::string("Slot Modifiers")};
}

// Finds the upgrade's group in the table to learn which damage attribute applies and what the
// weapon is called, then combines damage and rate of fire into one percentage.
MiscCell weaponUpgradeRow(const MiscSource& row) {
    struct Upgrade {
        const char* group;
        const char* damage;
        const char* weapon;
    };
    static const Upgrade upgrades[] = {
        {"Gyrostabilizer", "damageMultiplier", "Projectile weapon"},
        {"Magnetic Field Stabilizer", "damageMultiplier", "Hybrid weapon"},
        {"Heat Sink", "damageMultiplier", "Energy weapon"},
        {"Ballistic Control System", "missileDamageMultiplierBonus", "Missile"},
        {"Structure Weapon Upgrade", "missileDamageMultiplierBonus", "Missile"},
        {"Entropic Radiation Sink", "damageMultiplier", "Precursor weapon"},
        {"Vorton Projector Upgrade", "damageMultiplier", "Vorton projector"},
    };
    const std::string group = row.group();
    for (const auto& u : upgrades) {
        if (group != u.group) continue;
        const double damage = row.attr(u.damage);
        const double rate = row.attr("speedMultiplier");
        // A zero rate would be divided by below, and a zero in either value means the boost cannot
        // be worked out.
        if (damage == 0 || rate == 0) return kEmpty;
        // The rate multiplier shortens the cycle, so dividing by it raises the damage per second.
        // Damage 1.1 and rate 0.9 give 1.1 / 0.9 - 1, about +22.2%.
        std::vector<std::string> texts{signedAmount((damage / rate - 1) * 100) + "%"};
        std::vector<std::string> labels{std::string(u.weapon) + " DPS boost"};
        // This attribute is already a percentage and is shown as it is, not converted from a
        // multiplier.
        if (double drone = row.attr("droneDamageBonus"); drone != 0) {
            texts.push_back(signedAmount(drone) + "%");
            labels.emplace_back("drone DPS boost");
        }
        return {join(texts, " | "), join(labels, " and ")};
    }
    return kEmpty;
}

// Chooses the figure from the charge's group and reads the charge's attributes, not the module's.
MiscCell chargeRow(const MiscSource& row, const std::string& group) {
    auto attr = [&](const char* a) { return row.chargeAttr(a); };
    // Matching by ending covers whole families of charge groups with one test each. The match is
    // case-sensitive and looks at the end only.
    if (endsWith(group, "Rocket") || endsWith(group, "Missile") || endsWith(group, "Torpedo"))
        return explosion(attr("aoeCloudSize"), attr("aoeVelocity"));
    if (group == "Bomb" || group == "Guided Bomb") {
        const double radius = attr("aoeCloudSize");
        if (radius == 0) return kEmpty;
        return {amount(radius) + "m", std::string("Explosion radius")};
    }
    if (group == "Scanner Probe") {
        const double strength = attr("baseSensorStrength");
        const double range = attr("baseScanRange");
        if (strength == 0 || range == 0) return kEmpty;
        // The strength depends on the scan range, so the tooltip states the range it belongs to.
        return {amount(strength, 4, 0, 3), "Scan strength at " + amount(range, 3, 0, 0) + " AU scan range"};
    }
    if (group == "SCARAB Breacher Pods") {
        const double d = attr("dotDuration") / 1000.0;
        const double a = attr("dotMaxDamagePerTick");
        const double r = attr("dotMaxHPPercentagePerTick");
        // Duration is converted from milliseconds and both per-tick limits are multiplied by the
        // seconds. With 800 per tick, 1% per tick and 50 s the text reads 40000 / 50% over 50 s.
        std::string text = amount(a * d, 3, 0, 6) + "/" + amount(r * d, 3, 0, 6) + "% over " + amount(d, 0, 0, 0) + "s";
        std::string tip = "Pure damage inflicted over time, minimum of absolute / relative";
        // Without a relative part there is no target size at which it takes over.
        if (r != 0) tip += "\nFull DPS from " + amount(a / (r / 100), 3, 0, 6) + " target HP";
        return {text, tip};
    }
    return kEmpty;
}

// ------------------------------------------------------------------ electronic warfare and sensors

MiscCell neutralizerRow(const MiscSource& row, const char* amountAttribute) {
    const auto average = row.averageCycleTime();
    if (!average) return kEmpty;
    const double drained = row.attr(amountAttribute);
    if (drained == 0 || *average == 0) return kEmpty;
    // Cycle time is in milliseconds, hence the factor 1000. Draining 600 in an average cycle of
    // 24000 gives -25 per second; the minus marks it as a loss for the target.
    return {amount(-drained * 1000 / *average) + "/s", std::string("Energy neutralization per second")};
}

// Reads the duration from the drone's own attribute instead of asking for an average cycle time.
MiscCell neutralizerDroneRow(const MiscSource& row) {
    const double drained = row.attr("energyNeutralizerAmount");
    const double duration = row.attr("energyNeutralizerDuration");
    if (drained == 0 || duration == 0) return kEmpty;
    return {amount(-drained * 1000 / duration) + "/s", std::string("Energy neutralization per second")};
}

MiscCell warpCoreRow(const MiscSource& row) {
    const double strength = row.attr("warpScrambleStrength");
    if (strength == 0) return kEmpty;
    // The sign is turned round so that the figure is the change to the target's or ship's core
    // strength: a scramble strength of 2 reads as -2, a negative one as a gain.
    return {signedAmount(-strength), std::string("Warp core strength modification")};
}

MiscCell webRow(const MiscSource& row) {
    const double factor = row.attr("speedFactor");
    if (factor == 0) return kEmpty;
    return {amount(factor) + "%", std::string("Speed reduction")};
}

MiscCell painterRow(const MiscSource& row) {
    const double bonus = row.attr("signatureRadiusBonus");
    if (bonus == 0) return kEmpty;
    return {signedAmount(bonus) + "%", std::string("Signature radius increase")};
}

MiscCell dampenerRow(const MiscSource& row) {
    const double lock = row.attr("maxTargetRangeBonus");
    const double scan = row.attr("scanResolutionBonus");
    // Picks the bonus with the larger magnitude but keeps its sign. Lock -30 and scan -20 show
    // -30%; when both are -30, both names appear in the tooltip.
    double shown = 0;
    if (std::abs(lock) > std::abs(shown)) shown = lock;
    if (std::abs(scan) > std::abs(shown)) shown = scan;
    if (shown == 0) return kEmpty;
    std::vector<std::string> entries;
    if (shown == lock) entries.emplace_back("lock range");
    if (shown == scan) entries.emplace_back("scan resolution");
    return {signedAmount(shown) + "%", capitalised(formatList(entries) + " dampening")};
}

MiscCell disruptorRow(const MiscSource& row) {
    using Family = std::vector<std::pair<const char*, const char*>>;
    // The two families, turrets and missiles, are judged separately, so a module that affects both
    // gets two figures in the cell and two tooltip lines.
    static const Family families[] = {
        {{"optimal range", "maxRangeBonus"}, {"falloff range", "falloffBonus"}, {"tracking speed", "trackingSpeedBonus"}},
        {{"explosion velocity", "aoeVelocityBonus"},
         {"explosion radius", "aoeCloudSizeBonus"},
         {"flight time", "explosionDelayBonus"},
         {"missile velocity", "missileVelocityBonus"}},
    };
    std::vector<std::string> texts, lines;
    for (const auto& family : families) {
        std::vector<double> values;
        for (const auto& [name, attribute] : family) values.push_back(row.attr(attribute));
        // A family without any bonus adds nothing; without this test it would show a zero and name
        // all its attributes.
        if (std::all_of(values.begin(), values.end(), [](double v) { return v == 0; })) continue;
        std::size_t shown = 0;
        // The comparison is strict, so on a tie the earlier attribute supplies the figure and its
        // sign.
        for (std::size_t i = 1; i < values.size(); ++i)
            if (std::abs(values[i]) > std::abs(values[shown])) shown = i;
        std::vector<std::string> names;
        // Names are matched by magnitude, unlike in dampenerRow. Explosion velocity -10 and
        // explosion radius +10 both belong to one effect: the cell shows -10% and the tooltip
        // names both.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (std::abs(values[i]) == std::abs(values[shown])) names.emplace_back(family[i].first);
        texts.push_back(signedAmount(values[shown]) + "%");
        lines.push_back(capitalised(formatList(names) + " disruption"));
    }
    if (texts.empty()) return kEmpty;
    return {join(texts, " | "), join(lines, "\n")};
}

// Equal strengths collapse into one number, while a specialised jammer shows its best and its
// weakest value. There is no zero test, so a module without any strength still gets a cell.
MiscCell jammerRow(const MiscSource& row) {
    const double grav = row.attr("scanGravimetricStrengthBonus");
    const double ladar = row.attr("scanLadarStrengthBonus");
    const double radar = row.attr("scanRadarStrengthBonus");
    const double magnet = row.attr("scanMagnetometricStrengthBonus");
    const double largest = std::max({grav, ladar, radar, magnet});
    const double smallest = std::min({grav, ladar, radar, magnet});
    std::string text = largest == smallest ? amount(largest) : amount(largest) + " | " + amount(smallest);
    std::string tip = "ECM Jammer Strength:\n" + amount(grav) + " Gravimetric | " + amount(ladar) + " Ladar | " +
                      amount(magnet) + " Magnetometric | " + amount(radar) + " Radar";
    return {text, tip};
}

MiscCell sensorBoosterRow(const MiscSource& row) {
    // Sensor strength is represented by the gravimetric percentage alone; the other three sensor
    // kinds are not read here.
    const std::pair<const char*, const char*> bonuses[] = {{"scanResolutionBonus", "% scan resolution"},
                                                            {"maxTargetRangeBonus", "% lock range"},
                                                            {"scanGravimetricStrengthPercent", "% sensor strength"}};
    std::vector<std::string> texts, tips;
    for (const auto& [attribute, label] : bonuses) {
        const double value = row.attr(attribute);
        if (value == 0) continue;
        texts.push_back(amount(value) + "%");
        tips.push_back(amount(value) + label);
    }
    if (texts.empty()) return kEmpty;
    return {join(texts, " | "), "Applied bonuses:\n" + join(tips, " | ")};
}

// The strongest of the four sensor strengths named "scan<Kind>Strength<suffix>", and the kinds
// that have it, in tooltip order with "strength" or "strengths" after them.
struct StrongestSensor {
    double shown = 0;
    std::string kinds;
};
StrongestSensor strongestSensor(const MiscSource& row, const std::string& suffix) {
    static const std::array<std::pair<const char*, const char*>, 4> kinds{
        {{"gravimetric", "scanGravimetricStrength"}, {"ladar", "scanLadarStrength"},
         {"magnetometric", "scanMagnetometricStrength"}, {"radar", "scanRadarStrength"}}};
    std::array<double, 4> values{};
    // The suffix selects the attribute set: "Percent" for ECCM modules and "Bonus" for jamming
    // drones, giving names such as "scanRadarStrengthPercent".
    for (std::size_t i = 0; i < kinds.size(); ++i) values[i] = row.attr(kinds[i].second + suffix);
    // The largest signed value is taken, not the largest magnitude, so a negative value is shown
    // only if all four are negative.
    StrongestSensor result{*std::max_element(values.begin(), values.end()), {}};
    std::vector<std::string> entries;
    // Exact comparison of doubles is sound here, because the maximum is a copy of one of these
    // values.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (values[i] == result.shown) entries.emplace_back(kinds[i].first);
    result.kinds = formatList(entries) + (entries.size() > 1 ? " strengths" : " strength");
    return result;
}

MiscCell sensorStrengthRow(const MiscSource& row) {
    const auto sensor = strongestSensor(row, "Percent");
    if (sensor.shown == 0) return kEmpty;
    return {signedAmount(sensor.shown) + "%", capitalised(sensor.kinds + " bonus")};
}

MiscCell cloakRow(const MiscSource& row) {
    // The delay is converted from milliseconds. No zero test is made, so a delay of 0 is shown as
    // such.
    return {amount(row.attr("cloakingTargetingDelay") / 1000) + "s", std::string("Sensor recalibration time")};
}

// These drones share one group, so the attributes they carry decide which figure applies:
// painting, dampening, weapon disruption and finally jamming. The first match wins.
MiscCell electronicWarfareDroneRow(const MiscSource& row) {
    if (row.attr("signatureRadiusBonus") != 0) return painterRow(row);
    if (row.attr("maxTargetRangeBonus") != 0 || row.attr("scanResolutionBonus") != 0) return dampenerRow(row);
    const double falloff = row.attr("falloffBonus");
    const double optimal = row.attr("maxRangeBonus");
    const double tracking = row.attr("trackingSpeedBonus");
    if (falloff != 0 || optimal != 0 || tracking != 0) {
        double shown = 0;
        // Keeps the value with the largest magnitude; on a tie falloff is preferred, then optimal
        // range. The names below are matched with their sign, so a value of equal size but
        // opposite sign is not listed.
        for (double value : {falloff, optimal, tracking})
            if (std::abs(value) > std::abs(shown)) shown = value;
        std::vector<std::string> entries;
        if (optimal == shown) entries.emplace_back("optimal range");
        if (falloff == shown) entries.emplace_back("falloff range");
        if (tracking == shown) entries.emplace_back("tracking speed");
        return {signedAmount(shown) + "%", capitalised(formatList(entries) + " disruption")};
    }
    const auto sensor = strongestSensor(row, "Bonus");
    if (sensor.shown == 0) return kEmpty;
    return {amount(sensor.shown), capitalised(sensor.kinds)};
}

// ------------------------------------------------------------------ repair, command, mining, utility

MiscCell remoteRow(double perSecond, const char* tip) {
    // A rate of zero is treated as no repair and leaves the cell blank.
    if (perSecond == 0) return kEmpty;
    return {signedAmount(perSecond) + "/s", std::string(tip)};
}

MiscCell mutadaptiveRow(const MiscSource& row, double spoolAmount) {
    const SpoolOptions defaults{SpoolType::SPOOL_SCALE, spoolAmount, false};
    const SpoolOptions unspooled{SpoolType::SPOOL_SCALE, 0.0, true};
    const SpoolOptions full{SpoolType::SPOOL_SCALE, 1.0, true};
    // The main figure uses the spool level chosen in the settings passed in; the two other option
    // sets serve only for the range in the tooltip.
    const double repaired = row.remoteReps(defaults).armor;
    if (repaired == 0) return kEmpty;
    std::vector<std::string> texts{signedAmount(repaired) + "/s"};
    std::vector<std::string> labels{"Armor repaired per second"};
    if (double seconds = row.spoolSeconds(defaults); seconds != 0) {
        texts.push_back(amount(seconds) + "s");
        labels.emplace_back("spool up time");
    }
    std::string tip = join(labels, " and ");
    const double startTime = row.spoolSeconds(unspooled);
    const double fullTime = row.spoolSeconds(full);
    // The range is added only if spooling takes time. With 0 s at the start and 60 s at full spool
    // the line ends in "over 60s".
    if (startTime != fullTime)
        tip += "\nSpool up: " + amount(row.remoteReps(unspooled).armor) + "-" + amount(row.remoteReps(full).armor) +
               " over " + amount(fullTime - startTime) + "s";
    return {join(texts, " | "), tip};
}

MiscCell miningRow(const MiscSource& row) {
    const double yield = row.miningYield();
    if (yield == 0) return kEmpty;
    const double drain = row.miningDrain();
    // Yield divided by drain; a drain of zero is given 0 to avoid a division by zero. A yield of
    // 10 with a drain of 20 gives 0.5, shown as 50%.
    const double efficiency = drain == 0 ? 0.0 : yield / drain;
    std::vector<std::string> texts{amount(yield) + " m\xC2\xB3/s"};
    std::vector<std::string> lines{amount(yield) + " m\xC2\xB3 mining yield per second (" + amount(yield * 3600) +
                                       " m\xC2\xB3 per hour)",
                                   amount(drain) + " m\xC2\xB3 mining drain per second (" + amount(drain * 3600) +
                                       " m\xC2\xB3 per hour)"};
    // The ratio goes through floatUnerr before it is compared with 1, and the percentage is left
    // out when yield and drain are equal.
    if (morvast::utils::floatUnerr(efficiency) != 1) {
        const std::string part = amount(efficiency * 100, 4, 0, 0) + "%";
        texts.push_back(part);
        lines.push_back(part + " mining efficiency");
    }
    return {join(texts, " | "), join(lines, "\n")};
}

MiscCell logisticDroneRow(const MiscSource& row) {
    const auto reps = row.remoteReps(std::nullopt);
    // The first layer with a repair rate decides the row, in the order shield, armor, hull.
    const std::pair<double, const char*> kinds[] = {{reps.shield, "Shield"}, {reps.armor, "Armor"}, {reps.hull, "Hull"}};
    for (const auto& [perSecond, word] : kinds) {
        if (perSecond == 0) continue;
        // At least 1 keeps the division defined for an empty stack. A stack of 5 that repairs 50
        // per second shows 10 per drone.
        const int drones = std::max(1, row.stackSize());
        return {amount(perSecond) + "/s", std::string(word) + " HP repaired per second\n" + amount(perSecond / drones) +
                                              " HP/s per drone"};
    }
    return kEmpty;
}

// Works out how much one full load of charges restores, how long that lasts and how long the
// reload takes. It serves local and remote repairers and capacitor boosters, which differ in unit,
// in reload time and in whether effective hit points apply.
MiscCell ancillaryRow(const MiscSource& row) {
    const std::string group = row.group();
    std::string kind;
    double reload = 0;
    if (contains(group, "Armor") || contains(group, "Shield")) {
        kind = "HP";
        reload = row.attr("reloadTime") / 1000;
    } else if (contains(group, "Capacitor")) {
        kind = "Cap";
        // Capacitor boosters use a fixed 10 seconds, whereas the repairers read their reload time
        // in milliseconds.
        reload = 10;
    }
    // The clamps to zero here and below turn negative inputs into "nothing", which the tests
    // further down then catch.
    const double cycles = std::max(0, row.numShots());
    const double cycleTime = std::max(0.0, row.rawCycleTime());
    const double charged = std::max(0.0, row.hpBeforeReload());
    // The amount sits in a different attribute for each kind of module. Attributes the module
    // lacks read as 0 and lose to the real one, so the maximum selects the right figure without a
    // test of the group.
    const double perReload = std::max({charged, row.attr("armorDamageAmount") * cycles,
                                       row.chargeAttr("capacitorBonus") * cycles, row.attr("shieldBonus") * cycles, 0.0});
    // Without charges a remote repairer still works, so its plain rate per second is shown. The
    // other kinds go on to the empty cell below.
    if (cycles == 0 && group == "Ancillary Remote Armor Repairer")
        return remoteRow(row.remoteReps(std::nullopt).armor, "Armor repaired per second");
    if (cycles == 0 && group == "Ancillary Remote Shield Booster")
        return remoteRow(row.remoteReps(std::nullopt).shield, "Shield transferred per second");
    if (perReload == 0 || cycleTime == 0 || cycles == 0) return kEmpty;

    std::string tip = kind + " restored over duration using charges (plus reload)";
    double ratio = 1;
    // Remote modules are excluded because the ratio comes from the fit the view shows, and they
    // repair another ship.
    if (kind == "HP" && !contains(group, "Remote"))
        if (auto effective = row.effectiveRatio(contains(group, "Ancillary Armor Repairer") ? "armor" : "shield")) {
            ratio = *effective;
            // Turns the leading "HP" into "EHP", so the tooltip says which kind of hit points the
            // figure counts.
            tip = "E" + tip;
        }
    if (contains(group, "Ancillary") && contains(group, "Armor")) {
        // An item without the multiplier reads 0 here, which counts as no multiplier.
        const double multiplier = row.attr("chargedArmorDamageMultiplier");
        ratio *= multiplier == 0 ? 1 : multiplier;
    }
    const double shown = perReload * ratio;
    // One load lasts cycles times cycle time: 8 cycles of 4000 ms give 32 s.
    const double duration = cycles * cycleTime / 1000;
    // Each line covers n loads including their reloads. With 8 cycles, 32 s of use and 60 s of
    // reload, 25 loads take 200 charges and last (32 + 60) * 25 = 2300 seconds.
    for (int n : {25, 10, 5})
        tip += "\n" + amount(n * cycles) + " charges lasts " + amount((duration + reload) * n) + " seconds (" +
               amount(n) + " cycles)";
    return {amount(shown, 3, 0, 9) + " / " + amount(duration) + "s (+" + amount(reload) + "s)", tip};
}

MiscCell reactiveHardenerRow(const MiscSource& row) {
    std::array<std::string, 4> shares;
    const char* resonances[] = {"armorEmDamageResonance", "armorThermalDamageResonance", "armorKineticDamageResonance",
                                "armorExplosiveDamageResonance"};
    // A resonance is the share of damage let through, so 0.85 means 15% resistance. The order of
    // the attribute names fixes the positions in the text: EM, thermal, kinetic, explosive.
    for (std::size_t i = 0; i < shares.size(); ++i) shares[i] = amount((1 - row.attr(resonances[i])) * 100);
    return {shares[0] + "% | " + shares[1] + "% | " + shares[2] + "% | " + shares[3] + "%",
            "Resistances shifted to damage profile:\n" + shares[0] + "% EM | " + shares[1] + "% Therm | " + shares[2] +
                "% Kin | " + shares[3] + "% Exp"};
}

// Lists up to four buffs of a burst module. The loaded charge decides which buffs apply, while
// their strength comes from the module.
MiscCell commandBurstRow(const MiscSource& row) {
    struct Buff {
        int id;
        // Set for buffs whose value is stored as a reduction although players read it as a gain:
        // -15 for shield resistance is shown as +15%.
        bool negated;
        bool percent;
        const char* label;
    };
    static const Buff buffs[] = {
        {10, true, true, "shield resistance"},
        {11, false, true, "shield RR duration & capacictor use"},
        {12, false, true, "shield HP"},
        {13, true, true, "armor resistance"},
        {14, false, true, "armor RR duration & capacitor use"},
        {15, false, true, "armor HP"},
        {16, false, true, "scan resolution"},
        {26, false, true, "targeting range"},
        {17, false, true, "electronic warfare modules range & strength"},
        {18, false, true, "sensor strength"},
        {19, true, true, "sensor dampener & weapon disruption resistance"},
        {20, false, true, "signature radius"},
        {60, true, true, "agility"},
        {21, false, true, "warp disruption & stasis web range"},
        {22, false, true, "AB/MWD speed increase"},
        {23, false, true, "mining module range"},
        {24, false, true, "mining module duration & capacitor use"},
        {25, false, true, "mining crystal volatility"},
        {2464, false, true, "scan probe strength"},
        {2465, false, true, "dscan, hacking & salvaging range"},
        {2466, false, true, "scan probe deviation"},
        {2468, false, false, "virus coherence"},
        {2481, false, true, "salvager cycle time"},
        {2516, false, true, "crit chance"},
        {2517, false, true, "waste chance"},
    };
    std::vector<std::string> texts, labels;
    for (int slot = 1; slot <= 4; ++slot) {
        const std::string prefix = "warfareBuff" + std::to_string(slot);
        const double id = row.chargeAttr(prefix + "ID");
        // An unused buff slot, or a module without a matching charge, reads 0 and is skipped
        // without ending the loop.
        if (id == 0) continue;
        const double value = row.attr(prefix + "Value");
        // An id that is not in the table adds neither text nor label, so the two lists stay in
        // step. A new buff needs an entry here to be shown.
        for (const auto& buff : buffs) {
            if (buff.id != id) continue;
            texts.push_back(signedAmount(buff.negated ? -value : value) + (buff.percent ? "%" : ""));
            labels.emplace_back(buff.label);
            break;
        }
    }
    if (texts.empty()) return kEmpty;
    // The word "bonus" is added once after the last label, not to each of them.
    return {join(texts, " | "), firstUpper(join(labels, " | ") + " bonus")};
}

// Rows that read one attribute, with a zero test.
MiscCell simpleRow(double value, const std::string& text, const char* tip) {
    if (value == 0) return kEmpty;
    return {text, std::string(tip)};
}

}  // namespace

// Tests run from top to bottom and the first match returns, so a kind that needs a narrower test
// must stand above the broader one. The spool amount is used by precursor weapons and mutadaptive
// repairers; the other rows ignore it.
MiscCell miscellaneaOf(const MiscSource& row, double spoolAmount) {
    // Must come first, because a source without an item cannot answer questions about its group.
    if (!row.hasItem()) return kEmpty;
    const std::string group = row.group();
    auto attr = [&](const char* a) { return row.attr(a); };
    const bool burst = inGroups(group, {"Structure Burst Projector", "Burst Projectors"});
    // Burst projectors share their groups, so the effect tells what a projector does. For other
    // groups the first operand is false and the effect is not looked up.
    auto burstWith = [&](const char* effect) { return burst && row.hasEffect(effect); };

    if (group == "Ship Modifiers") return kEmpty;
    if (group == "Booster")
        return {amount(attr("boosterDuration") / 60000) + " min", std::string("Booster Duration")};
    if (inGroups(group, {"Super Weapon", "Structure Doomsday Weapon"})) return doomsdayRow(row);
    if (inGroups(group, {"Energy Weapon", "Hybrid Weapon", "Projectile Weapon", "Combat Drone", "Fighter Drone"}))
        return trackingRow(row);
    if (group == "Precursor Weapon") return precursorRow(row, spoolAmount);
    if (group == "Vorton Projector") return explosion(attr("aoeCloudSize"), attr("aoeVelocity"));
    // Asked by category because the category covers all subsystems, whatever their group.
    if (row.category() == "Subsystem") return subsystemRow(row);
    if (inGroups(group, {"Energy Neutralizer", "Structure Energy Neutralizer"}) || burstWith("doomsdayAOENeut"))
        return neutralizerRow(row, "energyNeutralizerAmount");
    if (group == "Energy Nosferatu") return neutralizerRow(row, "powerTransferAmount");
    if (inGroups(group, {"Salvager", "Salvage Drone"}))
        return simpleRow(attr("accessDifficultyBonus"), amount(attr("accessDifficultyBonus")) + "%",
                         "Item retrieval chance");
    if (group == "Data Miners") {
        const double strength = attr("virusStrength");
        const double coherence = attr("virusCoherence");
        if (strength == 0 || coherence == 0) return kEmpty;
        return {amount(strength) + " | " + amount(coherence), std::string("Virus strength and coherence")};
    }
    if (group == "Damage Control")
        return simpleRow(attr("duration"), amount(attr("duration") / 1000, 3, 0, 0) + "s", "Assault ability duration");
    if (inGroups(group, {"Warp Scrambler", "Warp Core Stabilizer", "Structure Warp Scrambler"})) return warpCoreRow(row);
    if (inGroups(group, {"Stasis Web", "Stasis Grappler", "Stasis Webifying Drone", "Structure Stasis Webifier"}) ||
        burstWith("doomsdayAOEWeb"))
        return webRow(row);
    // Disruption batteries do the work of painters, dampeners or weapon disruptors, depending on
    // their effects. The two tests by effect must stay above the disruptor line, which takes every
    // battery that is left.
    const bool battery = group == "Structure Disruption Battery";
    if (group == "Target Painter" || (battery && row.hasEffect("structureModuleEffectTargetPainter")) ||
        burstWith("doomsdayAOEPaint"))
        return painterRow(row);
    if (group == "Sensor Dampener" || (battery && row.hasEffect("structureModuleEffectRemoteSensorDampener")) ||
        burstWith("doomsdayAOEDamp"))
        return dampenerRow(row);
    if (group == "Weapon Disruptor" || battery || burstWith("doomsdayAOETrack")) return disruptorRow(row);
    // These groups must match the table in weaponUpgradeRow; a group listed here but absent there
    // would give an empty cell.
    if (inGroups(group, {"Gyrostabilizer", "Magnetic Field Stabilizer", "Heat Sink", "Ballistic Control System",
                         "Structure Weapon Upgrade", "Entropic Radiation Sink", "Vorton Projector Upgrade"}))
        return weaponUpgradeRow(row);
    if (group == "Drone Damage Modules")
        return simpleRow(attr("droneDamageBonus"), signedAmount(attr("droneDamageBonus")) + "%", "Drone DPS boost");
    if (inGroups(group, {"ECM", "Burst Jammer", "Structure ECM Battery"}) || burstWith("doomsdayAOEECM"))
        return jammerRow(row);
    if (inGroups(group, {"Remote Sensor Booster", "Sensor Booster", "Signal Amplifier", "Structure Signal Amplifier"}))
        return sensorBoosterRow(row);
    if (inGroups(group, {"Projected ECCM", "ECCM", "Sensor Backup Array"})) return sensorStrengthRow(row);
    if (group == "Cloaking Device") return cloakRow(row);
    if (group == "Remote Armor Repairer")
        return remoteRow(row.remoteReps(std::nullopt).armor, "Armor repaired per second");
    if (group == "Mutadaptive Remote Armor Repairer") return mutadaptiveRow(row, spoolAmount);
    if (group == "Remote Shield Booster")
        return remoteRow(row.remoteReps(std::nullopt).shield, "Shield transferred per second");
    if (group == "Remote Capacitor Transmitter")
        return remoteRow(row.remoteReps(std::nullopt).capacitor, "Energy transferred per second");
    if (group == "Remote Hull Repairer")
        return remoteRow(row.remoteReps(std::nullopt).hull, "Structure repaired per second");
    if (group == "Gang Coordinator") {
        double bonus = attr("commandBonus");
        // The hidden attribute is a fallback, read only when the regular bonus is zero.
        if (bonus == 0) bonus = attr("commandBonusHidden");
        return simpleRow(bonus, signedAmount(bonus) + "%", "Gang bonus strength");
    }
    if (group == "Electronic Warfare Drone") return electronicWarfareDroneRow(row);
    if (group == "Fighter Bomber")
        return simpleRow(attr("optimalSigRadius"), amount(attr("optimalSigRadius")) + "m", "Optimal signature radius");
    if (inGroups(group, {"Frequency Mining Laser", "Strip Miner", "Mining Laser", "Gas Cloud Scoops", "Mining Drone",
                         "Gas Cloud Harvesters"}))
        return miningRow(row);
    if (group == "Logistic Drone") return logisticDroneRow(row);
    if (group == "Energy Neutralizer Drone") return neutralizerDroneRow(row);
    if (inGroups(group, {"Micro Jump Drive", "Micro Jump Field Generators", "Capital Mobility Modules"}))
        return {amount(attr("duration") / 1000) + "s", std::string("Spoolup time")};
    if (inGroups(group, {"Siege Module", "Cynosural Field Generator"})) {
        const double quantity = attr("consumptionQuantity");
        if (quantity == 0) return kEmpty;
        // The tooltip is the name of the consumed item, looked up from the type number stored in
        // the attribute.
        return {amount(quantity) + " units", row.itemName(attr("consumptionType"))};
    }
    if (inGroups(group, {"Ancillary Armor Repairer", "Ancillary Shield Booster", "Capacitor Booster",
                         "Ancillary Remote Armor Repairer", "Ancillary Remote Shield Booster"}))
        return ancillaryRow(row);
    if (group == "Armor Resistance Shift Hardener") return reactiveHardenerRow(row);
    if (inGroups(group, {"Cargo Scanner", "Ship Scanner"}))
        return simpleRow(attr("duration"), amount(attr("duration") / 1000, 3, 0, 0) + "s", "Scan duration");
    if (group == "Command Burst") return commandBurstRow(row);
    // The last resort, meant for modules whose own group has no row, such as launchers. Modules
    // matched above do not get here, even with a charge loaded.
    if (auto charge = row.chargeGroup()) return chargeRow(row, *charge);
    return kEmpty;
}

}  // namespace altrix::gui::columns
