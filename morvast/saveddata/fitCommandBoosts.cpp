// The warfare buffs a fit applies at the end of a pass: each buff identifier names a fixed
// list of operations on the fit's hull, modules, charges or drones.

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvast {
namespace {

// Turns the command bonuses recorded on a fit into attribute changes. A table, built once, maps
// each buff identifier to a list of operations, and each operation says whom it touches, which
// attributes, whether stacking penalties apply and how the value is used. Fit::runCommandBoosts
// picks the recorded entries of the requested run time, looks each one up and hands its operations
// in list order to applyBuff, which finds the targets through the fit's hull, modules or drones.
// The value comes from the recorded entry, so the table holds no strengths. Handled entries leave
// the fit's list, while those of another run time wait for their own call.
enum class Who {
    Ship,
    ModulesNeeding,          // modules whose item requires one of the skills
    ModulesOfGroup,          // modules whose item's group is one of the names
    ChargesNeeding,          // charges (of the modules) that require one of the skills
    ChargesOfModulesNeeding, // charges of the modules whose item requires one of the skills
    DronesNeeding,           // drone stacks whose item requires one of the skills
    ModulesWithAttr,         // modules whose store holds the attribute
};
// Force reaches forceItemAttr only through the hull case, and Increase is read only for the hull
// and for modules by group. The other target kinds boost whatever is set here, so a new table
// entry must pair its operation with a target that reads it.
enum class Op { Boost, Increase, Force };

// One step of a buff. The lists are vectors because the helpers below receive initializer lists,
// whose backing arrays end with the calling expression, while the table outlives it. The views
// themselves point at string literals, which last for the whole program.
struct BuffOp {
    Who who;
    // Skill names or group names, depending on the target kind. Left empty for Ship and
    // ModulesWithAttr, which do not read it.
    std::vector<std::string_view> names;
    std::vector<std::string_view> attrs;
    // Passed on with boosts only; an increase or a forced value takes no stacking option, so the
    // flag has no effect there.
    bool stacked = false;
    Op op = Op::Boost;
};

using Ops = std::vector<BuffOp>;

BuffOp ship(std::initializer_list<std::string_view> attrs, bool stacked, Op op = Op::Boost) {
    return {Who::Ship, {}, attrs, stacked, op};
}
// Always a boost, since the skill-based module case in applyBuff does not look at the operation
// kind.
BuffOp mods(std::initializer_list<std::string_view> skills, std::initializer_list<std::string_view> attrs,
            bool stacked) {
    return {Who::ModulesNeeding, skills, attrs, stacked, Op::Boost};
}
BuffOp group(std::initializer_list<std::string_view> groups, std::initializer_list<std::string_view> attrs,
             bool stacked, Op op = Op::Boost) {
    return {Who::ModulesOfGroup, groups, attrs, stacked, op};
}
// Reaches only the drone stacks whose item requires the Drones skill, not every stack in the fit.
BuffOp drones(std::initializer_list<std::string_view> attrs, bool stacked) {
    return {Who::DronesNeeding, {"Drones"}, attrs, stacked, Op::Boost};
}

// A resistance buff that changes the hull's and the drones' value of each attribute in turn.
Ops hullAndDrones(std::initializer_list<std::string_view> attrs) {
    // Three attributes give six operations, alternating hull and drones: the first attribute on
    // the hull, the same one on the drones, then the second on the hull, and so on.
    Ops out;
    for (auto a : attrs) {
        out.push_back(ship({a}, false));
        out.push_back(drones({a}, false));
    }
    return out;
}

const std::unordered_map<int, Ops>& buffTable() {
    // A function-local static is filled on the first call, once even if several threads arrive
    // together. Later calls return the same map, so references to its lists stay valid for the
    // rest of the run.
    static const std::unordered_map<int, Ops> table = [] {
        std::unordered_map<int, Ops> t;
        // Shared by the mining buffs, which spell out BuffOp because mods() takes an initializer
        // list and a vector does not convert to one. Each operation copies the names, so this
        // local may end with the lambda.
        const std::vector<std::string_view> mining{"Mining", "Ice Harvesting", "Gas Cloud Harvesting"};
        t[10] = {ship({"shieldEmDamageResonance", "shieldExplosiveDamageResonance", "shieldThermalDamageResonance",
                       "shieldKineticDamageResonance"},
                      true)};
        t[11] = {mods({"Shield Operation", "Shield Emission Systems", "Capital Shield Emission Systems"},
                      {"capacitorNeed"}, false),
                 mods({"Shield Operation", "Shield Emission Systems", "Capital Shield Emission Systems"}, {"duration"},
                      false)};
        t[12] = {ship({"shieldCapacity"}, false)};
        t[13] = {ship({"armorEmDamageResonance", "armorThermalDamageResonance", "armorExplosiveDamageResonance",
                       "armorKineticDamageResonance"},
                      true)};
        t[14] = {mods({"Remote Armor Repair Systems", "Repair Systems", "Capital Remote Armor Repair Systems"},
                      {"capacitorNeed"}, false),
                 mods({"Remote Armor Repair Systems", "Repair Systems", "Capital Remote Armor Repair Systems"},
                      {"duration"}, false)};
        t[15] = {ship({"armorHP"}, false)};
        t[16] = {ship({"scanResolution"}, true)};
        // The penalty flag belongs to the operation, not to the buff, which is why one buff may
        // need several. Here the ranges of the four groups are penalised, while the Weapon
        // Disruptor and Sensor Dampener bonuses are not.
        t[17] = {group({"ECM", "Sensor Dampener", "Weapon Disruptor", "Target Painter"}, {"maxRange"}, true),
                 group({"ECM", "Sensor Dampener", "Weapon Disruptor", "Target Painter"}, {"falloffEffectiveness"}, true),
                 group({"ECM"},
                       {"scanMagnetometricStrengthBonus", "scanRadarStrengthBonus", "scanLadarStrengthBonus",
                        "scanGravimetricStrengthBonus"},
                       true),
                 group({"Weapon Disruptor"},
                       {"missileVelocityBonus", "explosionDelayBonus", "aoeVelocityBonus", "falloffBonus",
                        "maxRangeBonus", "aoeCloudSizeBonus", "trackingSpeedBonus"},
                       false),
                 group({"Sensor Dampener"}, {"maxTargetRangeBonus", "scanResolutionBonus"}, false),
                 group({"Target Painter"}, {"signatureRadiusBonus"}, true)};
        t[18] = {ship({"scanGravimetricStrength", "scanRadarStrength", "scanLadarStrength", "scanMagnetometricStrength"},
                      true)};
        t[19] = {ship({"sensorDampenerResistance"}, false), ship({"weaponDisruptionResistance"}, false)};
        t[20] = {ship({"signatureRadius"}, true)};
        t[21] = {group({"Stasis Web", "Warp Scrambler"}, {"maxRange"}, true)};
        t[22] = {mods({"Afterburner", "High Speed Maneuvering"}, {"speedFactor"}, true)};
        t[23] = {BuffOp{Who::ModulesNeeding, mining, {"maxRange"}, true}};
        t[24] = {BuffOp{Who::ModulesNeeding, mining, {"capacitorNeed"}, true},
                 BuffOp{Who::ModulesNeeding, mining, {"duration"}, true}};
        // The skill is asked of the module but the attribute changed is the charge's, unlike the
        // ChargesNeeding entries further down, where the charge itself must require the skill.
        t[25] = {BuffOp{Who::ChargesOfModulesNeeding, {"Mining"}, {"crystalVolatilityChance"}, true}};
        t[26] = {ship({"maxTargetRange"}, true)};
        t[39] = {ship({"rechargeRate"}, true)};
        t[40] = {ship({"armorKineticDamageResonance", "shieldKineticDamageResonance", "kineticDamageResonance"}, true)};
        t[41] = {ship({"armorEmDamageResonance", "shieldEmDamageResonance", "emDamageResonance"}, true)};
        t[42] = {ship({"armorHP"}, false)};
        t[43] = {ship({"armorExplosiveDamageResonance", "shieldExplosiveDamageResonance", "explosiveDamageResonance"},
                      true)};
        t[44] = {ship({"armorThermalDamageResonance", "shieldThermalDamageResonance", "thermalDamageResonance"}, true)};
        t[45] = {ship({"signatureRadius"}, true)};
        // Copies the list stored under 44, so it must come after that assignment; placed earlier,
        // the subscript would create an empty list and copy that. The same order holds for 47, 49
        // and 50. Inserting a key does not invalidate references to the map's other elements.
        t[46] = t[44];
        t[47] = t[43];
        t[48] = {ship({"shieldCapacity"}, false)};
        t[49] = t[41];
        t[50] = t[40];
        t[51] = {ship({"maxVelocity"}, true)};
        t[52] = {mods({"Shield Emission Systems"}, {"shieldBonus"}, true)};
        t[53] = {mods({"Remote Armor Repair Systems"}, {"armorDamageAmount"}, true)};
        t[54] = {group({"Energy Weapon", "Hybrid Weapon"}, {"maxRange"}, true)};
        t[60] = {ship({"agility"}, true)};
        t[79] = {ship({"signatureRadius"}, true), drones({"signatureRadius"}, true)};
        t[80] = {ship({"agility"}, true)};
        t[81] = {ship({"maxVelocity"}, true)};
        t[88] = {mods({"Shield Operation"}, {"shieldBonus"}, true)};
        t[89] = {mods({"Shield Operation"}, {"duration"}, true)};
        t[90] = hullAndDrones({"shieldEmDamageResonance", "armorEmDamageResonance", "emDamageResonance"});
        t[92] = {ship({"rechargeRate"}, true)};
        t[93] = hullAndDrones(
            {"shieldExplosiveDamageResonance", "armorExplosiveDamageResonance", "explosiveDamageResonance"});
        t[94] = {ship({"shieldCapacity"}, false), drones({"shieldCapacity"}, false)};
        t[95] = hullAndDrones({"shieldThermalDamageResonance", "armorThermalDamageResonance", "thermalDamageResonance"});
        t[96] = {ship({"armorHP"}, false), drones({"armorHP"}, false)};
        // Attributes are taken one at a time, modules before drones, so the range is finished on
        // both before the falloff starts.
        t[97] = {mods({"Gunnery"}, {"maxRange"}, true), drones({"maxRange"}, true), mods({"Gunnery"}, {"falloff"}, true),
                 drones({"falloff"}, true)};
        t[98] = {ship({"maxVelocity"}, false), drones({"maxVelocity"}, false)};
        t[99] = hullAndDrones({"shieldKineticDamageResonance", "armorKineticDamageResonance", "kineticDamageResonance"});
        t[100] = {ship({"scanResolution"}, true)};
        t[2405] = {mods({"Navigation"}, {"maxRange"}, true), group({"Stasis Web"}, {"maxRange"}, true)};
        t[2433] = {ship({"shieldCapacity"}, false)};
        t[2434] = {ship({"capacitorCapacity"}, false)};
        t[2435] = {ship({"armorHP"}, false)};
        for (auto a : {"overloadDurationBonus", "overloadRofBonus", "overloadSelfDurationBonus", "overloadHardeningBonus",
                       "overloadDamageModifier", "overloadRangeBonus", "overloadSpeedFactorBonus",
                       "overloadECMStrengthBonus", "overloadECCMStrenghtBonus", "overloadArmorDamageAmount",
                       "overloadShieldBonus", "overloadTrackingModuleStrengthBonus",
                       "overloadSensorModuleStrengthBonus", "overloadPainterStrengthBonus"})
            t[2436].push_back(BuffOp{Who::ModulesWithAttr, {}, {a}, false});
        t[2437] = {ship({"rechargeRate"}, false)};
        t[2438] = {ship({"maxTargetRange"}, false), ship({"maxDirectionalScanRange"}, false)};
        t[2439] = {ship({"scanResolution"}, false)};
        // Adds the value to the hull's attribute instead of boosting it, so the penalty flag is
        // not read.
        t[2440] = {ship({"warpSpeedMultiplier"}, false, Op::Increase)};
        t[2441] = {mods({"Shield Operation", "Capital Shield Operation"}, {"shieldBonus"}, true)};
        t[2442] = {mods({"Repair Systems", "Capital Repair Systems"}, {"armorDamageAmount"}, true)};
        t[2464] = {BuffOp{Who::ChargesNeeding, {"Astrometrics"}, {"baseSensorStrength"}, true}};
        t[2465] = {ship({"maxDirectionalScanRange"}, false), group({"Data Miners", "Salvager"}, {"maxRange"}, true)};
        t[2466] = {BuffOp{Who::ChargesNeeding, {"Astrometrics"}, {"baseMaxScanDeviation"}, true}};
        t[2468] = {group({"Data Miners"}, {"virusCoherence"}, false, Op::Increase)};
        // The one entry that forces a value: the recorded value goes to forceItemAttr.
        t[2474] = {ship({"miningScannerUpgrade"}, false, Op::Force)};
        t[2481] = {mods({"Salvaging"}, {"duration"}, false)};
        t[2516] = {mods({"Mining", "Ice Harvesting"}, {"miningCritChance"}, false)};
        t[2517] = {BuffOp{Who::ModulesNeeding, mining, {"miningWasteProbability"}, true}};
        return t;
    }();
    return table;
}

// True at the first skill that matches. A null item or an empty skill list gives false, so a
// module without an item or charge is simply passed over.
bool needsAny(const gamedata::Item* item, const std::vector<std::string_view>& skills) {
    if (!item) return false;
    for (auto s : skills)
        if (item->requiresSkill(s)) return true;
    return false;
}

// Compares whole group names exactly, so a renamed group in the data would silently drop out of
// its buffs. An item without a group matches nothing.
bool inAnyGroup(const gamedata::Item* item, const std::vector<std::string_view>& groups) {
    if (!item) return false;
    auto g = item->group();
    if (!g) return false;
    for (auto name : groups)
        if (g->name == name) return true;
    return false;
}

// Applies one operation with the entry's value, attribute by attribute. The same value goes to
// every attribute in the list, so attributes that need different strengths need separate buffs.
void applyBuff(Fit& fit, const BuffOp& op, double value) {
    MultiplyOptions options;
    options.stackingPenalties = op.stacked;
    for (auto attrName : op.attrs) {
        AttrRef attr(attrName);
        switch (op.who) {
            case Who::Ship: {
                Ship* hull = fit.ship();
                // Leaves the switch, not the loop: a fit without a hull skips each attribute in
                // turn and changes nothing.
                if (!hull) break;
                if (op.op == Op::Boost) hull->boostItemAttr(attr, value, options);
                else if (op.op == Op::Increase) hull->increaseItemAttr(attr, value);
                else hull->forceItemAttr(attr, value);
                break;
            }
            case Who::ModulesNeeding:
                fit.modules.filteredItemBoost(
                    [&](const Module& m) { return needsAny(m.item().get(), op.names); }, attr, value, options);
                break;
            case Who::ModulesOfGroup: {
                auto filter = [&](const Module& m) { return inAnyGroup(m.item().get(), op.names); };
                // Only the increase is singled out; every other operation kind takes the boost
                // path.
                if (op.op == Op::Increase) fit.modules.filteredItemIncrease(filter, attr, value);
                else fit.modules.filteredItemBoost(filter, attr, value, options);
                break;
            }
            case Who::ChargesNeeding:
                fit.modules.filteredChargeBoost(
                    [&](const Module& m) { return needsAny(m.charge().get(), op.names); }, attr, value, options);
                break;
            case Who::ChargesOfModulesNeeding:
                // The filter tests the charge first, so an unloaded module never matches, however
                // well its item fits the skill.
                fit.modules.filteredChargeBoost(
                    [&](const Module& m) { return m.charge() && needsAny(m.item().get(), op.names); }, attr, value,
                    options);
                break;
            case Who::DronesNeeding:
                fit.drones.filteredItemBoost(
                    [&](const Drone& d) { return needsAny(d.item().get(), op.names); }, attr, value, options);
                break;
            case Who::ModulesWithAttr:
                fit.modules.filteredItemBoost(
                    [&](const Module& m) {
                        // Limits the boost to modules that already hold the attribute being
                        // handled. For buff 2436 this means each of its fourteen operations finds
                        // its own set of modules; one without a store matches none.
                        auto* store = m.itemModifiedAttributes();
                        return store && store->contains(attr);
                    },
                    attr, value, options);
                break;
        }
    }
}

}  // namespace

// Call it once for each run time. Entries are consumed as they are handled, so a second call with
// the same run time applies nothing unless bonuses were recorded again in between.
void Fit::runCommandBoosts(effects::RunTime runTime) {
    altrix::logging::get("morvast.saveddata.fit")->debug("Applying gang boosts for {0}", repr());
    const auto& table = buffTable();
    // The index moves on only past entries that are kept. Erasing shifts the rest down, so with
    // three matching entries the index stays at 0 for all three turns, and the size is read afresh
    // each time.
    for (std::size_t i = 0; i < commandBonuses_.size();) {
        // A copy rather than a reference, so the identifier and value in use do not depend on the
        // element staying in place.
        auto [buffID, entry] = commandBonuses_[i];
        if (entry.runTime != runTime) {
            ++i;
            continue;
        }
        // The entry does not keep its source alive. The locked pointer does so until the end of
        // this turn, covering the registration and all the operations.
        std::shared_ptr<EffectCarrier> carrier = entry.carrier.lock();
        if (!carrier) {
            // Its source left the fit (or is gone) since it was recorded: it boosts nothing.
            altrix::logging::get("morvast.saveddata.fit")->debug("Dropping the gang boost {0} of a removed source", buffID);
        } else if (entry.effect && entry.effect->isType("gang")) {
            registerModifier(carrier.get());
            // A lookup that does not insert: an identifier without operations changes no
            // attribute, yet its entry is still removed below.
            if (auto it = table.find(buffID); it != table.end())
                for (const BuffOp& op : it->second) applyBuff(*this, op, entry.value);
        }
        // Reached by every entry of this run time, whether it was applied, lost its source, or had
        // no effect of the gang type, so none of them is left for a later call.
        commandBonuses_.erase(commandBonuses_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace morvast
