// The "Miscellanea" column: one key figure per row, chosen by what kind of item the row holds
// (tracking of a turret, bonuses of a weapon upgrade, explosion of a missile...).
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/display.h"
#include "gui/utils/helpers.h"
#include "gui/utils/numberFormatter.h"

#include "morvast/config.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"

#include <wx/intl.h>
#include <wx/listctrl.h>

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace altrix::gui::columns {

namespace {

using Cell = std::pair<std::string, std::optional<std::string>>;

const Cell kEmpty{std::string(), std::nullopt};

std::string amount(double value, int prec = 3, int lowest = 0, int highest = 3, bool sign = false) {
    return formatAmount(value, prec, lowest, highest, false, sign);
}

std::string join(const std::vector<std::string>& parts, const std::string& glue) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? glue : "") + parts[i];
    return out;
}

bool inGroups(const morvast::gamedata::Item& item, std::initializer_list<const char*> groups) {
    const std::string group = groupName(item);
    for (const char* g : groups)
        if (group == g) return true;
    return false;
}

bool hasEffect(const morvast::gamedata::Item& item, const char* effect) { return item.effects().contains(effect); }

bool burstProjector(const morvast::gamedata::Item& item) {
    return inGroups(item, {"Structure Burst Projector", "Burst Projectors"});
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

double defaultSpoolAmount() {
    if (auto settings = morvast::config::settings()) {
        auto it = settings->find("globalDefaultSpoolupPercentage");
        if (it != settings->end() && it->is_number()) return it->get<double>();
    }
    return 1.0;
}

Cell explosion(double radius, double velocity) {
    if (radius == 0 || velocity == 0) return kEmpty;
    return {amount(radius) + "m | " + amount(velocity) + "m/s", std::string("Explosion radius and explosion velocity")};
}

Cell doomsdayRow(const morvast::Module& module) {
    auto volleys = module.getVolleyParameters(std::nullopt, nullptr, true);
    double damage = 0;
    for (const auto& [moment, volley] : volleys) damage += volley.total();
    if (damage <= 0) return {std::string(), std::string()};
    const double span = (volleys.rbegin()->first - volleys.begin()->first) / 1000.0;
    if (span > 0)
        return {amount(damage, 3, 0, 6) + " over " + amount(span, 0, 0, 0) + "s", std::string("Raw damage done over time")};
    return {amount(damage, 3, 0, 6) + " dmg", std::string("Raw damage done")};
}

Cell weaponUpgradeRow(const morvast::EffectCarrier& row, const morvast::gamedata::Item& item) {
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
    for (const auto& u : upgrades) {
        if (groupName(item) != u.group) continue;
        const double damage = row.getModifiedItemAttr(u.damage);
        const double rate = row.getModifiedItemAttr("speedMultiplier");
        if (damage == 0 || rate == 0) return kEmpty;
        std::vector<std::string> texts{amount((damage / rate - 1) * 100, 3, 0, 3, true) + "%"};
        std::vector<std::string> labels{std::string(u.weapon) + " DPS boost"};
        if (double drone = row.getModifiedItemAttr("droneDamageBonus"); drone != 0) {
            texts.push_back(amount(drone, 3, 0, 3, true) + "%");
            labels.emplace_back("drone DPS boost");
        }
        return {join(texts, " | "), join(labels, " and ")};
    }
    return kEmpty;
}

Cell chargeRow(const morvast::Module& module, const morvast::gamedata::Item& charge) {
    const auto group = charge.group();
    const std::string name = group ? group->name : std::string();
    auto attr = [&](const char* a) { return module.getModifiedChargeAttr(a); };
    if (endsWith(name, "Rocket") || endsWith(name, "Missile") || endsWith(name, "Torpedo"))
        return explosion(attr("aoeCloudSize"), attr("aoeVelocity"));
    if (name == "Bomb" || name == "Guided Bomb") {
        const double radius = attr("aoeCloudSize");
        if (radius == 0) return kEmpty;
        return {amount(radius) + "m", std::string("Explosion radius")};
    }
    if (name == "Scanner Probe") {
        const double strength = attr("baseSensorStrength");
        const double range = attr("baseScanRange");
        if (strength == 0 || range == 0) return kEmpty;
        std::string tip = "Scan strength at " + amount(range, 3, 0, 0) + " AU scan range";
        return {amount(strength, 4, 0, 3), tip};
    }
    if (name == "SCARAB Breacher Pods") {
        const double d = attr("dotDuration") / 1000.0;
        const double a = attr("dotMaxDamagePerTick");
        const double r = attr("dotMaxHPPercentagePerTick");
        std::string text = amount(a * d, 3, 0, 6) + "/" + amount(r * d, 3, 0, 6) + "% over " + amount(d, 0, 0, 0) + "s";
        std::string tip = "Pure damage inflicted over time, minimum of absolute / relative";
        // Without a relative part there is no target size at which it takes over.
        if (r != 0) tip += "\nFull DPS from " + amount(a / (r / 100), 3, 0, 6) + " target HP";
        return {text, tip};
    }
    return kEmpty;
}

// The groups whose rows are worked out by the electronic-warfare, sensor, repair, command,
// mining and utility families; they take their place in the order so that nothing later
// (the charge rows) answers for them.
bool supportGroup(const morvast::gamedata::Item& item) {
    if (inGroups(item, {"Energy Neutralizer", "Structure Energy Neutralizer", "Energy Nosferatu", "Salvager",
                        "Salvage Drone", "Data Miners", "Damage Control", "Warp Scrambler", "Warp Core Stabilizer",
                        "Structure Warp Scrambler", "Stasis Web", "Stasis Grappler", "Stasis Webifying Drone",
                        "Structure Stasis Webifier", "Target Painter", "Sensor Dampener", "Weapon Disruptor",
                        "Structure Disruption Battery"}))
        return true;
    if (burstProjector(item))
        for (const char* e : {"doomsdayAOENeut", "doomsdayAOEWeb", "doomsdayAOEPaint", "doomsdayAOEDamp",
                              "doomsdayAOETrack", "doomsdayAOEECM"})
            if (hasEffect(item, e)) return true;
    return false;
}

bool laterSupportGroup(const morvast::gamedata::Item& item) {
    return inGroups(item, {"ECM", "Burst Jammer", "Structure ECM Battery", "Remote Sensor Booster", "Sensor Booster",
                           "Signal Amplifier", "Structure Signal Amplifier", "Projected ECCM", "ECCM",
                           "Sensor Backup Array", "Cloaking Device", "Remote Armor Repairer",
                           "Mutadaptive Remote Armor Repairer", "Remote Shield Booster",
                           "Remote Capacitor Transmitter", "Remote Hull Repairer", "Gang Coordinator",
                           "Electronic Warfare Drone"});
}

bool lastSupportGroup(const morvast::gamedata::Item& item) {
    return inGroups(item, {"Frequency Mining Laser", "Strip Miner", "Mining Laser", "Gas Cloud Scoops", "Mining Drone",
                           "Gas Cloud Harvesters", "Logistic Drone", "Energy Neutralizer Drone", "Micro Jump Drive",
                           "Micro Jump Field Generators", "Capital Mobility Modules", "Siege Module",
                           "Cynosural Field Generator", "Ancillary Armor Repairer", "Ancillary Shield Booster",
                           "Capacitor Booster", "Ancillary Remote Armor Repairer", "Ancillary Remote Shield Booster",
                           "Armor Resistance Shift Hardener", "Cargo Scanner", "Ship Scanner", "Command Burst"});
}

}  // namespace

