/*
 * Builds a one-line JSON record of a fit's calculated figures: speeds, defences, weapons,
 * projected effects, repairs and item names. exportEfs calculates the fit, calls a helper for each
 * larger part, then assembles, rounds and writes the record. Some helpers change the live fit for
 * a moment, by switching off a drive, adding a module or taking out a charge, and a Finally guard
 * undoes the change and recalculates. The fit must therefore not be used elsewhere during an
 * export, and a figure has to be read while the fit is in the state it describes. Hull bonuses are
 * measured on a separate probe fit instead.
 */
#include "service/port/efs.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/effects/handler.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"
#include "service/appInfo.h"
#include "service/fit.h"
#include "service/port/jsonText.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace altrix::service::port {
namespace {

using Json = nlohmann::ordered_json;
using morvast::FittingHardpoint;
using morvast::FittingModuleState;
using morvast::FittingSlot;
using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
using FitPtr = std::shared_ptr<morvast::Fit>;

auto& efsLog() {
    static auto logger = logging::get("service.port.efs");
    return logger;
}

// One spool setting for the weapon list and for the fit's weapon totals, so that the figures in
// both rest on the same assumption.
const morvast::utils::SpoolOptions kFullSpool{morvast::SpoolType::SPOOL_SCALE, 1.0, true};

// An item without a group gives an empty name, which equals none of the group names compared in
// this code.
std::string groupOf(const morvast::gamedata::Item& item) {
    auto group = item.group();
    return group ? group->name : std::string();
}

// Writes a missing value as null, so a reader can tell it from a real 0.
Json nullable(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

// Rounds to the given number of decimal places, with exact halves going to the even digit:
// roundTo(0.125, 2) scales to 12.5, rounds to 12 and gives 0.12.
double roundTo(double value, int places) {
    // Infinities and NaN have no decimal places to round and pass through unchanged.
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, places);
    // The rounding mode belongs to the whole thread, so the caller's mode is saved and set again
    // after nearbyint has used it.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value * scale) / scale;
    std::fesetround(mode);
    return r;
}

// Every number that is the value of an object key, at any depth, rounded to 6 places; true and
// false become 1 and 0; numbers standing directly in arrays are left as they are.
void roundNumbers(Json& value, bool inObject) {
    if (value.is_object()) {
        // Members are changed in place through the reference. The flag tells the nested call that
        // its value stands under a key.
        for (auto& [key, member] : value.items()) roundNumbers(member, true);
    } else if (value.is_array()) {
        for (auto& member : value) {
            if (member.is_number() && member.is_number_float()) {
                // A float directly in an array is checked but not changed; one with more than 6
                // places, such as 0.1234567, is reported in the log.
                if (roundTo(member.get<double>(), 6) != member.get<double>())
                    efsLog()->error("Error rounding numbers for EFS export, export may be inconsistent.This suggests the "
                                 "format has been broken somewhere.");
                continue;
            }
            // Objects and arrays inside an array are still walked. The flag is false here, so a
            // boolean standing directly in an array stays a boolean.
            roundNumbers(member, false);
        }
    } else if (inObject && value.is_boolean()) {
        value = value.get<bool>() ? 1 : 0;
    } else if (inObject && value.is_number_float()) {
        value = roundTo(value.get<double>(), 6);
    }
}

// Puts a value back when the scope ends, however it ends.
template <class Restore>
class Finally {
public:
    explicit Finally(Restore restore) : restore_(std::move(restore)) {}
    // An exception leaving a destructor would end the program, so a failed restore is logged
    // instead.
    ~Finally() {
        try {
            restore_();
        } catch (const std::exception& e) {
            efsLog()->error("Could not put the fit back after the EFS export: {}", e.what());
        }
    }
    // A copy would run the restore a second time, so copying is ruled out.
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    Restore restore_;
};

// Speed and signature as they are without an active microwarpdrive. The flag is true when a
// running drive had to be switched down to get them.
struct PropData {
    double speed = 0;
    double signature = 0;
    bool usingMwd = false;
};

// Measures speed and signature with the first matching drive set to online. The fit must already
// be calculated, since a fit without such a drive is read as it stands.
PropData propData(const FitPtr& fit) {
    auto& fitService = Fit::getInstance();
    for (const auto& m : fit->modules) {
        if (!m || m->isEmpty() || groupOf(*m->item()) != "Propulsion Module") continue;
        // Only a drive that is running and whose item has a signature bonus counts; other
        // propulsion modules stay active and their speed is part of the result.
        if (m->state() <= FittingModuleState::ONLINE || !m->item()->getAttribute("signatureRadiusBonus")) continue;
        PropData data;
        {
            // The inner block makes the guard run once both figures are read and before the
            // function returns, so the caller gets the fit back with the drive in its former
            // state.
            const auto state = m->state();
            Finally restore([&] {
                m->setState(state);
                fitService.recalc(fit);
            });
            // A new state shows in the speed and signature only after a recalculation, both here
            // and when the guard sets the old state again.
            m->setState(FittingModuleState::ONLINE);
            fitService.recalc(fit);
            data.speed = fit->maxSpeed();
            data.signature = fit->ship()->getModifiedItemAttr("signatureRadius");
        }
        data.usingMwd = true;
        return data;
    }
    return {fit->maxSpeed(), fit->ship()->getModifiedItemAttr("signatureRadius"), false};
}

// The speed with a temporary second-tier microwarpdrive of the hull's size; none without medium
// slots or a drive that suits it.
std::optional<double> t2MwdSpeed(const FitPtr& fit) {
    const auto* ship = fit->ship();
    if (ship->getModifiedItemAttr("medSlots") == 0) return std::nullopt;
    double power = ship->getModifiedItemAttr("powerOutput");
    // The power is raised only in this local value, for the comparisons below: an output of 50 is
    // compared as 5000. The fit itself keeps its output.
    if (ship->item()->typeName == "Monitor") power *= 100;
    auto drive = [](const char* name) { return morvast::db::getItem(std::string_view(name)); };
    // A drive that is not in the game data counts as needing 0 power. It can then be chosen as a
    // null item, which ends in the return of none below.
    auto need = [](const ItemPtr& item) { return item ? item->getAttribute("power", 0.0) : 0.0; };
    const auto small = drive("5MN Microwarpdrive II"), medium = drive("50MN Microwarpdrive II"),
               large = drive("500MN Microwarpdrive II"), capital = drive("50000MN Microwarpdrive II");
    ItemPtr chosen;
    // The drive of the hull's size is taken when the power exceeds its need, otherwise the next
    // smaller one without a check of its own need. With a rig size of 3 and power exactly equal to
    // the large drive's need, the medium one is chosen. Size 1 has nothing smaller and gets none.
    switch (static_cast<int>(ship->getModifiedItemAttr("rigSize"))) {
        case 1: chosen = power > need(small) ? small : nullptr; break;
        case 2: chosen = power > need(medium) ? medium : small; break;
        case 3: chosen = power > need(large) ? large : medium; break;
        case 4: chosen = power > need(capital) ? capital : large; break;
        default: break;
    }
    if (!chosen) return std::nullopt;
    auto module = std::make_shared<morvast::Module>(chosen);
    auto& fitService = Fit::getInstance();
    // An empty medium slot is preferred, so the drive takes the place of a placeholder and the
    // rack keeps its length. Without one the drive is appended behind the fitted modules.
    std::optional<std::size_t> placeholder;
    for (std::size_t i = 0; i < fit->modules.size(); ++i)
        if (fit->modules[i]->isEmpty() && fit->modules[i]->slot() == FittingSlot::MED) {
            placeholder = i;
            break;
        }
    // The guard exists before the drive enters the rack, so a failure in the insertion or the
    // recalculation is undone too. It must follow the same choice between placeholder and appended
    // module as the insertion below.
    Finally restore([&] {
        if (placeholder)
            fit->modules.free(*placeholder);
        else
            fit->modules.remove(module);
        fitService.recalc(fit);
    });
    // Owner and active state are set before the drive enters the rack, so the recalculation
    // already treats it as a running module of this fit.
    module->setOwner(fit.get());
    module->setState(FittingModuleState::ACTIVE);
    if (placeholder)
        fit->modules.replace(*placeholder, module);
    else
        fit->modules.appendIgnoreEmpty(module);
    fitService.recalc(fit);
    // The speed is read into the return value before the guard takes the drive out again.
    return fit->maxSpeed();
}

// Gives 0 for a module without a cycle, so code that divides by the result must keep it away from
// zero.
double cycleTime(const morvast::Module& m) {
    auto cycle = m.getCycleParameters();
    return cycle ? cycle->averageTime() : 0;
}

Json dpsSpread(const morvast::utils::DmgTypes& dps, int n) {
    Json spread = Json::object();
    spread["em"] = dps.rawEm() * n;
    spread["therm"] = dps.rawThermal() * n;
    spread["kin"] = dps.rawKinetic() * n;
    spread["exp"] = dps.rawExplosive() * n;
    spread["pure"] = dps.pure() * n;
    return spread;
}

// Describes n equal modules by the figures of one. Damage, volley and capacitor use are multiplied
// by n, while ranges, charges and times stay those of a single module: three guns of 100 dps each
// give 300 dps with the cycle time of one gun.
Json moduleWeapon(const morvast::Module& m, int n) {
    const auto dps = m.getDps(kFullSpool, nullptr);
    Json w = Json::object();
    w["dps"] = dps.total() * n;
    w["capUse"] = m.capUse() * n;
    w["falloff"] = nullable(m.falloff());
    // The type starts as a default that the branches below replace. A module that matches none of
    // them keeps "None".
    w["type"] = "None";
    w["name"] = m.item()->typeName + (m.charge() ? ", " + m.charge()->typeName : std::string());
    auto optimal = m.maxRange();
    if (!optimal && groupOf(*m.item()) == "Super Weapon") optimal = 300000;
    w["optimal"] = nullable(optimal);
    w["numCharges"] = m.numCharges();
    w["numShots"] = m.numShots();
    w["reloadTime"] = m.reloadTime();
    w["cycleTime"] = cycleTime(m);
    w["volley"] = m.getVolley(kFullSpool, nullptr).total() * n;
    // These keys are filled with 0 first so that each weapon record has the same set of keys; the
    // branches then overwrite those that apply to the kind of weapon.
    for (const char* key : {"tracking", "maxVelocity", "explosionDelay", "damageReductionFactor", "explosionRadius",
                            "explosionVelocity", "aoeFieldRange"})
        w[key] = 0;
    w["damageMultiplierBonusMax"] = m.getModifiedItemAttr("damageMultiplierBonusMax");
    w["damageMultiplierBonusPerCycle"] = m.getModifiedItemAttr("damageMultiplierBonusPerCycle");
    w["dps_spread"] = dpsSpread(dps, n);
    w["optimalSigRadius"] = 0;
    if (m.hardpoint() == FittingHardpoint::TURRET) {
        w["type"] = "Turret";
        w["tracking"] = m.getModifiedItemAttr("trackingSpeed");
        w["optimalSigRadius"] = m.getModifiedItemAttr("optimalSigRadius");
    } else if (m.hardpoint() == FittingHardpoint::MISSILE || m.item()->typeName.find("Bomb Launcher") != std::string::npos) {
        // A bomb launcher is recognised by its name, whatever its hardpoint, and takes its flight
        // and explosion figures from the charge as a missile launcher does.
        w["type"] = "Missile";
        w["maxVelocity"] = m.getModifiedChargeAttr("maxVelocity");
        w["explosionDelay"] = m.getModifiedChargeAttr("explosionDelay");
        w["damageReductionFactor"] = m.getModifiedChargeAttr("aoeDamageReductionFactor");
        w["explosionRadius"] = m.getModifiedChargeAttr("aoeCloudSize");
        w["explosionVelocity"] = m.getModifiedChargeAttr("aoeVelocity");
    } else if (groupOf(*m.item()) == "Super Weapon" && m.maxRange()) {
        // A super weapon gets here only with a range of its own. One that was given 300000 above
        // falls to the next branch if it uses no hardpoint.
        w["type"] = "Missile";
        w["explosionRadius"] = m.getModifiedItemAttr("signatureRadius");
    } else if (m.hardpoint() == FittingHardpoint::NONE) {
        // What deals damage without a hardpoint and was not caught above is written as an area
        // weapon around the ship.
        w["type"] = "SmartBomb";
        w["aoeFieldRange"] = m.getModifiedItemAttr("empFieldRange");
    }
    return w;
}

Json fighterAbilities(const morvast::Fighter& f) {
    Json abilities = Json::array();
    // The number of fighters in the squadron; it scales the volley, while the explosion figures
    // and the range stay those of one fighter.
    const double size = f.amount();
    // The parts from which an ability's attribute names are built. The two abilities differ in the
    // ending of their range attribute and in the prefix of their damage reduction attributes, so a
    // single prefix would not do.
    struct Base {
        const char* base;
        const char* name;
        const char* range;
        std::string reduction;
    };
    const Base bases[] = {{"fighterAbilityAttackMissile", "RegularAttack", "RangeOptimal", "fighterAbilityAttackMissile"},
                          {"fighterAbilityMissiles", "MissileAttack", "Range", "fighterAbilityMissilesDamage"}};
    for (const auto& b : bases) {
        const std::string base = b.base;
        // The item itself is asked whether it has this attack; an ability without the damage
        // attribute is left out of the list.
        if (!f.item()->getAttribute(base + "DamageEM")) continue;
        auto attr = [&](const std::string& suffix) { return f.getModifiedItemAttr(base + suffix); };
        Json a = Json::object();
        a["name"] = b.name;
        // The four damage types are summed, then multiplied by the damage multiplier and the
        // squadron size: 10 EM and 20 kinetic with a multiplier of 2 and 6 fighters give 360.
        a["volley"] = (attr("DamageEM") + attr("DamageTherm") + attr("DamageExp") + attr("DamageKin")) *
                      attr("DamageMultiplier") * size;
        a["explosionRadius"] = attr("ExplosionRadius");
        a["explosionVelocity"] = attr("ExplosionVelocity");
        a["optimal"] = attr(b.range);
        // Factor and sensitivity are folded into one number, the logarithm of the factor to the
        // base of the sensitivity: 8 and 2 give 3.
        const double factor = f.getModifiedItemAttr(b.reduction + "ReductionFactor");
        const double sensitivity = f.getModifiedItemAttr(b.reduction + "ReductionSensitivity");
        // Undefined for a missing factor or a sensitivity of 0 or 1: written as null.
        a["damageReductionFactor"] = factor > 0 && sensitivity > 0 && sensitivity != 1
                                         ? Json(std::log(factor) / std::log(sensitivity))
                                         : Json(nullptr);
        a["rof"] = attr("Duration");
        abilities.push_back(std::move(a));
    }
    return abilities;
}

// Lists what deals damage: grouped modules first, then drone stacks, then fighter squadrons.
// Anything whose damage comes out as 0 is left out. The fit must be calculated beforehand.
Json weapons(morvast::Fit& fit) {
    Json out = Json::array();
    // A vector searched in order, not a map, so that the groups come out in the order in which
    // their first module stands in the rack.
    std::vector<std::pair<std::pair<int, int>, std::vector<const morvast::Module*>>> groups;
    for (const auto& m : fit.modules) {
        if (!m || m->isEmpty() || m->getDps(kFullSpool, nullptr).total() <= 0) continue;
        // The charge is part of the key, so the same gun with two kinds of ammunition gives two
        // entries. Charge 0 stands for an unloaded module.
        const std::pair key{m->item()->ID, m->charge() ? m->charge()->ID : 0};
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.push_back({key, {m.get()}});
        else
            it->second.push_back(m.get());
    }
    // The first module's figures stand for its whole group and are multiplied by the number of
    // members.
    for (const auto& [key, members] : groups) out.push_back(moduleWeapon(*members.front(), static_cast<int>(members.size())));
    for (const auto& d : fit.drones) {
        if (!d || d->amountActive <= 0) continue;
        const auto dps = d->getDps(nullptr).total();
        if (dps <= 0) continue;
        Json w = Json::object();
        w["dps"] = dps;
        auto cycle = d->getCycleParameters();
        w["cycleTime"] = cycle ? cycle->averageTime() : 0.0;
        w["type"] = "Drone";
        w["optimal"] = nullable(d->maxRange());
        w["name"] = d->item()->typeName;
        w["falloff"] = nullable(d->falloff());
        w["maxSpeed"] = d->getModifiedItemAttr("maxVelocity");
        // Drone tracking is rescaled to a signature of 40000: tracking 2 at a signature of 400
        // gives 2 / 0.01 = 200. A signature of 0 would divide by zero and gives null. Turrets are
        // written differently, with unscaled tracking and the signature beside it.
        const double sig = d->getModifiedItemAttr("optimalSigRadius");
        w["tracking"] = sig != 0 ? Json(d->getModifiedItemAttr("trackingSpeed") / (sig / 40000)) : Json(nullptr);
        w["volley"] = d->getVolley(nullptr).total();
        out.push_back(std::move(w));
    }
    for (const auto& f : fit.fighters) {
        if (!f || f->amount() <= 0) continue;
        const auto dps = f->getDps(nullptr).total();
        if (dps <= 0) continue;
        Json w = Json::object();
        w["dps"] = dps;
        w["type"] = "Fighter";
        w["name"] = f->item()->typeName;
        w["maxSpeed"] = f->getModifiedItemAttr("maxVelocity");
        w["abilities"] = fighterAbilities(*f);
        // The shield capacity is divided by 0.8875 and multiplied by the squadron's size: 887.5
        // shield and 6 fighters give 6000.
        w["ehp"] = f->getModifiedItemAttr("shieldCapacity") / 0.8875 * f->amount();
        w["volley"] = f->getVolley(nullptr).total();
        w["signatureRadius"] = f->getModifiedItemAttr("signatureRadius");
        out.push_back(std::move(w));
    }
    return out;
}

// Modules of the given groups, by group identifier, then item identifier, then rack order.
std::vector<std::shared_ptr<morvast::Module>> modulesOfGroups(morvast::Fit& fit, const std::set<std::string>& names) {
    std::vector<std::shared_ptr<morvast::Module>> out;
    // The result holds shared pointers of its own, so a caller may recalculate the fit while going
    // through the list.
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() && names.contains(groupOf(*m->item()))) out.push_back(m);
    // The sort is stable, which keeps equal items in rack order and so makes the output
    // repeatable.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::pair(a->item()->groupID.value_or(0), a->item()->ID) < std::pair(b->item()->groupID.value_or(0), b->item()->ID);
    });
    return out;
}