// The (text, tooltip) of a row, by the fixed order of item kinds.
Cell miscellanea(const Entry& entry) {
    morvast::EffectCarrier* row = nullptr;
    morvast::Module* module = moduleOf(entry);
    if (module && !module->isEmpty()) row = module;
    else if (auto* mode = modeOf(entry)) row = mode;
    const morvast::gamedata::Item* item = row ? row->gameItem() : nullptr;
    if (!item) return kEmpty;
    if (groupName(*item) == "Ship Modifiers") return kEmpty;
    auto attr = [&](const char* a) { return row->getModifiedItemAttr(a); };

    if (groupName(*item) == "Booster")
        return {amount(attr("boosterDuration") / 60000) + " min", std::string("Booster Duration")};
    if (inGroups(*item, {"Super Weapon", "Structure Doomsday Weapon"}))
        return module ? doomsdayRow(*module) : kEmpty;
    if (inGroups(*item, {"Energy Weapon", "Hybrid Weapon", "Projectile Weapon", "Combat Drone", "Fighter Drone"})) {
        const double tracking = attr("trackingSpeed");
        const double signature = attr("optimalSigRadius");
        if (tracking == 0 || signature == 0) return kEmpty;
        return {amount(tracking * 40000 / signature), std::string("Tracking speed")};
    }
    if (groupName(*item) == "Precursor Weapon") {
        std::vector<std::string> texts, labels;
        if (double tracking = attr("trackingSpeed"); tracking != 0) {
            texts.push_back(amount(tracking));
            labels.emplace_back("tracking speed");
        }
        if (module) {
            morvast::utils::SpoolOptions options{morvast::SpoolType::SPOOL_SCALE, defaultSpoolAmount(), false};
            if (double seconds = module->getSpoolData(options).second; seconds != 0) {
                texts.push_back(amount(seconds) + "s");
                labels.emplace_back("spool up time");
            }
        }
        if (texts.empty()) return kEmpty;
        std::string tip = join(labels, " and ");
        tip[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tip[0])));
        return {join(texts, " | "), tip};
    }
    if (groupName(*item) == "Vorton Projector") return explosion(attr("aoeCloudSize"), attr("aoeVelocity"));
    if (categoryName(*item) == "Subsystem") {
        std::vector<std::string> entries;
        const std::pair<const char*, const char*> kinds[] = {
            {"hiSlotModifier", "H"}, {"medSlotModifier", "M"}, {"lowSlotModifier", "L"}};
        for (const auto& [attribute, letter] : kinds) {
            const auto n = static_cast<long>(std::trunc(attr(attribute)));
            if (n > 0) entries.push_back(std::to_string(n) + letter);
        }
        return {"+ " + join(entries, ", "), std::string("Slot Modifiers")};
    }
    if (supportGroup(*item)) return kEmpty;  // electronic warfare rows, not shown yet
    if (inGroups(*item, {"Gyrostabilizer", "Magnetic Field Stabilizer", "Heat Sink", "Ballistic Control System",
                         "Structure Weapon Upgrade", "Entropic Radiation Sink", "Vorton Projector Upgrade"}))
        return weaponUpgradeRow(*row, *item);
    if (groupName(*item) == "Drone Damage Modules") {
        const double bonus = attr("droneDamageBonus");
        if (bonus == 0) return kEmpty;
        return {amount(bonus, 3, 0, 3, true) + "%", std::string("Drone DPS boost")};
    }
    if (laterSupportGroup(*item)) return kEmpty;  // sensor and remote repair rows, not shown yet
    if (groupName(*item) == "Fighter Bomber") {
        const double signature = attr("optimalSigRadius");
        if (signature == 0) return kEmpty;
        return {amount(signature) + "m", std::string("Optimal signature radius")};
    }
    if (lastSupportGroup(*item)) return kEmpty;  // mining, command and utility rows, not shown yet
    if (module && module->chargeItem()) return chargeRow(*module, *module->chargeItem());
    return kEmpty;
}

namespace {

class Miscellanea : public RegisteredColumn<Miscellanea> {
public:
    Miscellanea(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        if (columnBool(params, "showIcon", true)) {
            imageId = view ? view->imageIndex("column_misc", "gui") : -1;
            bitmapName = "column_misc";
            bitmapLocation = "gui";
            mask = wxLIST_MASK_IMAGE;
        }
        if (columnBool(params, "displayName", false) || imageId == -1) {
            columnText = wxGetTranslation("Misc data").utf8_string();
            mask |= wxLIST_MASK_TEXT;
        }
    }
    static const std::string& columnName() { static const std::string n = "Miscellanea"; return n; }
    std::optional<std::string> getText(const Entry& entry) override { return miscellanea(entry).first; }
    std::optional<std::string> getToolTip(const Entry& entry) override { return miscellanea(entry).second; }
};

}  // namespace

void registerMiscColumn() {
    Miscellanea::registerClass({{"displayName", ColumnParamDecl::Type::Bool, false},
                                {"showIcon", ColumnParamDecl::Type::Bool, true}});
}

}  // namespace altrix::gui::columns