// Writes one record per module that acts on another ship or belongs to the other listed groups.
// The branches add what is particular to a group; range, falloff, duration and capacitor need are
// set for all of them at the end. The figures are modified attributes, so the fit has to be
// calculated first.
Json projections(morvast::Fit& fit) {
    static const std::set<std::string> kGroups = {
        "Remote Shield Booster", "Warp Scrambler", "Stasis Web", "Remote Capacitor Transmitter", "Energy Nosferatu",
        "Energy Neutralizer", "Burst Jammer", "ECM", "Sensor Dampener", "Weapon Disruptor", "Remote Armor Repairer",
        "Target Painter", "Remote Hull Repairer", "Burst Projectors", "Warp Disrupt Field Generator",
        "Armor Resistance Shift Hardener", "Micro Jump Drive", "Ship Modifiers", "Stasis Grappler",
        "Ancillary Remote Shield Booster", "Ancillary Remote Armor Repairer", "Titan Phenomena Generator",
        "Non-Repeating Hardeners", "Mutadaptive Remote Armor Repairer"};
    Json out = Json::array();
    for (const auto& m : modulesOfGroups(fit, kGroups)) {
        const auto group = groupOf(*m->item());
        auto attr = [&](const char* name) { return m->getModifiedItemAttr(name); };
        Json p = Json::object();
        // The range used when the item has no maxRange attribute. It stays 0 unless a branch
        // replaces it.
        double rangeDefault = 0;
        std::optional<double> optimalOverride;
        // Copies attributes under their own names, so an entry in such a list is both the
        // attribute looked up and the key written.
        auto keys = [&](std::initializer_list<const char*> names) {
            for (const char* k : names) p[k] = attr(k);
        };
        if (group == "Stasis Web" || group == "Stasis Grappler") {
            p["type"] = "Stasis Web";
            // The object keeps its keys in the order of insertion. Setting these two now fixes
            // their place, and the assignments after the branches replace the zeros without moving
            // them.
            p["optimal"] = 0;
            p["duration"] = 0;
            keys({"speedFactor"});
        } else if (group == "Weapon Disruptor") {
            p["type"] = "Weapon Disruptor";
            p["optimal"] = 0;
            p["falloff"] = attr("falloffEffectiveness");
            keys({"trackingSpeedBonus", "maxRangeBonus", "falloffBonus", "aoeCloudSizeBonus", "aoeVelocityBonus",
                  "missileVelocityBonus", "explosionDelayBonus"});
        } else if (group == "Energy Nosferatu") {
            p["type"] = "Energy Nosferatu";
            keys({"powerTransferAmount", "energyNeutralizerSignatureResolution"});
        } else if (group == "Energy Neutralizer") {
            p["type"] = "Energy Neutralizer";
            keys({"energyNeutralizerSignatureResolution", "entityCapacitorLevelModifierSmall",
                  "entityCapacitorLevelModifierMedium", "entityCapacitorLevelModifierLarge", "energyNeutralizerAmount"});
        } else if (group == "Remote Shield Booster" || group == "Ancillary Remote Shield Booster") {
            p["type"] = "Remote Shield Booster";
            keys({"shieldBonus"});
        } else if (group == "Remote Armor Repairer" || group == "Ancillary Remote Armor Repairer" ||
                   group == "Mutadaptive Remote Armor Repairer") {
            p["type"] = "Remote Armor Repairer";
            keys({"armorDamageAmount"});
        } else if (group == "Remote Capacitor Transmitter") {
            p["type"] = "Remote Capacitor Transmitter";
            keys({"powerTransferAmount"});
        } else if (group == "Warp Scrambler") {
            p["type"] = "Warp Scrambler";
            // The first name is used for the lookup exactly as it is spelled; changing a letter
            // would ask for a different attribute and rename the key.
            keys({"activationBlockedStrenght", "warpScrambleStrength"});
        } else if (group == "Warp Disrupt Field Generator") {
            p["type"] = "Warp Scrambler";
            // A field reaching 30000 or more is written as blocking no activation. With a range of
            // 20000 the attribute's own value is used.
            p["activationBlockedStrenght"] = attr("warpScrambleRange") >= 30000 ? 0.0 : attr("activationBlockedStrenght");
            keys({"warpScrambleStrength"});
            // Supplies the field's range for items without a maxRange attribute.
            rangeDefault = attr("warpScrambleRange");
        } else if (group == "Target Painter") {
            p["type"] = "Target Painter";
            keys({"signatureRadiusBonus"});
        } else if (group == "Sensor Dampener") {
            p["type"] = "Sensor Dampener";
            keys({"maxTargetRangeBonus", "scanResolutionBonus"});
        } else if (group == "ECM" || group == "Burst Jammer") {
            p["type"] = group;
            keys({"scanGravimetricStrengthBonus", "scanMagnetometricStrengthBonus", "scanRadarStrengthBonus",
                  "scanLadarStrengthBonus"});
            // A burst jammer takes the range that the module itself works out, and 0 if there is
            // none. This value goes before the attribute below.
            if (group == "Burst Jammer") optimalOverride = m->maxRange().value_or(0);
        } else if (group == "Micro Jump Drive") {
            p["type"] = "Micro Jump Drive";
            keys({"moduleReactivationDelay"});
        } else {
            efsLog()->error("Projected module {0} lacks efs export implementation", m->item()->typeName);
        }
        // Whether the attribute exists is asked of the item, while the value is the one modified
        // by the fit.
        const auto maxRange = m->item()->getAttribute("maxRange") ? std::optional(attr("maxRange")) : std::nullopt;
        if (!maxRange) efsLog()->error("Projected module {0} has no maxRange", m->item()->typeName);
        // The range comes from the override, then maxRange, then the default. A field generator
        // without maxRange and with a warpScrambleRange of 20000 is written with 20000.
        p["optimal"] = optimalOverride ? *optimalOverride : maxRange.value_or(rangeDefault);
        p["falloff"] = p.contains("falloff") && group == "Weapon Disruptor" ? p["falloff"] : Json(attr("falloffEffectiveness"));
        p["duration"] = attr("duration");
        p["capacitorNeed"] = attr("capacitorNeed");
        out.push_back(std::move(p));
    }
    return out;
}

// Lists the fit's own repair modules and capacitor boosters. It takes the shared pointer because
// it may have to recalculate the fit midway, and it returns with charges and figures as they were.
Json repairs(const FitPtr& fit) {
    static const std::set<std::string> kGroups = {"Shield Booster",   "Armor Repair Unit", "Ancillary Shield Booster",
                                                  "Ancillary Armor Repairer", "Hull Repair Unit", "Capacitor Booster"};
    Json out = Json::array();
    auto& fitService = Fit::getInstance();
    for (const auto& m : modulesOfGroups(*fit, kGroups)) {
        const auto group = groupOf(*m->item());
        Json r = Json::object();
        // The common figures are read while the charge is still loaded, so capacitorNeed is the
        // need with the charge in place.
        r["duration"] = m->getModifiedItemAttr("duration");
        r["capacitorNeed"] = m->getModifiedItemAttr("capacitorNeed");
        if (group == "Armor Repair Unit" || group == "Ancillary Armor Repairer") {
            r["type"] = "Armor Repairer";
            r["armorDamageAmount"] = m->getModifiedItemAttr("armorDamageAmount");
            if (group == "Ancillary Armor Repairer") {
                r["numShots"] = m->numShots();
                r["reloadTime"] = m->reloadTime();
                r["chargedArmorDamageMultiplier"] = m->getModifiedItemAttr("chargedArmorDamageMultiplier");
            }
        } else if (group == "Shield Booster" || group == "Ancillary Shield Booster") {
            r["type"] = "Shield Booster";
            r["shieldBonus"] = m->getModifiedItemAttr("shieldBonus");
            if (group == "Ancillary Shield Booster") {
                r["numShots"] = m->numShots();
                r["reloadTime"] = m->reloadTime();
                if (const auto charge = m->charge()) {
                    // The capacitor need without the charge, read with the charge taken out
                    // for a moment.
                    Finally reload([&] {
                        m->setCharge(charge);
                        fitService.recalc(fit);
                    });
                    m->setCharge(nullptr);
                    // The capacitor need is a calculated figure and shows the missing charge only
                    // after this.
                    fitService.recalc(fit);
                    r["unloadedCapacitorNeed"] = m->getModifiedItemAttr("capacitorNeed");
                }
            }
        } else if (group == "Capacitor Booster") {
            r["type"] = "Capacitor Booster";
            r["numShots"] = m->numShots();
            r["reloadTime"] = m->reloadTime();
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Fills two lists that do not run in step: the names also hold headings, blank separators and
// empty slots, while the identifiers hold items alone. An index into one must not be used for the
// other.
void namesAndIDs(morvast::Fit& fit, Json& names, Json& ids) {
    const std::pair<FittingSlot, const char*> racks[] = {{FittingSlot::HIGH, "High Slots:"},
                                                         {FittingSlot::MED, "Med Slots:"},
                                                         {FittingSlot::LOW, "Low Slots:"},
                                                         {FittingSlot::RIG, "Rig Slots:"},
                                                         {FittingSlot::SUBSYSTEM, "Subsystems:"}};
    bool first = true;
    for (const auto& [slot, heading] : racks) {
        std::vector<const morvast::Module*> rack;
        for (const auto& m : fit.modules)
            if (m && m->slot() == slot) rack.push_back(m.get());
        // The subsystem heading is left out when there is none to show. The other four headings
        // stand even over an empty rack.
        if (slot == FittingSlot::SUBSYSTEM && rack.empty()) continue;
        // A blank line separates the racks, so none goes before the first.
        if (!first) names.push_back("");
        first = false;
        names.push_back(heading);
        for (const auto* m : rack) {
            if (m->isEmpty()) {
                names.push_back("Empty Slot");
                continue;
            }
            if (m->charge()) {
                names.push_back(m->item()->typeName + ":  " + m->charge()->typeName);
                // A loaded module is written as a pair of module and charge, an unloaded one as a
                // bare number: 34 with charge 56 gives [34, 56].
                ids.push_back(Json::array({m->item()->ID, m->charge()->ID}));
            } else {
                names.push_back(m->item()->typeName);
                ids.push_back(m->item()->ID);
            }
        }
    }
    // Modules outside the five racks appear in neither list and are reported in the log.
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() && m->slot() != FittingSlot::HIGH && m->slot() != FittingSlot::MED &&
            m->slot() != FittingSlot::LOW && m->slot() != FittingSlot::RIG && m->slot() != FittingSlot::SUBSYSTEM)
            efsLog()->error("Could not find name for module {0}", m->item()->typeName);
    // Adds a blank line, a heading and the entries, or nothing at all for an empty list. An
    // identifier of 0 means that the entry has a name only.
    auto block = [&](const char* heading, const std::vector<std::pair<std::string, int>>& entries) {
        if (entries.empty()) return;
        names.push_back("");
        names.push_back(heading);
        for (const auto& [name, id] : entries) {
            names.push_back(name);
            if (id) ids.push_back(id);
        }
    };
    std::vector<std::pair<std::string, int>> drones, fighters, implants, boosters, commands, projected;
    // A stack is listed if at least one of its drones is active, but the number shown is the whole
    // stack: 2 active out of 5 reads "x5".
    for (const auto& d : fit.drones)
        if (d && d->amountActive > 0) drones.emplace_back(d->item()->typeName + " x" + std::to_string(d->amount), d->item()->ID);
    for (const auto& f : fit.fighters)
        if (f && f->amount() > 0) fighters.emplace_back(f->item()->typeName + " x" + std::to_string(f->amount()), f->item()->ID);
    for (const auto& i : fit.implants)
        if (i) implants.emplace_back(i->item()->typeName, i->item()->ID);
    for (const auto& b : fit.boosters)
        if (b) boosters.emplace_back(b->item()->typeName, b->item()->ID);
    // A command fit is identified by its hull. Without a ship it gets 0 and so appears by name
    // alone.
    for (const auto& c : fit.commandFits()) commands.emplace_back(c->name, c->ship() ? c->ship()->item()->ID : 0);
    for (const auto& p : fit.projectedModules)
        if (p && !p->isEmpty()) projected.emplace_back(p->item()->typeName, p->item()->ID);
    block("Drones:", drones);
    block("Fighters:", fighters);
    block("Implants:", implants);
    block("Boosters:", boosters);
    block("Command Fits:", commands);
    block("Projected Modules:", projected);
    const auto character = fit.character().name();
    // The character is named only when it is not "All 5", and the 0 keeps it out of the
    // identifiers.
    if (character != "All 5") block("Character:", {{character, 0}});
}

// ------------------------------------------------------------------ hull bonuses

struct TestSets {
    std::vector<ItemPtr> drones;
    // A launcher appears once for each charge chosen for it. The charge is null where none fits.
    std::vector<std::pair<ItemPtr, ItemPtr>> launchers;  // launcher, charge
    std::vector<std::pair<ItemPtr, ItemPtr>> turrets;    // turret, charge
};

bool hasEffect(const morvast::gamedata::Item& item, std::string_view name) {
    for (const auto& effect : item.effects())
        if (effect && effect->name == name) return true;
    return false;
}

// Collects the weapons used for measuring hull bonuses. The game data is searched on the first
// call and the result kept for the rest of the program's run. Callers share this one set, which is
// why it is handed out as const.
const TestSets& testSets() {
    static std::once_flag once;
    static TestSets sets;
    std::call_once(once, [] {
        // The charges are fetched once and filtered for each weapon, which spares a query per
        // module.
        const auto allCharges = morvast::db::getItemsByCategory("Charge");
        auto chargesOf = [&](const morvast::gamedata::Item& weapon) {
            std::vector<ItemPtr> out;
            // Only the first charge group of a weapon is considered. A weapon without one gives an
            // empty list.
            const auto group = weapon.getAttribute("chargeGroup1");
            if (!group) return out;
            for (const auto& charge : allCharges)
                if (charge->groupID == static_cast<int>(*group)) out.push_back(charge);
            return out;
        };
        for (const auto& drone : morvast::db::getItemsByCategory("Drone"))
            if (drone->metaLevel == 5 && drone->offensive()) sets.drones.push_back(drone);
        // The pairs of charge group and charge size already covered, so that one turret stands for
        // its kind.
        std::set<std::pair<int, int>> turretKinds;
        for (const auto& module : morvast::db::getItemsByCategory("Module")) {
            if (module->metaLevel != 5) continue;
            if (hasEffect(*module, "launcherFitted")) {
                const auto charges = chargesOf(*module);
                sets.launchers.emplace_back(module, charges.empty() ? nullptr : charges.front());
                std::set<int> taken;
                // The first charge is accepted without a test; it is what the later ones are
                // compared with.
                if (!charges.empty()) taken.insert(charges.front()->ID);
                for (std::size_t i = 1; i < charges.size(); ++i) {
                    if (taken.contains(charges[i]->ID)) continue;
                    // Made anew in each round because the accepted set grows. A charge that is a
                    // variation of an accepted one is skipped: from A, a variation of A, and B,
                    // the launcher is paired with A and B.
                    std::vector<int> ids(taken.begin(), taken.end());
                    bool variation = false;
                    for (const auto& v : morvast::db::getVariations(ids))
                        if (v && v->ID == charges[i]->ID) variation = true;
                    if (variation) continue;
                    taken.insert(charges[i]->ID);
                    sets.launchers.emplace_back(module, charges[i]);
                }
            } else if (hasEffect(*module, "turretFitted") && module->offensive()) {
                // Missing attributes count as 0, so turrets that take no charge fall into one kind
                // and only the first of them is kept.
                const std::pair kind{static_cast<int>(module->getAttribute("chargeGroup1", 0.0)),
                                     static_cast<int>(module->getAttribute("chargeSize", 0.0))};
                if (!turretKinds.insert(kind).second) continue;
                const auto charges = chargesOf(*module);
                sets.turrets.emplace_back(module, charges.empty() ? nullptr : charges.front());
            }
        }
    });
    return sets;
}

double damageSum(double em, double thermal, double kinetic, double explosive) { return em + thermal + kinetic + explosive; }

struct Multipliers {
    double turret = 1, launcher = 1, drone = 1;
};

// The largest after/before ratio per kind of test weapon once the hull's (and its mode's and
// subsystems') effects ran on a probe fit holding the test weapons. A kind without a usable
// test weapon keeps 1.
Multipliers weaponBonusMultipliers(morvast::Fit& fit) {
    const auto& sets = testSets();
    // The effects are run on a new fit with the same hull, so the exported fit's modules and
    // attributes are not used for the test.
    auto probe = morvast::Fit::create(fit.ship()->item(), "EFS probe");
    probe->setCharacter(fit.rawCharacter());
    probe->factorReload = fit.factorReload;
    // A mode is built for the probe's own ship. If the ship does not accept the mode's item, the
    // probe is left without it.
    if (fit.mode() && fit.mode()->item())
        if (auto mode = probe->ship()->validateModeItem(fit.mode()->item(), probe.get())) probe->setMode(std::move(mode));
    std::vector<std::shared_ptr<morvast::Module>> turrets, launchers;
    std::vector<std::shared_ptr<morvast::Drone>> drones;
    for (const auto& [item, charge] : sets.turrets) {
        auto m = std::make_shared<morvast::Module>(item);
        if (charge) m->setCharge(charge);
        // The test weapon has this state in both measurements, so it is the same on both sides of
        // the ratio.
        m->setState(FittingModuleState::OVERHEATED);
        // A turret without a damage multiplier would measure 0 and give no ratio, so it is dropped
        // before it joins the probe.
        if (m->getModifiedItemAttr("damageMultiplier") == 0) continue;
        probe->modules.appendIgnoreEmpty(m);
        m->setOwner(probe.get());
        turrets.push_back(m);
    }
    for (const auto& [item, charge] : sets.launchers) {
        // A launcher's damage comes from its charge, so one without a charge has nothing to
        // measure.
        if (!charge) continue;
        auto m = std::make_shared<morvast::Module>(item);
        m->setCharge(charge);
        m->setState(FittingModuleState::OVERHEATED);
        if (damageSum(charge->getAttribute("emDamage", 0.0), charge->getAttribute("thermalDamage", 0.0),
                      charge->getAttribute("kineticDamage", 0.0), charge->getAttribute("explosiveDamage", 0.0)) == 0)
            continue;
        probe->modules.appendIgnoreEmpty(m);
        m->setOwner(probe.get());
        launchers.push_back(m);
    }
    for (const auto& item : sets.drones) {
        auto d = std::make_shared<morvast::Drone>(item);
        d->amount = 1;
        d->amountActive = 1;
        probe->addDrone(d);
        drones.push_back(d);
    }
    // Reads damage per unit of cycle time for turrets and launchers, and damage times multiplier
    // for drones. The order of drones, turrets, launchers is fixed, because the ranges given to
    // largest below rely on it. A cycle time below 1, including the 0 of a missing cycle, counts
    // as 1.
    auto measure = [&] {
        std::vector<double> out;
        for (const auto& d : drones)
            out.push_back(damageSum(d->getModifiedItemAttr("emDamage"), d->getModifiedItemAttr("thermalDamage"),
                                    d->getModifiedItemAttr("kineticDamage"), d->getModifiedItemAttr("explosiveDamage")) *
                          d->getModifiedItemAttr("damageMultiplier"));
        for (const auto& m : turrets) out.push_back(m->getModifiedItemAttr("damageMultiplier") / std::max(1.0, cycleTime(*m)));
        for (const auto& m : launchers)
            out.push_back(damageSum(m->getModifiedChargeAttr("emDamage"), m->getModifiedChargeAttr("thermalDamage"),
                                    m->getModifiedChargeAttr("kineticDamage"), m->getModifiedChargeAttr("explosiveDamage")) /
                          std::max(1.0, cycleTime(*m)));
        return out;
    };
    // This has to come before the handlers run, since they change the probe in place and the
    // starting values would be gone.
    const auto before = measure();
    static constexpr std::string_view kShip[] = {"ship"};
    // Runs an item's implemented effects against the probe, with the carrier as their source.
    auto runAll = [&](morvast::EffectCarrier& carrier, const morvast::gamedata::Item& item) {
        for (const auto& effect : item.effects())
            if (effect && effect->isImplemented())
                effect->handler()(*probe, carrier, kShip, std::nullopt, morvast::effects::EffectOptions{effect.get()});
    };
    runAll(*probe->ship(), *probe->ship()->item());
    if (probe->mode() && probe->mode()->item()) runAll(*probe->mode(), *probe->mode()->item());
    // Only in this group do subsystems add to the hull's bonuses. Each is copied and owned by the
    // probe, and its effects are run directly without placing it in the rack.
    if (groupOf(*fit.ship()->item()) == "Strategic Cruiser")
        for (const auto& m : fit.modules)
            if (m && !m->isEmpty() && m->slot() == FittingSlot::SUBSYSTEM) {
                auto copy = std::make_shared<morvast::Module>(m->item());
                copy->setOwner(probe.get());
                runAll(*copy, *copy->item());
            }
    const auto after = measure();
    Multipliers result;
    // Values of 0 before the effects are skipped, as they have no ratio. With 10 and 20 before and
    // 12.5 and 22 after, the ratios are 1.25 and 1.1, and 1.25 is returned.
    auto largest = [&](std::size_t from, std::size_t count) {
        std::optional<double> best;
        for (std::size_t i = from; i < from + count; ++i)
            if (before[i] > 0) best = std::max(best.value_or(0.0), after[i] / before[i]);
        return roundTo(best.value_or(1.0), 6);
    };
    result.drone = largest(0, drones.size());
    // Each range starts where the previous kind ends. With 3 drones, 4 turrets and 5 launchers,
    // the turrets are at 3 to 6 and the launchers at 7 to 11.
    result.turret = largest(drones.size(), turrets.size());
    result.launcher = largest(drones.size() + turrets.size(), launchers.size());
    return result;
}

// Reads the four damage resonances of one layer. The hull's attributes have no layer prefix and
// begin in lower case: an empty prefix gives "explosiveDamageResonance", while "armor" gives
// "armorExplosiveDamageResonance".
Json resonances(const morvast::Ship& ship, const std::string& prefix) {
    auto name = [&](const char* kind) {
        std::string n = prefix.empty() ? std::string(kind) : prefix + kind;
        // std::tolower is undefined for negative values, hence the cast to unsigned char first.
        if (prefix.empty()) n[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
        return n + "DamageResonance";
    };
    Json r = Json::object();
    r["exp"] = ship.getModifiedItemAttr(name("Explosive"));
    r["kin"] = ship.getModifiedItemAttr(name("Kinetic"));
    r["therm"] = ship.getModifiedItemAttr(name("Thermal"));
    r["em"] = ship.getModifiedItemAttr(name("Em"));
    return r;
}

}  // namespace

// Looks the size up by the group's exact name. The identifier serves only the text returned for an
// unknown group, which goes into the record in place of a size, so the export carries on.
std::string EfsPort::shipSize(int groupID, std::string_view group) {
    static const std::map<std::string_view, const char*> kSizes = {
        {"Frigate", "Frigate"}, {"Shuttle", "Frigate"}, {"Corvette", "Frigate"}, {"Assault Frigate", "Frigate"},
        {"Covert Ops", "Frigate"}, {"Interceptor", "Frigate"}, {"Stealth Bomber", "Frigate"},
        {"Electronic Attack Ship", "Frigate"}, {"Expedition Frigate", "Frigate"}, {"Logistics Frigate", "Frigate"},
        {"Destroyer", "Destroyer"}, {"Interdictor", "Destroyer"}, {"Tactical Destroyer", "Destroyer"},
        {"Command Destroyer", "Destroyer"}, {"Cruiser", "Cruiser"}, {"Heavy Assault Cruiser", "Cruiser"},
        {"Logistics", "Cruiser"}, {"Force Recon Ship", "Cruiser"}, {"Heavy Interdiction Cruiser", "Cruiser"},
        {"Combat Recon Ship", "Cruiser"}, {"Strategic Cruiser", "Cruiser"}, {"Combat Battlecruiser", "Battlecruiser"},
        {"Command Ship", "Battlecruiser"}, {"Attack Battlecruiser", "Battlecruiser"}, {"Battleship", "Battleship"},
        {"Elite Battleship", "Battleship"}, {"Black Ops", "Battleship"}, {"Marauder", "Battleship"},
        {"Titan", "Capital"}, {"Dreadnought", "Capital"}, {"Freighter", "Capital"}, {"Carrier", "Capital"},
        {"Supercarrier", "Capital"}, {"Capital Industrial Ship", "Capital"}, {"Jump Freighter", "Capital"},
        {"Force Auxiliary", "Capital"}, {"Hauler", "Industrial"}, {"Deep Space Transport", "Industrial"},
        {"Blockade Runner", "Industrial"}, {"Mining Barge", "Industrial"}, {"Exhumer", "Industrial"},
        {"Industrial Command Ship", "Industrial"}, {"Capsule", "Misc"}, {"Prototype Exploration Ship", "Misc"}};
    auto it = kSizes.find(group);
    return it != kSizes.end() ? it->second : "ShipSize not found for groupID: " + std::to_string(groupID);
}

// Exports one fit. A flag above 0 names the record after the fit alone and has the speed measured
// with a fitted test drive. The text goes either to the callback, with an empty string returned,
// or to the caller.
std::string EfsPort::exportEfs(const FitPtr& fit, int typeNotFitFlag, const std::function<void(const std::string&)>& callback) {
    auto& fitService = Fit::getInstance();
    const auto* ship = fit->ship();
    if (!ship || !ship->item()) {
        // A fit without a hull has no figures: the record holds its name alone.
        efsLog()->error("Error parsing fit: {}", fit->name);
        std::string text = dumpJsonLine(Json{{"name", fit->name + "Fit could not be correctly parsed"}});
        if (callback) {
            callback(text);
            return {};
        }
        return text;
    }
    const auto& hull = *ship->item();
    const std::string name = typeNotFitFlag > 0 ? fit->name : hull.name + ": " + fit->name;
    efsLog()->info("Creating Eve Fleet Simulator data for: {}", fit->name);

    // Whatever a step below changes for a moment, the fit ends calculated as it was.
    Finally recalculated([&] { fitService.recalc(fit); });
    // The helpers read calculated attributes, so the fit is brought up to date before the first of
    // them runs.
    fitService.recalc(fit);
    // This switches a running drive down and back up before returning, so the speed read on the
    // next line again includes the drive.
    const auto prop = propData(fit);
    const double maxSpeed = fit->maxSpeed();
    // Without the flag this is simply the current speed. With it, the value is none, written as
    // null, when no drive suits the hull.
    std::optional<double> mwdPropSpeed = maxSpeed;
    if (typeNotFitFlag > 0) mwdPropSpeed = t2MwdSpeed(fit);
    Json projected = projections(*fit);
    Json names = Json::array();
    Json ids = Json::array();
    namesAndIDs(*fit, names, ids);
    Json weaponList = weapons(*fit);
    auto attr = [&](const char* n) { return ship->getModifiedItemAttr(n); };
    // The slot counts and the bandwidth are read from the real fit, while the multipliers come
    // from the probe.
    const double turretSlots = attr("turretSlotsLeft");
    const double launcherSlots = attr("launcherSlotsLeft");
    const double droneBandwidth = attr("droneBandwidth");
    const auto multipliers = weaponBonusMultipliers(*fit);
    // The probe was given this fit's character, so the fit is calculated anew before further
    // figures are read from it.
    fitService.recalc(fit);
    // Slots times bonus, to two places: 5 turret slots with a multiplier of 1.25 count as 6.25.
    double effectiveTurrets = roundTo(turretSlots * multipliers.turret, 2);
    double effectiveLaunchers = roundTo(launcherSlots * multipliers.launcher, 2);
    const double effectiveDrones = roundTo(droneBandwidth * multipliers.drone, 2);
    if (groupOf(hull) == "Dreadnought") {
        // Applied after the rounding above, so 3 turret slots without a bonus give 3 * 9.4 = 28.2.
        effectiveTurrets *= 9.4;
        effectiveLaunchers *= 15;
    }
    Json cargoIDs = Json::array();
    for (const auto& c : fit->cargo)
        if (c) cargoIDs.push_back(c->item()->ID);
    // Like the other steps that alter the fit, this is finished before the record's figures are
    // read below.
    Json repairList = repairs(fit);

    // The keys are written in the order of the assignments below, so moving one changes the text.
    Json record = Json::object();
    record["name"] = name;
    Json ehp = Json::object();
    for (const char* layer : {"shield", "armor", "hull"}) {
        // A layer missing from the fit's figures is written as 0, which keeps the three keys
        // present.
        auto it = fit->ehp().find(layer);
        ehp[layer] = it == fit->ehp().end() ? 0.0 : it->second;
    }
    record["ehp"] = ehp;
    const double droneDps = fit->getDroneDps().total();
    const double droneVolley = fit->getDroneVolley().total();
    record["droneDPS"] = droneDps;
    record["droneVolley"] = droneVolley;
    record["hp"] = Json{{"shield", attr("shieldCapacity")}, {"armor", attr("armorHP")}, {"hull", attr("hp")}};
    record["maxTargets"] = fit->maxTargets();
    record["maxSpeed"] = maxSpeed;
    // Weapon volley is taken at full spool, as in the weapon list, and reused in the total so that
    // the three volley figures add up before rounding.
    const double weaponVolley = fit->getWeaponVolley(kFullSpool).total();
    record["weaponVolley"] = weaponVolley;
    record["totalVolley"] = droneVolley + weaponVolley;
    record["maxTargetRange"] = attr("maxTargetRange");
    record["scanStrength"] = fit->scanStrength();
    record["weaponDPS"] = fit->getWeaponDps(kFullSpool).total();
    record["alignTime"] = fit->alignTime();
    record["signatureRadius"] = attr("signatureRadius");
    record["weapons"] = std::move(weaponList);
    record["scanRes"] = attr("scanResolution");
    record["capUsed"] = fit->capUsed();
    record["capRecharge"] = fit->capRecharge();
    record["capacitorCapacity"] = attr("capacitorCapacity");
    record["rechargeRate"] = attr("rechargeRate");
    record["rigSlots"] = attr("rigSlots");
    record["lowSlots"] = attr("lowSlots");
    record["midSlots"] = attr("medSlots");
    record["highSlots"] = attr("hiSlots");
    record["turretSlots"] = turretSlots;
    record["launcherSlots"] = launcherSlots;
    record["powerOutput"] = attr("powerOutput");
    record["cpuOutput"] = attr("cpuOutput");
    record["rigSize"] = attr("rigSize");
    record["effectiveTurrets"] = effectiveTurrets;
    record["effectiveLaunchers"] = effectiveLaunchers;
    record["effectiveDroneBandwidth"] = effectiveDrones;
    record["resonance"] = Json{{"hull", resonances(*ship, "")}, {"armor", resonances(*ship, "armor")},
                               {"shield", resonances(*ship, "shield")}};
    record["typeID"] = hull.ID;
    record["groupID"] = hull.groupID.value_or(0);
    record["shipSize"] = shipSize(hull.groupID.value_or(0), groupOf(hull));
    record["droneControlRange"] = attr("droneControlRange");
    record["mass"] = attr("mass");
    record["shieldrechargetime"] = attr("shieldRechargeRate");
    record["shipinertia"] = attr("agility");
    record["energyWarfareResistance"] = attr("energyWarfareResistance");
    // These come from propData and describe the ship without its microwarpdrive running, whereas
    // maxSpeed and signatureRadius above include it.
    record["unpropedSpeed"] = prop.speed;
    record["unpropedSig"] = prop.signature;
    record["usingMWD"] = prop.usingMwd;
    record["mwdPropSpeed"] = nullable(mwdPropSpeed);
    record["projections"] = std::move(projected);
    record["repairs"] = std::move(repairList);
    record["modTypeIDs"] = std::move(ids);
    record["moduleNames"] = std::move(names);
    record["cargoItemIDs"] = std::move(cargoIDs);
    // An empty program version is written as null and not as an empty text.
    if (const auto program = appInfo().version; program.empty())
        record["altrixVersion"] = nullptr;
    else
        record["altrixVersion"] = program;
    record["efsExportVersion"] = version;
    // Rounding comes last, when the parts are all in the record, and reaches into the nested ones.
    // It also turns the usingMWD flag into 1 or 0.
    roundNumbers(record, false);

    std::string text = dumpJsonLine(record);
    if (callback) {
        callback(text);
        return {};
    }
    return text;
}

}  // namespace altrix::service::port
